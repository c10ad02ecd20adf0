#include "HeldLock.h"
#include "storage/FileReplace.h"
#include "storage/SettingsFile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <tuple>
#include <csignal>
#include <thread>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace
{
using Utils::SettingsFile;

class SettingsFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("settings", "");
        ASSERT_TRUE (folder.createDirectory());
        file = folder.getChildFile ("Morvalent.cfg");
    }

    void TearDown() override { folder.deleteRecursively (false); }

    static SettingsFile::Options options (SettingsFile::StorageFormat format = SettingsFile::storeAsJSON,
                                          int delayMs = -1)
    {
        SettingsFile::Options o;
        o.applicationName = "Morvalent";
        o.filenameSuffix = ".cfg";
        o.millisecondsBeforeSaving = delayMs;
        o.storageFormat = format;
        return o;
    }

    static juce::StringPairArray contents (const SettingsFile& s)
    {
        return const_cast<SettingsFile&> (s).getAllProperties();
    }

    juce::File folder, file;
};

// Every entry of a folder by name, hidden ones, links and folders included.
juce::String entriesOf (const juce::File& f)
{
    juce::StringArray names;
    if (auto* dir = ::opendir (f.getFullPathName().toRawUTF8()))
    {
        while (auto* e = ::readdir (dir))
            if (std::strcmp (e->d_name, ".") != 0 && std::strcmp (e->d_name, "..") != 0)
                names.add (juce::String::fromUTF8 (e->d_name));
        ::closedir (dir);
    }
    names.sort (false);
    return names.joinIntoString (",");
}

struct stat lstatOf (const juce::File& f)
{
    struct stat info {};
    ::lstat (f.getFullPathName().toRawUTF8(), &info);
    return info;
}

// The second user that some rows need: "nobody", whose files only root can make.
std::optional<passwd> nobodyUser()
{
    const auto* user = ::getpwnam ("nobody");
    if (::geteuid() != 0 || user == nullptr)
        return {};
    return *user;
}
constexpr const char* needsNobody = "needs root, to act as or for the user nobody";

// Runs the body in a child process and gives its wait status: a save as another user, or one
// that is killed at the moment its temporary file exists.
int inChild (const std::function<bool()>& body)
{
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        ::prctl (PR_SET_PDEATHSIG, SIGKILL);
        ::_exit (body() ? 0 : 1);
    }
    int status = -1;
    ::waitpid (pid, &status, 0);
    return status;
}

bool becomeUser (uid_t uid, gid_t gid, const std::vector<gid_t>& groups)
{
    return ::setgroups (groups.size(), groups.data()) == 0 && ::setresgid (gid, gid, gid) == 0
           && ::setresuid (uid, uid, uid) == 0;
}

// A save in another process of this user, held from the moment its temporary file exists
// until it is let go.
class HeldSave
{
public:
    HeldSave (const juce::File& file, const char* text, bool namedTemporary)
    {
        int ready[2], go[2];
        if (::pipe (ready) != 0 || ::pipe (go) != 0)
            return;

        pid = ::fork();
        if (pid == 0)
        {
            ::prctl (PR_SET_PDEATHSIG, SIGKILL);
            ::close (ready[0]);
            ::close (go[1]);
            FileReplace::useUnnamedTemporaryFiles = ! namedTemporary;
            FileReplace::onTemporaryFileCreated = [&] (const juce::File&)
            {
                char c = 1;
                (void) ::write (ready[1], &c, 1);
                (void) ::read (go[0], &c, 1);
            };
            ::_exit (FileReplace::replaceContents (file, text, std::strlen (text)) ? 0 : 1);
        }

        ::close (ready[1]);
        ::close (go[0]);
        char c = 0;
        held = pid > 0 && ::read (ready[0], &c, 1) == 1;
        ::close (ready[0]);
        release = go[1];
    }

    ~HeldSave() { (void) finish(); }

    bool isHeld() const noexcept { return held; }

    // Lets the save go on; whether it succeeded.
    bool finish()
    {
        if (pid <= 0)
            return false;
        ::close (release);
        int status = -1;
        ::waitpid (pid, &status, 0);
        pid = -1;
        return WIFEXITED (status) && WEXITSTATUS (status) == 0;
    }

private:
    pid_t pid = -1;
    int release = -1;
    bool held = false;
};

// Runs one of the system's own tools (setfacl, chattr) quietly; whether it succeeded.
bool runTool (const juce::String& command)
{
    return std::system ((command + " >/dev/null 2>&1").toRawUTF8()) == 0;
}

juce::String quoted (const juce::File& f)
{
    return "'" + f.getFullPathName().replace ("'", "'\\''") + "'";
}

// An extended attribute's bytes as the kernel keeps them; empty when there is none.
std::string attributeOf (const juce::File& f, const char* name)
{
    char bytes[4096];
    const auto n = ::lgetxattr (f.getFullPathName().toRawUTF8(), name, bytes, sizeof (bytes));
    return n > 0 ? std::string (bytes, (size_t) n) : std::string();
}

// While it lives, other users may pass through the folders above this one that keep them out
// (the test process's own temporary folder is private).
class PassableFolders
{
public:
    explicit PassableFolders (juce::File f)
    {
        for (; ! f.isRoot(); f = f.getParentDirectory())
        {
            const auto mode = lstatOf (f).st_mode & 07777;
            if ((mode & S_IXOTH) == 0 && ::chmod (f.getFullPathName().toRawUTF8(), mode | S_IXOTH) == 0)
                changed.emplace_back (f, mode);
        }
    }

    ~PassableFolders()
    {
        for (const auto& [f, mode] : changed)
            ::chmod (f.getFullPathName().toRawUTF8(), mode);
    }

private:
    std::vector<std::pair<juce::File, mode_t>> changed;
};

TEST_F (SettingsFileTest, DefaultFileFollowsTheFolderAndSuffixRules)
{
    auto o = options();
    EXPECT_EQ (o.getDefaultFile(), juce::File ("~/.Morvalent/Morvalent.cfg"));
    o.folderName = "/abs/Quillbeck/Morvalent";
    EXPECT_EQ (o.getDefaultFile(), juce::File ("/abs/Quillbeck/Morvalent/Morvalent.cfg"));
    o.applicationName = "Morvalent.old";
    EXPECT_EQ (o.getDefaultFile(), juce::File ("/abs/Quillbeck/Morvalent/Morvalent.cfg")); // extension replaced
    o.filenameSuffix = "settings";
    o.commonToAllUsers = true;
    o.folderName = {};
    EXPECT_EQ (o.getDefaultFile(), juce::File ("/var/.Morvalent.old/Morvalent.old.settings"));

    const SettingsFile::Options defaults;
    EXPECT_EQ (defaults.millisecondsBeforeSaving, 3000);
    EXPECT_EQ (defaults.storageFormat, SettingsFile::storeAsJSON);
    EXPECT_EQ (defaults.processLock, nullptr);
    EXPECT_FALSE (defaults.ignoreCaseOfKeyNames || defaults.doNotSave || defaults.commonToAllUsers);
}

TEST_F (SettingsFileTest, EveryFormatRoundTripsKeysInOrder)
{
    const std::pair<SettingsFile::StorageFormat, const char*> formats[] = {
        { SettingsFile::storeAsBinary, "PROP" },
        { SettingsFile::storeAsCompressedBinary, "CPRP" },
        { SettingsFile::storeAsXML, "<?xm" },
        { SettingsFile::storeAsJSON, "{\r\n " },
    };
    const std::pair<juce::String, juce::String> pairs[] = {
        { "Scale", "1.5" },
        { "ServiceURL", "http://127.0.0.1:8080/" },
        { "empty", "" },
        { "Unicode \xc3\xa9", juce::CharPointer_UTF8 ("caf\xc3\xa9 \"quoted\" & <tag>\ttab") },
        { "xml", "<a b=\"1\"><c/></a>" },
        { "scale", "case matters" },
    };

    for (const auto& [format, magic] : formats)
    {
        SCOPED_TRACE (magic);
        file.deleteFile();
        {
            SettingsFile writer (file, options (format));
            for (const auto& [key, value] : pairs)
                writer.setValue (key, value);
            ASSERT_TRUE (writer.save());
            EXPECT_FALSE (writer.needsToBeSaved());
        }

        juce::MemoryBlock data;
        ASSERT_TRUE (file.loadFileAsData (data));
        EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (data.getData()), 4), juce::String (magic).substring (0, 4));

        SettingsFile reader (file, options (format));
        EXPECT_TRUE (reader.isValidFile());
        const auto loaded = contents (reader);
        ASSERT_EQ (loaded.size(), (int) std::size (pairs));
        for (int i = 0; i < loaded.size(); ++i)
        {
            EXPECT_EQ (loaded.getAllKeys()[i], pairs[i].first);
            EXPECT_EQ (loaded.getAllValues()[i], pairs[i].second) << pairs[i].first;
        }
    }
}

TEST_F (SettingsFileTest, CompressedFileIsAZlibStreamAfterItsTag)
{
    {
        SettingsFile writer (file, options (SettingsFile::storeAsCompressedBinary));
        writer.setValue ("Scale", "2");
    }
    juce::MemoryBlock data;
    ASSERT_TRUE (file.loadFileAsData (data));
    const auto* bytes = static_cast<const unsigned char*> (data.getData());
    EXPECT_EQ (bytes[4], 0x78); // zlib wrapper, deflate
    EXPECT_EQ (bytes[5], 0xda); // best compression

    juce::MemoryInputStream compressed (bytes + 4, data.getSize() - 4, false);
    juce::GZIPDecompressorInputStream pairs (compressed);
    juce::MemoryBlock plain;
    pairs.readIntoMemoryBlock (plain);
    const char expected[] = "\x01\x00\x00\x00Scale\0" "2\0";
    ASSERT_EQ (plain.getSize(), sizeof (expected) - 1);
    EXPECT_EQ (std::memcmp (plain.getData(), expected, plain.getSize()), 0);
}

TEST_F (SettingsFileTest, JsonTextIsExact)
{
    {
        SettingsFile empty (file, options());
        ASSERT_TRUE (empty.save());
    }
    EXPECT_EQ (file.loadFileAsString(), "{\r\n}");

    {
        SettingsFile two (file, options());
        two.setValue ("Scale", 1.25);
        two.setValue ("ServiceURL", "http://a/\"b\"");
    }
    EXPECT_EQ (file.loadFileAsString(), "{\r\n  \"Scale\": \"1.25\",\r\n  \"ServiceURL\": \"http://a/\\\"b\\\"\"\r\n}");
}

TEST_F (SettingsFileTest, BinaryAndXmlFilesAreReadWhateverTheFormatAndSavedAsJson)
{
    const char prop[] = "PROP\x02\x00\x00\x00Scale\0" "1.5\0ServiceURL\0http://x\0";
    juce::MemoryOutputStream cprp;
    cprp.write ("CPRP", 4);
    {
        juce::GZIPCompressorOutputStream zipped (cprp, 9);
        zipped.write (prop + 4, sizeof (prop) - 5);
    }
    const juce::String xml ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<PROPERTIES>\r\n"
                            "  <VALUE name=\"Scale\" val=\"1.5\"/>\r\n  <VALUE name=\"\" val=\"skipped\"/>\r\n"
                            "  <VALUE name=\"ServiceURL\" val=\"http://x\"/>\r\n</PROPERTIES>\r\n");
    const std::pair<const char*, juce::MemoryBlock> files[] = {
        { "PROP", juce::MemoryBlock (prop, sizeof (prop) - 1) },
        { "CPRP", cprp.getMemoryBlock() },
        { "XML", juce::MemoryBlock (xml.toRawUTF8(), xml.getNumBytesAsUTF8()) },
    };

    for (const auto& [name, bytes] : files)
    {
        SCOPED_TRACE (name);
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        SettingsFile s (file, options());
        EXPECT_EQ (contents (s).getAllKeys().joinIntoString (","), "Scale,ServiceURL");
        EXPECT_EQ (s.getValue ("ServiceURL"), "http://x");
        EXPECT_FALSE (s.needsToBeSaved()); // loading these is no change

        s.setValue ("Scale", "2");
        ASSERT_TRUE (s.save());
        EXPECT_EQ (file.loadFileAsString(), "{\r\n  \"Scale\": \"2\",\r\n  \"ServiceURL\": \"http://x\"\r\n}");
    }
}

TEST_F (SettingsFileTest, JsonValuesLoadAsTextAndCountAsChanges)
{
    file.replaceWithText ("{ \"b\": 1.5, \"a\": true, \"c\": \"x\", \"n\": 3 }");
    {
        SettingsFile s (file, options());
        EXPECT_TRUE (s.needsToBeSaved());
        EXPECT_EQ (contents (s).getAllKeys().joinIntoString (","), "b,a,c,n");
        EXPECT_EQ (contents (s).getAllValues().joinIntoString (","), "1.5,1,x,3");
    }
    EXPECT_EQ (file.loadFileAsString(), "{\r\n  \"b\": \"1.5\",\r\n  \"a\": \"1\",\r\n  \"c\": \"x\",\r\n  \"n\": \"3\"\r\n}");

    // Valid JSON that is no object, and text that is no JSON, load nothing and still count as read.
    for (const char* text : { "[1, 2]", "not json", "" })
    {
        file.replaceWithText (text);
        SettingsFile s (file, options());
        EXPECT_TRUE (s.isValidFile()) << text;
        EXPECT_EQ (contents (s).size(), 0) << text;
        EXPECT_FALSE (s.needsToBeSaved()) << text;
    }
}

TEST_F (SettingsFileTest, ReloadKeepsKeysTheFileLacksAndSettingTheSameTextIsNoChange)
{
    file.replaceWithText ("{ \"a\": \"file\" }");
    SettingsFile s (file, options());
    s.setValue ("b", "mine");
    s.setValue ("a", "changed");
    s.setNeedsToBeSaved (false);

    s.setValue ("b", "mine");
    EXPECT_FALSE (s.needsToBeSaved());

    EXPECT_TRUE (s.reload());
    EXPECT_EQ (s.getValue ("a"), "file");
    EXPECT_EQ (s.getValue ("b"), "mine");
}

// The delayed save, on a running message loop: every change restarts the delay.
TEST_F (SettingsFileTest, ChangesInABurstGiveOneSaveAfterTheLast)
{
    auto* mm = juce::MessageManager::getInstance();
    SettingsFile s (file, options (SettingsFile::storeAsJSON, 2000));

    for (int i = 1; i <= 3; ++i)
    {
        s.setValue ("Scale", i);
        if (i < 3)
        {
            mm->runDispatchLoopUntil (500);
            EXPECT_FALSE (file.exists()) << "saved before the burst ended";
        }
    }

    const auto lastChange = juce::Time::getMillisecondCounterHiRes();
    while (! file.exists() && juce::Time::getMillisecondCounterHiRes() - lastChange < 5000)
        mm->runDispatchLoopUntil (10);
    const auto delay = juce::Time::getMillisecondCounterHiRes() - lastChange;

    EXPECT_TRUE (file.exists());
    EXPECT_GE (delay, 1850.0); // JUCE's timers may fire up to 100 ms early
    EXPECT_LE (delay, 2600.0);
    EXPECT_FALSE (s.needsToBeSaved());
    EXPECT_EQ (file.loadFileAsString(), "{\r\n  \"Scale\": \"3\"\r\n}");
}

TEST_F (SettingsFileTest, SaveModesAndDestructionWriteWhatIsPending)
{
    {
        SettingsFile pending (file, options (SettingsFile::storeAsJSON, 2000));
        pending.setValue ("Scale", "1.5");
        EXPECT_FALSE (file.exists());
    }
    EXPECT_EQ (file.loadFileAsString(), "{\r\n  \"Scale\": \"1.5\"\r\n}");

    file.deleteFile();
    {
        SettingsFile immediate (file, options (SettingsFile::storeAsJSON, 0));
        immediate.setValue ("Scale", "2");
        EXPECT_TRUE (file.exists());
        EXPECT_FALSE (immediate.needsToBeSaved());
    }

    file.deleteFile();
    auto o = options();
    o.doNotSave = true;
    {
        SettingsFile never (file, o);
        never.setValue ("Scale", "2");
        EXPECT_FALSE (never.save());
        EXPECT_TRUE (never.needsToBeSaved());
    }
    EXPECT_FALSE (file.exists());

    SettingsFile intoFolder (folder, options());
    intoFolder.setValue ("Scale", "2");
    EXPECT_FALSE (intoFolder.save());
    EXPECT_TRUE (folder.isDirectory());

    SettingsFile deepFolder (folder.getChildFile ("a/b/Morvalent.cfg"), options());
    deepFolder.setValue ("Scale", "2");
    EXPECT_TRUE (deepFolder.save());
    EXPECT_TRUE (folder.getChildFile ("a/b/Morvalent.cfg").existsAsFile());
}

// A write that fails half-way (here: the file size limit, as a full disk would) leaves the old
// file whole, reports failure, keeps the change pending and leaves no temporary file behind.
TEST_F (SettingsFileTest, FailedSaveKeepsTheOldFile)
{
    const juce::String old ("{\r\n  \"Scale\": \"1.5\"\r\n}");
    file.replaceWithText (old);

    for (auto format : { SettingsFile::storeAsJSON, SettingsFile::storeAsBinary })
    {
        SettingsFile s (file, options (format));
        s.setValue ("long", juce::String::repeatedString ("x", 5000));

        auto* previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit previous {};
        ::getrlimit (RLIMIT_FSIZE, &previous);
        rlimit limited = previous;
        limited.rlim_cur = 1000;
        ::setrlimit (RLIMIT_FSIZE, &limited);

        const bool saved = s.save();

        ::setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);

        EXPECT_FALSE (saved);
        EXPECT_TRUE (s.needsToBeSaved());
        EXPECT_EQ (file.loadFileAsString(), old);
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 1);
        s.setNeedsToBeSaved (false);
    }
}

// A settings file that is a symbolic link to the user's own dotfile stays a link, and the
// file keeps the mode the user gave it, in every format; a read-only file or a looping link is
// not replaced.
TEST_F (SettingsFileTest, SavesThroughLinksAndKeepsTheMode)
{
    const auto target = folder.getChildFile ("dotfiles/.morvalentrc");
    ASSERT_TRUE (target.getParentDirectory().createDirectory());
    auto modeOf = [] (const juce::File& f)
    {
        struct stat info {};
        ::stat (f.getFullPathName().toRawUTF8(), &info);
        return info.st_mode & 07777;
    };
    auto isLink = [] (const juce::File& f)
    {
        struct stat info {};
        return ::lstat (f.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode);
    };

    for (auto format : { SettingsFile::storeAsJSON, SettingsFile::storeAsBinary, SettingsFile::storeAsCompressedBinary,
                         SettingsFile::storeAsXML })
    {
        for (const char* linkText : { "dotfiles/.morvalentrc", "" }) // relative, absolute
        {
            SCOPED_TRACE (juce::String ((int) format) + " " + linkText);
            file.deleteFile();
            ASSERT_TRUE (target.replaceWithText ("{ \"Scale\": \"1.5\" }"));
            ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), 0600), 0);
            const auto linked = *linkText != 0 ? juce::String (linkText) : target.getFullPathName();
            ASSERT_EQ (::symlink (linked.toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);

            {
                SettingsFile s (file, options (format));
                EXPECT_EQ (s.getValue ("Scale"), "1.5");
                s.setValue ("Scale", "2");
                EXPECT_TRUE (s.save());
            }

            EXPECT_TRUE (isLink (file));
            EXPECT_EQ (modeOf (target), 0600u);
            SettingsFile again (target, options (format));
            EXPECT_EQ (again.getValue ("Scale"), "2");
            EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1); // no temporary left
        }
    }

    // Read-only: not rewritten, the save fails and stays pending.
    file.deleteFile();
    ASSERT_TRUE (file.replaceWithText ("{ \"Scale\": \"1.5\" }"));
    ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), 0444), 0);
    {
        SettingsFile s (file, options());
        s.setValue ("Scale", "3");
        EXPECT_FALSE (s.save());
        EXPECT_TRUE (s.needsToBeSaved());
        s.setNeedsToBeSaved (false);
    }
    EXPECT_EQ (file.loadFileAsString(), "{ \"Scale\": \"1.5\" }");
    EXPECT_EQ (modeOf (file), 0444u);

    // A link to itself leads nowhere: it is left as it is.
    file.deleteFile();
    ASSERT_EQ (::symlink ("Morvalent.cfg", file.getFullPathName().toRawUTF8()), 0);
    {
        SettingsFile s (file, options());
        s.setValue ("Scale", "3");
        EXPECT_FALSE (s.save());
        s.setNeedsToBeSaved (false);
    }
    EXPECT_TRUE (isLink (file));
}

// A lock that is not ours in time (held for good by another process, or refused with no lock
// of our own to fall back on): the file is read all the same; a save stays pending and is
// tried again after the delay, and succeeds once the lock is free; the last save, at
// destruction, is written anyway.
TEST_F (SettingsFileTest, LockNotObtainedStillReadsAndKeepsTheSavePending)
{
    const auto lockFile = folder.getChildFile ("SettingsLock");
    std::unique_ptr<HeldLock> holder;

    const std::vector<std::tuple<const char*, std::function<void()>, std::function<void()>>> rows {
        { "held by another process",
          [&] {
              ASSERT_TRUE (lockFile.create());
              holder = std::make_unique<HeldLock> (lockFile);
              ASSERT_TRUE (holder->isHolding());
          },
          [&] { holder.reset(); } },
        { "refused",
          [&] {
              lockFile.deleteFile(); // the lock file a free lock made
              ASSERT_EQ (::symlink ("elsewhere", lockFile.getFullPathName().toRawUTF8()), 0);
          },
          [&] { lockFile.deleteFile(); } },
    };

    auto* mm = juce::MessageManager::getInstance();
    for (const auto& [what, block, unblock] : rows)
    {
        SCOPED_TRACE (what);
        file.replaceWithText ("{ \"Scale\": \"1.5\" }");
        block();

        MachineLock lock ("SettingsLock", folder);
        auto o = options (SettingsFile::storeAsJSON, 300);
        o.processLock = &lock;
        {
            SettingsFile s (file, o);
            EXPECT_EQ (s.getValue ("Scale"), "1.5");
            EXPECT_TRUE (s.isValidFile());

            s.setValue ("Scale", "3");
            EXPECT_FALSE (s.save());
            EXPECT_TRUE (s.needsToBeSaved());
            mm->runDispatchLoopUntil (700); // retried, still blocked
            EXPECT_EQ (file.loadFileAsString(), "{ \"Scale\": \"1.5\" }");
            EXPECT_TRUE (s.needsToBeSaved());

            unblock();
            const auto start = juce::Time::getMillisecondCounterHiRes();
            while (s.needsToBeSaved() && juce::Time::getMillisecondCounterHiRes() - start < 3000)
                mm->runDispatchLoopUntil (10);
            EXPECT_FALSE (s.needsToBeSaved());
            EXPECT_EQ (file.loadFileAsString(), "{\r\n  \"Scale\": \"3\"\r\n}");

            block();
            s.setValue ("Scale", "4");
        }
        EXPECT_EQ (file.loadFileAsString(), "{\r\n  \"Scale\": \"4\"\r\n}");
        EXPECT_FALSE (folder.getChildFile ("elsewhere").exists());
        unblock();
        lockFile.deleteFile();
    }
}

// A folder on the way is a link (a dotfile manager's ~/.config), and the settings file is a
// link whose target goes up with "..": the kernel goes up from the linked folder's real place,
// not from the name it was reached by. Exactly that file is written; nothing else changes.
TEST_F (SettingsFileTest, SavesWhereLinksThroughLinkedFoldersLead)
{
    const auto home = folder.getChildFile ("home");
    const auto disk = folder.getChildFile ("disk");
    const auto settings = home.getChildFile (".config/Morvalent.cfg");

    struct Row
    {
        const char* what;
        const char* settingsLink;           // in disk/config, where home/.config leads
        std::vector<std::pair<const char*, const char*>> moreLinks; // name below the test folder, link text
        const char* written;                // below the test folder
    };
    const Row rows[] = {
        { "one hop", "../dotfiles/morvalent.cfg", {}, "disk/dotfiles/morvalent.cfg" },
        { "two hops, each from its real folder", "../dotfiles/current",
          { { "disk/dotfiles/current", "../dotfiles/morvalent.cfg" } }, "disk/dotfiles/morvalent.cfg" },
        { "through a second linked folder", "../linked/morvalent.cfg",
          { { "disk/linked", "dotfiles" } }, "disk/dotfiles/morvalent.cfg" },
    };

    // Every entry below the test folder: a link as its text, a file as its contents.
    auto snapshot = [&]
    {
        std::map<juce::String, juce::String> entries;
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*",
                                                    juce::File::FollowSymlinks::no))
            entries[f.getRelativePathFrom (folder)] = f.isSymbolicLink() ? "-> " + f.getLinkedTarget().getFullPathName()
                                                      : f.isDirectory()  ? juce::String ("<dir>")
                                                                         : f.loadFileAsString();
        return entries;
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        home.deleteRecursively (false);
        disk.deleteRecursively (false);
        for (const char* sub : { "disk/config", "disk/dotfiles", "home/dotfiles", "home/linked" })
            ASSERT_TRUE (folder.getChildFile (sub).createDirectory());
        ASSERT_TRUE (disk.getChildFile ("dotfiles/morvalent.cfg").replaceWithText ("{ \"Scale\": \"1.5\" }"));
        // Where the link's text leads when "dir/.." is dropped by text.
        ASSERT_TRUE (home.getChildFile ("dotfiles/morvalent.cfg").replaceWithText ("decoy"));
        ASSERT_TRUE (home.getChildFile ("dotfiles/current").replaceWithText ("decoy"));
        ASSERT_TRUE (home.getChildFile ("linked/morvalent.cfg").replaceWithText ("decoy"));
        ASSERT_EQ (::symlink (disk.getChildFile ("config").getFullPathName().toRawUTF8(),
                              home.getChildFile (".config").getFullPathName().toRawUTF8()), 0);
        ASSERT_EQ (::symlink (row.settingsLink, disk.getChildFile ("config/Morvalent.cfg").getFullPathName().toRawUTF8()), 0);
        for (const auto& [name, text] : row.moreLinks)
            ASSERT_EQ (::symlink (text, folder.getChildFile (name).getFullPathName().toRawUTF8()), 0);

        const auto written = folder.getChildFile (row.written);
        EXPECT_EQ (FileReplace::resolveLinks (settings), written);

        auto before = snapshot();
        {
            SettingsFile s (settings, options());
            EXPECT_EQ (s.getValue ("Scale"), "1.5");
            s.setValue ("Scale", "2");
            EXPECT_TRUE (s.save());
        }
        auto after = snapshot();

        const auto key = written.getRelativePathFrom (folder);
        EXPECT_EQ (after[key], "{\r\n  \"Scale\": \"2\"\r\n}");
        before.erase (key);
        after.erase (key);
        EXPECT_EQ (after, before);
    }
}

// No one else can read a save's new contents before they are complete: the temporary file is
// created private (or as private as the target, when that is stricter), with nothing in it yet,
// and gets the target's mode (a new file the mode any new file gets) only before the rename.
TEST_F (SettingsFileTest, NewContentsArePrivateUntilComplete)
{
    struct stat created {};
    juce::int64 sizeAtCreation = -1;
    FileReplace::onTemporaryFileCreated = [&] (const juce::File& temp)
    {
        ::stat (temp.getFullPathName().toRawUTF8(), &created);
        sizeAtCreation = temp.getSize();
    };
    struct Restore
    {
        mode_t mask;
        ~Restore()
        {
            ::umask (mask);
            FileReplace::onTemporaryFileCreated = nullptr;
        }
    } restore { ::umask (0) }; // so that only the code decides the modes

    const std::pair<int, mode_t> rows[] = { // target mode (-1: none yet), temporary file's mode
        { -1, 0600 }, { 0666, 0600 }, { 0644, 0600 }, { 0640, 0600 }, { 0600, 0600 }, { 0200, 0200 },
    };
    for (const auto& [targetMode, temporaryMode] : rows)
    {
        SCOPED_TRACE (targetMode);
        file.deleteFile();
        if (targetMode >= 0)
        {
            ASSERT_TRUE (file.replaceWithText ("{}"));
            ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), (mode_t) targetMode), 0);
        }
        created = {};
        sizeAtCreation = -1;

        SettingsFile s (file, options());
        s.setValue ("Scale", "2");
        ASSERT_TRUE (s.save());

        EXPECT_EQ (created.st_mode & 07777, temporaryMode);
        EXPECT_EQ (sizeAtCreation, 0);
        struct stat after {};
        ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &after), 0);
        EXPECT_EQ (after.st_mode & 07777, targetMode >= 0 ? (mode_t) targetMode : (mode_t) 0666);
    }
}

// The kernel follows at most 40 links in one lookup, those of the folders on the way included:
// a chain it opens is saved through, one it refuses (ELOOP) is refused.
TEST_F (SettingsFileTest, LinkChainsEndWhereTheKernelsDo)
{
    const auto real = folder.getChildFile ("real");
    const auto linked = folder.getChildFile ("linked");
    const std::tuple<int, bool, bool> rows[] = { // links in the chain, reached through a linked folder, opens
        { 40, false, true }, { 41, false, false }, { 39, true, true }, { 40, true, false },
    };

    for (const auto& [chain, throughLinkedFolder, opens] : rows)
    {
        SCOPED_TRACE (juce::String (chain) + (throughLinkedFolder ? " through a linked folder" : ""));
        real.deleteRecursively (false);
        linked.deleteFile();
        ASSERT_TRUE (real.createDirectory());
        ASSERT_TRUE (real.getChildFile ("target.cfg").replaceWithText ("{}"));
        for (int i = 1; i <= chain; ++i)
        {
            const auto next = i < chain ? "link" + juce::String (i + 1) : juce::String ("target.cfg");
            ASSERT_EQ (::symlink (next.toRawUTF8(), real.getChildFile ("link" + juce::String (i)).getFullPathName().toRawUTF8()), 0);
        }
        ASSERT_EQ (::symlink ("real", linked.getFullPathName().toRawUTF8()), 0);

        const auto path = (throughLinkedFolder ? linked : real).getChildFile ("link1");
        const int fd = ::open (path.getFullPathName().toRawUTF8(), O_RDONLY);
        EXPECT_EQ (fd >= 0, opens) << "the kernel";
        if (fd >= 0)
            ::close (fd);

        EXPECT_EQ (FileReplace::resolveLinks (path) != juce::File(), opens);
        EXPECT_EQ (FileReplace::replaceContents (path, "saved", 5), opens);
        EXPECT_EQ (real.getChildFile ("target.cfg").loadFileAsString(), opens ? "saved" : "{}");
    }
}

// In a folder that every user may write to and that is sticky (/tmp), another user may plant a
// link where a file is to be saved. As the kernel does for such folders (where its switch is
// on), a link there is followed only when it belongs to the folder's owner or to the user who
// saves; otherwise the save fails and writes nothing (root's private file stays as it was).
// Every link on the way is judged so, a linked folder's too.
TEST_F (SettingsFileTest, LinksInSharedStickyFoldersAreFollowedOnlyWhenTrusted)
{
    const auto nobody = nobodyUser();
    if (! nobody)
        GTEST_SKIP() << needsNobody;

    const uid_t me = ::geteuid(), other = nobody->pw_uid;
    const auto shared = folder.getChildFile ("shared");
    const auto secret = folder.getChildFile ("secret");
    const auto inner = folder.getChildFile ("inner");

    struct Row
    {
        const char* what;
        mode_t folderMode;
        uid_t folderOwner, linkOwner;
        bool linkedFolder; // the planted link is a folder on the way
        bool followed;
    };
    const Row rows[] = {
        { "another user's link", 01777, me, other, false, false },
        { "another user's linked folder", 01777, me, other, true, false },
        { "the folder owner's link", 01777, other, other, false, true },
        { "the saving user's link", 01777, other, me, false, true },
        { "a folder that is not sticky", 0777, me, other, false, true },
        { "a folder that others cannot write to", 01775, me, other, false, true },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        shared.deleteRecursively (false);
        inner.deleteRecursively (false);
        ASSERT_TRUE (shared.createDirectory() && inner.createDirectory());
        ASSERT_TRUE (secret.replaceWithText ("secret"));
        ASSERT_EQ (::chmod (secret.getFullPathName().toRawUTF8(), 0600), 0);

        // shared/Morvalent.cfg -> secret, or shared/dir -> inner with inner/Morvalent.cfg -> secret.
        const auto planted = shared.getChildFile (row.linkedFolder ? "dir" : "Morvalent.cfg");
        const auto plantedTarget = row.linkedFolder ? inner : secret;
        ASSERT_EQ (::symlink (plantedTarget.getFullPathName().toRawUTF8(), planted.getFullPathName().toRawUTF8()), 0);
        ASSERT_EQ (::lchown (planted.getFullPathName().toRawUTF8(), row.linkOwner, (gid_t) -1), 0);
        if (row.linkedFolder)
        {
            ASSERT_EQ (::symlink (secret.getFullPathName().toRawUTF8(),
                                  inner.getChildFile ("Morvalent.cfg").getFullPathName().toRawUTF8()), 0);
        }
        ASSERT_EQ (::chown (shared.getFullPathName().toRawUTF8(), row.folderOwner, (gid_t) -1), 0);
        ASSERT_EQ (::chmod (shared.getFullPathName().toRawUTF8(), row.folderMode), 0);

        SettingsFile s (shared.getChildFile (row.linkedFolder ? "dir/Morvalent.cfg" : "Morvalent.cfg"), options());
        s.setValue ("Scale", "2");
        EXPECT_EQ (s.save(), row.followed);
        s.setNeedsToBeSaved (false);

        EXPECT_EQ (secret.loadFileAsString(), row.followed ? "{\r\n  \"Scale\": \"2\"\r\n}" : "secret");
        EXPECT_EQ (entriesOf (shared), planted.getFileName());
        EXPECT_TRUE (S_ISLNK (lstatOf (planted).st_mode));
        EXPECT_EQ (lstatOf (secret).st_mode & 07777, 0600u);
    }
}

// Saving a file in a folder shared by a group: the owner is kept where the saver may (root),
// else the group where the saver belongs to it; the mode always. So members of a group keep
// writing each other's group-writable files, and in a setgid folder, whose new files take the
// folder's group, a file kept private to its own group stays so. A group that cannot be kept
// gets no more than others had.
TEST_F (SettingsFileTest, OwnerGroupAndModeAreKeptWhereTheSaverMay)
{
    const auto nobody = nobodyUser();
    if (! nobody)
        GTEST_SKIP() << needsNobody;

    const uid_t root = 0, member = nobody->pw_uid, otherMember = 65533;
    const gid_t team = 65532, outsiders = 65531, membersOwn = nobody->pw_gid;
    const auto shared = folder.getChildFile ("team");
    const auto target = shared.getChildFile ("Morvalent.cfg");
    ASSERT_TRUE (shared.createDirectory());
    ASSERT_EQ (::chown (shared.getFullPathName().toRawUTF8(), root, team), 0);
    const PassableFolders passable (shared);

    struct Row
    {
        const char* what;
        mode_t folderMode;
        std::optional<std::tuple<uid_t, gid_t, mode_t>> file; // none: the previous row's file
        uid_t saver;
        std::vector<gid_t> saverGroups;
        uid_t ownerAfter;
        gid_t groupAfter;
        std::optional<mode_t> modeAfter; // none: the file's mode
    };
    const Row rows[] = {
        { "root saves another user's file", 0775, std::make_tuple (member, team, 0640), root, {}, member, team, {} },
        { "a member of the file's group", 0775, std::make_tuple (otherMember, team, 0664), member, { team }, member, team, {} },
        { "the owner saves it again after them", 0775, {}, otherMember, { team }, otherMember, team, {} },
        { "a user outside the file's group", 0775, std::make_tuple (otherMember, outsiders, 0666), member, { team }, member, membersOwn, {} },
        { "the owner, outside the file's group", 0775, std::make_tuple (member, outsiders, 0664), member, { team }, member, membersOwn, 0644 },
        { "setgid folder: the owner's file private to their own group", 02775, std::make_tuple (member, membersOwn, 0640), member,
          { team }, member, membersOwn, {} },
        { "setgid folder: root's own file", 02775, std::make_tuple (root, root, 0640), root, {}, root, root, {} },
        { "setgid folder: the owner, outside the file's group", 02775, std::make_tuple (member, outsiders, 0660), member, { team },
          member, team, 0600 },
    };

    mode_t mode = 0;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        ASSERT_EQ (::chmod (shared.getFullPathName().toRawUTF8(), row.folderMode), 0);
        if (row.file)
        {
            const auto& [owner, group, fileMode] = *row.file;
            ASSERT_TRUE (target.replaceWithText ("{}"));
            ASSERT_EQ (::chown (target.getFullPathName().toRawUTF8(), owner, group), 0);
            ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), fileMode), 0);
            mode = fileMode;
        }

        const juce::String text ("saved by " + juce::String (row.saver));
        const int status = inChild ([&] {
            const gid_t primary = row.saver == member ? membersOwn : (gid_t) row.saver;
            return (row.saver == root || becomeUser (row.saver, primary, row.saverGroups))
                   && FileReplace::replaceContents (target, text.toRawUTF8(), text.getNumBytesAsUTF8());
        });
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "the save failed";

        const auto info = lstatOf (target);
        EXPECT_EQ (target.loadFileAsString(), text);
        EXPECT_EQ (info.st_uid, row.ownerAfter);
        EXPECT_EQ (info.st_gid, row.groupAfter);
        EXPECT_EQ (info.st_mode & 07777, row.modeAfter.value_or (mode));
        EXPECT_EQ (entriesOf (shared), "Morvalent.cfg");
        mode = info.st_mode & 07777;
    }
}

// Access lists: a file shared through one keeps it, so nobody gains or loses access by a save
// (its group's bits stay those of the list's own group entry, not of the mask); a file without
// one gets none, even where new files inherit one from their folder; and a new file gets what
// the kernel's own create gives it there: the folder's default list, whose rights then replace
// the umask's. The user's own attributes (tags, comments) come along.
TEST_F (SettingsFileTest, AccessListsAndTheUsersAttributesAreKept)
{
    if (! runTool ("command -v setfacl"))
        GTEST_SKIP() << "needs setfacl (Debian's acl)";
    const auto probe = folder.getChildFile ("probe");
    ASSERT_TRUE (probe.replaceWithText (""));
    if (! runTool ("setfacl -m u:1000:rw " + quoted (probe))
        || ::setxattr (probe.getFullPathName().toRawUTF8(), "user.comment", "x", 1, 0) != 0)
        GTEST_SKIP() << "the test folder's file system keeps no access lists or user attributes";
    probe.deleteFile();

    struct Restore
    {
        mode_t mask;
        ~Restore()
        {
            ::umask (mask);
            FileReplace::useUnnamedTemporaryFiles = true;
        }
    } restore { ::umask (022) };

    const auto inheriting = folder.getChildFile ("inheriting");
    ASSERT_TRUE (inheriting.createDirectory());
    ASSERT_TRUE (runTool ("setfacl -d -m u:1000:rw,g::r,o::--- " + quoted (inheriting)));

    struct Access
    {
        mode_t mode;
        std::string list, comment;
    };
    const auto accessOf = [] (const juce::File& f)
    {
        return Access { lstatOf (f).st_mode & 07777, attributeOf (f, "system.posix_acl_access"), attributeOf (f, "user.comment") };
    };

    const std::tuple<const char*, juce::File, const char*> rows[] = { // what, file, its list (a change for setfacl; "": none; null: a new file)
        { "a file shared by a list", file, "u:1000:rw,g::---,m::rw" },
        { "a file without a list where new files inherit one", inheriting.getChildFile ("Plain.cfg"), "" },
        { "a new file where new files inherit a list", inheriting.getChildFile ("New.cfg"), nullptr },
        { "a new file", folder.getChildFile ("New.cfg"), nullptr },
    };

    for (const bool named : { false, true })
    {
        for (const auto& [what, target, list] : rows)
        {
            SCOPED_TRACE (juce::String (what) + (named ? ", named temporary file" : ""));
            FileReplace::useUnnamedTemporaryFiles = ! named;
            target.deleteFile();

            Access expected;
            if (list != nullptr)
            {
                ASSERT_TRUE (target.replaceWithText ("{}"));
                ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), 0600), 0);
                ASSERT_TRUE (runTool (*list != 0 ? "setfacl -m " + juce::String (list) + " " + quoted (target) : "setfacl -b " + quoted (target)));
                ASSERT_EQ (::setxattr (target.getFullPathName().toRawUTF8(), "user.comment", "kept", 4, 0), 0);
                expected = accessOf (target);
                ASSERT_EQ (expected.list.empty(), *list == 0);
            }
            else
            {
                // What the kernel's own create gives a file there.
                const auto reference = target.getSiblingFile ("reference");
                const int fd = ::open (reference.getFullPathName().toRawUTF8(), O_CREAT | O_EXCL | O_WRONLY, 0666);
                ASSERT_GE (fd, 0);
                ::close (fd);
                expected = accessOf (reference);
                reference.deleteFile();
            }

            SettingsFile s (target, options());
            s.setValue ("Scale", "2");
            EXPECT_TRUE (s.save());

            const auto after = accessOf (target);
            EXPECT_EQ (after.mode, expected.mode);
            EXPECT_EQ (after.list, expected.list);
            EXPECT_EQ (after.comment, expected.comment);
            EXPECT_FALSE (entriesOf (target.getParentDirectory()).contains (".tmp"));
        }
    }

    // Its owner, outside the file's group, saves it: the new file has the owner's own group,
    // whose entry keeps no more than others had, while the named user keeps theirs.
    const auto nobody = nobodyUser();
    if (! nobody)
        GTEST_SKIP() << "a group that cannot be kept: " << needsNobody;
    const auto owned = folder.getChildFile ("owned");
    const auto target = owned.getChildFile ("Morvalent.cfg");
    const auto reference = owned.getChildFile ("reference");
    ASSERT_TRUE (owned.createDirectory() && target.replaceWithText ("{}") && reference.replaceWithText ("{}"));
    ASSERT_EQ (::chown (owned.getFullPathName().toRawUTF8(), nobody->pw_uid, nobody->pw_gid), 0);
    ASSERT_EQ (::chown (target.getFullPathName().toRawUTF8(), nobody->pw_uid, 65531), 0);
    ASSERT_TRUE (runTool ("setfacl -m u::rw,u:1000:rw,g::rw,m::rw,o::r " + quoted (target)));
    ASSERT_TRUE (runTool ("setfacl -m u::rw,u:1000:rw,g::r,m::rw,o::r " + quoted (reference)));
    const PassableFolders passable (owned);

    const int status = inChild ([&] {
        return becomeUser (nobody->pw_uid, nobody->pw_gid, {}) && FileReplace::replaceContents (target, "saved", 5);
    });
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "the save failed";
    EXPECT_EQ (target.loadFileAsString(), "saved");
    EXPECT_EQ (lstatOf (target).st_gid, nobody->pw_gid);
    EXPECT_EQ (attributeOf (target, "system.posix_acl_access"), attributeOf (reference, "system.posix_acl_access"));
    EXPECT_EQ (lstatOf (target).st_mode & 07777, 0664u);
}

// A folder that keeps every name it is given (chattr +a) would keep each failed save's
// temporary file for good, and one that changes nothing (+i) takes none: both are refused
// before anything is named there, and the file stays as it was.
TEST_F (SettingsFileTest, AppendOnlyAndImmutableFoldersAreRefusedAndKeepNothing)
{
    if (! runTool ("command -v chattr"))
        GTEST_SKIP() << "needs chattr (Debian's e2fsprogs)";
    const auto locked = folder.getChildFile ("locked");
    const auto target = locked.getChildFile ("Morvalent.cfg");
    ASSERT_TRUE (locked.createDirectory());
    if (! runTool ("chattr +a " + quoted (locked)) || ! runTool ("chattr -a " + quoted (locked)))
        GTEST_SKIP() << "needs root, and a file system that keeps chattr's flags";

    struct Restore
    {
        juce::String folder;
        ~Restore()
        {
            runTool ("chattr -a -i " + folder);
            FileReplace::useUnnamedTemporaryFiles = true;
        }
    } restore { quoted (locked) };

    const std::tuple<const char*, bool> rows[] = { // flag, the file exists
        { "+a", true }, { "+a", false }, { "+i", true },
    };
    for (const bool named : { false, true })
    {
        for (const auto& [flag, exists] : rows)
        {
            SCOPED_TRACE (juce::String (flag) + (exists ? ", the file exists" : ", a new file") + (named ? ", named temporary file" : ""));
            FileReplace::useUnnamedTemporaryFiles = ! named;
            ASSERT_TRUE (runTool ("chattr -a -i " + quoted (locked)));
            target.deleteFile();
            if (exists)
            {
                ASSERT_TRUE (target.replaceWithText ("old"));
            }
            ASSERT_TRUE (runTool ("chattr " + juce::String (flag) + " " + quoted (locked)));

            for (int save = 0; save < 2; ++save)
                EXPECT_FALSE (FileReplace::replaceContents (target, "new", 3));
            EXPECT_EQ (entriesOf (locked), juce::String (exists ? "Morvalent.cfg" : ""));
            if (exists)
            {
                EXPECT_EQ (target.loadFileAsString(), "old");
            }
        }
    }
}

// A save's temporary file never outlives it: not when the process is killed while writing
// (with a named temporary file, the next save of the file removes it), and not when the
// folder is moved away during the save: the save then ends in the folder it began in, and
// one that fails there removes its temporary file from there.
TEST_F (SettingsFileTest, NoTemporaryFileOutlivesItsSave)
{
    const auto inside = folder.getChildFile ("settings");
    const auto target = inside.getChildFile ("Morvalent.cfg");
    const auto moved = folder.getChildFile ("moved");
    struct Restore
    {
        ~Restore()
        {
            FileReplace::useUnnamedTemporaryFiles = true;
            FileReplace::onTemporaryFileCreated = nullptr;
        }
    } restore;

    enum class During { killed, folderMoved, folderMovedAndFileAFolder };
    const std::tuple<const char*, During, bool, const char*> rows[] = { // what, saved, what is left
        { "killed", During::killed, false, "settings/,settings/Morvalent.cfg=old" },
        { "folder moved away", During::folderMoved, true, "moved/,moved/Morvalent.cfg=new,settings/" },
        { "folder moved away, file made a folder", During::folderMovedAndFileAFolder, false,
          "moved/,moved/Morvalent.cfg/,settings/" },
    };

    // Every entry below the test folder: a folder with "/", a file with its contents.
    auto tree = [&]
    {
        juce::StringArray found;
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*",
                                                    juce::File::FollowSymlinks::no))
            found.add (f.getRelativePathFrom (folder) + (f.isDirectory() ? "/" : "=" + f.loadFileAsString()));
        found.sort (false);
        return found.joinIntoString (",");
    };

    for (const bool named : { false, true })
    {
        for (const auto& [what, during, saved, left] : rows)
        {
            SCOPED_TRACE (juce::String (what) + (named ? ", named temporary file" : ""));
            inside.deleteRecursively (false);
            moved.deleteRecursively (false);
            ASSERT_TRUE (inside.createDirectory() && target.replaceWithText ("old"));
            FileReplace::useUnnamedTemporaryFiles = ! named;
            FileReplace::onTemporaryFileCreated = [&, during = during] (const juce::File&)
            {
                if (during == During::killed)
                    ::raise (SIGKILL);
                ASSERT_TRUE (inside.moveFileTo (moved) && inside.createDirectory());
                const auto movedTarget = moved.getChildFile ("Morvalent.cfg");
                if (during == During::folderMovedAndFileAFolder)
                {
                    ASSERT_TRUE (movedTarget.deleteFile() && movedTarget.createDirectory());
                }
            };

            if (during == During::killed)
            {
                EXPECT_TRUE (WIFSIGNALED (inChild ([&] { return FileReplace::replaceContents (target, "new", 3); })));

                // A named temporary file stays until the next save of the file, which removes it.
                FileReplace::onTemporaryFileCreated = nullptr;
                EXPECT_EQ (inside.getNumberOfChildFiles (juce::File::findFiles), named ? 2 : 1);
                ASSERT_TRUE (FileReplace::replaceContents (target, "old", 3));
            }
            else
            {
                EXPECT_EQ (FileReplace::replaceContents (target, "new", 3), saved);
            }
            EXPECT_EQ (tree(), juce::String (left));
        }
    }
}

// A file's name may be as long as its file system takes (255 bytes here): its temporary files
// then carry as much of the name as fits, cut between whole characters, and the next save
// still knows those that a killed save left.
TEST_F (SettingsFileTest, NamesUpToTheLongestAreSaved)
{
    struct Restore
    {
        ~Restore()
        {
            FileReplace::useUnnamedTemporaryFiles = true;
            FileReplace::onTemporaryFileCreated = nullptr;
        }
    } restore;

    const juce::String kana (juce::CharPointer_UTF8 ("\xe3\x81\x82")); // 3 bytes
    const std::pair<const char*, juce::String> rows[] = {
        { "233 bytes", juce::String::repeatedString ("n", 229) + ".cfg" },
        { "234 bytes", juce::String::repeatedString ("n", 230) + ".cfg" },
        { "255 bytes", juce::String::repeatedString ("n", 251) + ".cfg" },
        { "255 bytes of 3-byte characters", juce::String::repeatedString (kana, 85) },
    };
    ASSERT_EQ (rows[3].second.getNumBytesAsUTF8(), 255u);

    for (const bool named : { false, true })
    {
        for (const auto& [what, name] : rows)
        {
            SCOPED_TRACE (juce::String (what) + (named ? ", named temporary file" : ""));
            FileReplace::useUnnamedTemporaryFiles = ! named;
            const auto target = folder.getChildFile (name);
            ASSERT_EQ ((size_t) name.getNumBytesAsUTF8(), (size_t) target.getFileName().getNumBytesAsUTF8());

            juce::String temporaryName;
            FileReplace::onTemporaryFileCreated = [&] (const juce::File& temp) { temporaryName = temp.getFileName(); };
            EXPECT_TRUE (FileReplace::replaceContents (target, "new", 3));
            EXPECT_EQ (target.loadFileAsString(), "new");
            if (named)
            {
                EXPECT_LE (temporaryName.getNumBytesAsUTF8(), 255u);
                EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (temporaryName.toRawUTF8(), 1000));
            }

            // Killed with its temporary file named: the next save removes it.
            FileReplace::onTemporaryFileCreated = [] (const juce::File&) { ::raise (SIGKILL); };
            EXPECT_TRUE (WIFSIGNALED (inChild ([&] { return FileReplace::replaceContents (target, "lost", 4); })));
            FileReplace::onTemporaryFileCreated = nullptr;
            EXPECT_TRUE (FileReplace::replaceContents (target, "again", 5));
            EXPECT_EQ (entriesOf (folder), name);
            EXPECT_EQ (target.loadFileAsString(), "again");
            target.deleteFile();
        }
    }
}

// The next save removes this user's temporary files of that file's name that no process is
// writing any more, and nothing else: not another process's that is still being written, not
// another user's, not those of other names, and no link or folder that looks like one.
TEST_F (SettingsFileTest, OnlyAbandonedTemporaryFilesOfThisUserAndNameAreRemoved)
{
    const auto nobody = nobodyUser();
    file.replaceWithText ("{}");

    // Another process of ours is writing its temporary file (a named one) meanwhile.
    HeldSave other (file, "other", true);
    ASSERT_TRUE (other.isHeld());
    juce::StringArray kept;
    kept.addTokens (entriesOf (folder), ",", {});
    ASSERT_EQ (kept.size(), 2);
    const auto othersTemporary = kept[kept.indexOf ("Morvalent.cfg") == 0 ? 1 : 0];

    enum class Kind { ours, link, directory, othersFile };
    const std::tuple<const char*, Kind, bool> rows[] = { // name, what, removed
        { ".Morvalent.cfg.0123456789abcdef.tmp", Kind::ours, true },
        { ".Morvalent.cfg.5.tmp", Kind::ours, true },
        { ".Morvalent.cfg.0123456789abcdef0.tmp", Kind::ours, false },
        { ".Morvalent.cfg.xyz.tmp", Kind::ours, false },
        { "Morvalent.cfg.0123.tmp", Kind::ours, false },
        { ".Other.cfg.0123.tmp", Kind::ours, false },
        { ".Morvalent.cfg.abcd.tmp", Kind::link, false },
        { ".Morvalent.cfg.abce.tmp", Kind::directory, false },
        { ".Morvalent.cfg.abcf.tmp", Kind::othersFile, false },
    };
    kept.add ("linked.txt");
    ASSERT_TRUE (folder.getChildFile ("linked.txt").replaceWithText ("mine"));
    for (const auto& [name, kind, removed] : rows)
    {
        const auto f = folder.getChildFile (name);
        if (kind == Kind::othersFile && ! nobody)
            continue;
        if (kind == Kind::link)
        {
            ASSERT_EQ (::symlink ("linked.txt", f.getFullPathName().toRawUTF8()), 0);
        }
        else if (kind == Kind::directory)
        {
            ASSERT_TRUE (f.createDirectory());
        }
        else
        {
            ASSERT_TRUE (f.replaceWithText ("left"));
        }
        if (kind == Kind::othersFile)
        {
            ASSERT_EQ (::chown (f.getFullPathName().toRawUTF8(), nobody->pw_uid, nobody->pw_gid), 0);
        }
        if (! removed)
            kept.add (name);
    }

    SettingsFile s (file, options());
    s.setValue ("Scale", "2");
    EXPECT_TRUE (s.save());
    kept.sort (false);
    EXPECT_EQ (entriesOf (folder), kept.joinIntoString (","));
    EXPECT_EQ (folder.getChildFile ("linked.txt").loadFileAsString(), "mine");

    // The other save then completes as usual.
    EXPECT_TRUE (other.finish());
    EXPECT_EQ (file.loadFileAsString(), "other");
    kept.removeString (othersTemporary);
    EXPECT_EQ (entriesOf (folder), kept.joinIntoString (","));

    if (! nobody)
        GTEST_SKIP() << "another user's temporary file: " << needsNobody;
}

// Files that a user, another program or a broken disk may leave: none may crash the reader,
// read past what the file holds, allocate without bound or read other files.
TEST_F (SettingsFileTest, NastyFilesNeverCrashTheReaders)
{
    const auto secret = folder.getChildFile ("secret.txt");
    secret.replaceWithText ("SECRET");

    juce::MemoryOutputStream bomb; // 8 MiB of text without a zero byte, compressed
    bomb.write ("CPRP", 4);
    {
        juce::GZIPCompressorOutputStream zipped (bomb, 9);
        zipped.writeInt (1);
        juce::MemoryBlock chunk (1 << 20);
        chunk.fillWith ('a');
        for (int i = 0; i < 8; ++i)
            zipped.write (chunk.getData(), chunk.getSize());
    }

    const juce::String deepXml = "<PROPERTIES><VALUE name=\"a\">" + juce::String::repeatedString ("<a>", 200000) + "</VALUE></PROPERTIES>";
    const juce::String quotedXml = "<PROPERTIES><VALUE name=\"a\"><x q='\"'>" + juce::String::repeatedString ("<a>", 200000);
    const juce::String entityXml = "<?xml version=\"1.0\"?><!DOCTYPE PROPERTIES [ <!ENTITY e \"&xe;\" > <!ENTITY s SYSTEM \""
                                   + secret.getFullPathName() + "\">]><PROPERTIES><VALUE name=\"a\" val=\"&e;&s;\"/></PROPERTIES>";
    const juce::String deepJson = juce::String::repeatedString ("[", 1000000);
    const juce::String quotedJson = "['\"', " + juce::String::repeatedString ("{\"a\":[", 200000);

    const std::pair<const char*, juce::MemoryBlock> rows[] = {
        { "tag only", juce::MemoryBlock ("PROP", 4) },
        { "count cut short", juce::MemoryBlock ("PROP\x05\x00", 6) },
        { "huge count, no pairs", juce::MemoryBlock ("PROP\xff\xff\xff\x7f", 8) },
        { "negative count", juce::MemoryBlock ("PROP\x00\x00\x00\x80k\0v\0", 12) },
        { "text without its zero", juce::MemoryBlock ("PROP\x01\x00\x00\x00key\0valu", 16) },
        { "broken UTF-8", juce::MemoryBlock ("PROP\x01\x00\x00\x00\xff\xfe\xc3\0\xe2\x82", 14) },
        { "compressed garbage", juce::MemoryBlock ("CPRP\x78\xda\x01\x02\x03garbage", 15) },
        { "compressed, tag only", juce::MemoryBlock ("CPRP", 4) },
        { "compression bomb", bomb.getMemoryBlock() },
        { "deep XML", juce::MemoryBlock (deepXml.toRawUTF8(), deepXml.getNumBytesAsUTF8()) },
        { "quote-confused XML", juce::MemoryBlock (quotedXml.toRawUTF8(), quotedXml.getNumBytesAsUTF8()) },
        { "XML entities", juce::MemoryBlock (entityXml.toRawUTF8(), entityXml.getNumBytesAsUTF8()) },
        { "deep JSON", juce::MemoryBlock (deepJson.toRawUTF8(), deepJson.getNumBytesAsUTF8()) },
        { "quote-confused JSON", juce::MemoryBlock (quotedJson.toRawUTF8(), quotedJson.getNumBytesAsUTF8()) },
        { "zero bytes", juce::MemoryBlock (64, true) },
    };

    auto o = options();
    o.doNotSave = true;
    for (const auto& [name, bytes] : rows)
    {
        SCOPED_TRACE (name);
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        SettingsFile s (file, o);
        const auto loaded = contents (s);
        size_t total = 0;
        for (int i = 0; i < loaded.size(); ++i)
        {
            total += loaded.getAllKeys()[i].getNumBytesAsUTF8() + loaded.getAllValues()[i].getNumBytesAsUTF8();
            EXPECT_FALSE (loaded.getAllValues()[i].contains ("SECRET"));
        }
        EXPECT_LE (total, SettingsFile::maxFileBytes);
    }

    // A named pipe would never deliver an end of file.
    file.deleteFile();
    ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0644), 0);
    {
        SettingsFile pipe (file, o);
        EXPECT_FALSE (pipe.isValidFile());
    }
    file.deleteFile();

    // A value that looks like deep XML stays text when saved as XML.
    {
        SettingsFile deep (file, options (SettingsFile::storeAsXML));
        deep.setValue ("a", deepXml);
        EXPECT_TRUE (deep.save());
    }
    EXPECT_TRUE (file.loadFileAsString().contains ("val=\"&lt;PROPERTIES&gt;"));

    // The pairs of a short file that were complete remain.
    static const char shortFile[] = "PROP\x03\x00\x00\x00k1\0v1\0k2\0v";
    file.replaceWithData (shortFile, sizeof (shortFile) - 1); // cut right after the last "v"
    SettingsFile partial (file, o);
    EXPECT_EQ (contents (partial).getAllKeys().joinIntoString (","), "k1,k2");
    EXPECT_EQ (partial.getValue ("k2"), "v");
}

// Valid files of every format with random bytes changed, cut or appended.
TEST_F (SettingsFileTest, MutatedFilesNeverCrashTheReaders)
{
    juce::Array<juce::MemoryBlock> seeds;
    for (auto format : { SettingsFile::storeAsBinary, SettingsFile::storeAsCompressedBinary, SettingsFile::storeAsXML,
                         SettingsFile::storeAsJSON })
    {
        file.deleteFile();
        {
            SettingsFile s (file, options (format));
            s.setValue ("Scale", "1.5");
            s.setValue ("ServiceURL", "<a x=\"1\"><b/></a>");
        }
        juce::MemoryBlock data;
        file.loadFileAsData (data);
        seeds.add (data);
    }

    juce::Random random (20240611);
    auto o = options();
    o.doNotSave = true;
    for (int round = 0; round < 400; ++round)
    {
        auto data = seeds[round % seeds.size()];
        auto* bytes = static_cast<unsigned char*> (data.getData());
        const int mutations = 1 + random.nextInt (8);
        for (int m = 0; m < mutations && data.getSize() > 4; ++m)
        {
            switch (random.nextInt (4))
            {
                case 0: bytes[4 + random.nextInt ((int) data.getSize() - 4)] = (unsigned char) random.nextInt (256); break;
                case 1: data.setSize ((size_t) random.nextInt ((int) data.getSize())); bytes = static_cast<unsigned char*> (data.getData()); break;
                case 2: { const unsigned char junk[] = { 0xff, 0xff, 0xff, 0x7f, '<', '[', 0 }; data.append (junk, sizeof (junk)); bytes = static_cast<unsigned char*> (data.getData()); break; }
                default: bytes[random.nextInt ((int) data.getSize())] ^= (unsigned char) (1 << random.nextInt (8)); break;
            }
        }
        ASSERT_TRUE (file.replaceWithData (data.getData(), data.getSize()));
        SettingsFile s (file, o);
        EXPECT_LE (contents (s).size(), 1000) << "round " << round;
    }
}
} // namespace

namespace
{
// The host's thread changes values while the message thread runs the delayed saves.
TEST_F (SettingsFileTest, ChangesFromAnotherThreadMeetTheDelayedSaves)
{
    {
        SettingsFile s (file, options (SettingsFile::storeAsJSON, 1));
        std::atomic<bool> done { false };
        std::thread writer ([&] {
            for (int i = 0; i < 300; ++i)
            {
                s.setValue ("Scale", i);
                juce::Thread::sleep (i % 3);
            }
            done = true;
        });
        while (! done)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        writer.join();
    }
    EXPECT_EQ (file.loadFileAsString(), "{\r\n  \"Scale\": \"299\"\r\n}");
}
} // namespace
