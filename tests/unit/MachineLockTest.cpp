#include "HeldLock.h"
#include "PresetTestSupport.h"
#include "storage/MachineLock.h"
#include "storage/SettingsFile.h"
#include "storage/SharedData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
struct MachineLockTest : ::testing::Test
{
    juce::File folder;

    void SetUp() override
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("locks", "");
        ASSERT_TRUE (folder.createDirectory());
    }

    void TearDown() override { folder.deleteRecursively (false); }

    static struct stat lstatOf (const juce::File& f)
    {
        struct stat info {};
        ::lstat (f.getFullPathName().toRawUTF8(), &info);
        return info;
    }

    // Milliseconds the call takes.
    template <typename Call>
    static double timeOf (Call&& call)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        call();
        return juce::Time::getMillisecondCounterHiRes() - start;
    }

    // A loaded machine may add this much to any wait.
    static constexpr double slackMs = 150.0;
};

// Whether another process would be kept out: a child tries the record lock itself.
bool heldForOtherProcesses (const juce::File& lockFile)
{
    const auto pid = ::fork();
    if (pid == 0)
    {
        const int fd = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR);
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        ::_exit (fd >= 0 && ::fcntl (fd, F_SETLK, &fl) != 0 ? 1 : 0);
    }
    int status = 0;
    ::waitpid (pid, &status, 0);
    return WIFEXITED (status) && WEXITSTATUS (status) == 1;
}
} // namespace

// Another local user can put anything under the lock's name in the shared folder: a link to
// a file that does not exist yet, a link to someone's file, a pipe, a folder, a second name of
// another file. The lock refuses each without creating, opening for long or blocking on
// anything, and works again once the name is free.
TEST_F (MachineLockTest, RefusesWhatOthersPlantUnderItsName)
{
    const auto lockFile = folder.getChildFile ("TestLock");
    const auto victim = folder.getChildFile ("victim");
    const auto existing = folder.getChildFile ("existing");
    ASSERT_TRUE (existing.replaceWithText ("keep"));

    const std::vector<std::pair<const char*, std::function<void()>>> plants {
        { "dangling link", [&] { ASSERT_EQ (::symlink (victim.getFullPathName().toRawUTF8(), lockFile.getFullPathName().toRawUTF8()), 0); } },
        { "link to a file", [&] { ASSERT_EQ (::symlink (existing.getFullPathName().toRawUTF8(), lockFile.getFullPathName().toRawUTF8()), 0); } },
        { "pipe", [&] { ASSERT_EQ (::mkfifo (lockFile.getFullPathName().toRawUTF8(), 0666), 0); } },
        { "folder", [&] { ASSERT_TRUE (lockFile.createDirectory()); } },
        { "hard link", [&] { ASSERT_EQ (::link (existing.getFullPathName().toRawUTF8(), lockFile.getFullPathName().toRawUTF8()), 0); } },
    };

    for (const auto& [what, plant] : plants)
    {
        SCOPED_TRACE (what);
        plant();
        {
            MachineLock lock ("TestLock", folder);
            EXPECT_FALSE (lock.enter (-1));
            EXPECT_FALSE (lock.enter (0));
        }
        EXPECT_FALSE (victim.exists());
        EXPECT_EQ (existing.loadFileAsString(), "keep");
        ::unlink (lockFile.getFullPathName().toRawUTF8());
        ::rmdir (lockFile.getFullPathName().toRawUTF8());
    }

    MachineLock lock ("TestLock", folder);
    ASSERT_TRUE (lock.enter (0));
    EXPECT_TRUE (heldForOtherProcesses (lockFile));
    lock.exit();
    EXPECT_FALSE (heldForOtherProcesses (lockFile));

    // A new lock file is a plain file that every user may lock too, and so becomes one of
    // ours that was private.
    EXPECT_TRUE (S_ISREG (lstatOf (lockFile).st_mode));
    EXPECT_EQ (lstatOf (lockFile).st_mode & 07777, 0666u);
    ASSERT_EQ (::chmod (lockFile.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (lock.enter (0));
    lock.exit();
    EXPECT_EQ (lstatOf (lockFile).st_mode & 07777, 0666u);
}

// Two users on one machine share the lock file whoever made it, as long as it is open to
// every user; another user's file that is not is refused (a root process included).
TEST_F (MachineLockTest, AnotherUsersLockFileIsUsedOnlyWhenShared)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a file to another user";

    const auto lockFile = folder.getChildFile ("TestLock");
    ASSERT_TRUE (lockFile.create());
    ASSERT_EQ (::chown (lockFile.getFullPathName().toRawUTF8(), 65534, 65534), 0);

    for (const auto& [mode, usable] : { std::pair<mode_t, bool> { 0666, true }, { 0644, false }, { 0600, false } })
    {
        SCOPED_TRACE (testing::Message() << std::oct << mode);
        ASSERT_EQ (::chmod (lockFile.getFullPathName().toRawUTF8(), mode), 0);
        MachineLock lock ("TestLock", folder);
        EXPECT_EQ (lock.enter (0), usable);
        if (usable)
            lock.exit();
    }
}

// Record locks belong to the process: with one descriptor per instance, the first instance
// to close its own released the other's hold. Here instance B of one host process registers
// and unregisters (entering and leaving the lock) while instance A holds it: A's hold stays.
TEST_F (MachineLockTest, InstancesInOneProcessKeepEachOthersHold)
{
    SharedData::Environment e;
    e.file = folder.getChildFile (sharedDataFileName());
    e.lockName = "TestSharedDataLock";
    e.lockFolder = folder;
    const auto lockFile = folder.getChildFile (e.lockName);

    SharedData a (e);
    ASSERT_TRUE (a.lock.enter());
    {
        SharedData b (e);
        EXPECT_EQ (b.registeredSlot(), 2);
        EXPECT_TRUE (heldForOtherProcesses (lockFile));
    }
    EXPECT_TRUE (heldForOtherProcesses (lockFile));

    a.lock.exit();
    EXPECT_FALSE (heldForOtherProcesses (lockFile));
}

// Threads of one process exclude each other as processes do; one thread may enter again
// through any object of the same name.
TEST_F (MachineLockTest, ThreadsExcludeEachOtherAndOneThreadMayReenter)
{
    MachineLock first ("TestLock", folder), second ("TestLock", folder);
    ASSERT_TRUE (first.enter());
    ASSERT_TRUE (second.enter (0)); // the same thread
    second.exit();

    std::atomic<bool> gotIt { false };
    std::thread other ([&] {
        EXPECT_FALSE (second.enter (0));
        EXPECT_FALSE (second.enter (100));
        gotIt = second.enter (5000);
        if (gotIt)
            second.exit();
    });

    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    EXPECT_FALSE (gotIt.load());
    EXPECT_TRUE (heldForOtherProcesses (first.getLockFile()));
    first.exit();
    other.join();
    EXPECT_TRUE (gotIt.load());
    EXPECT_FALSE (heldForOtherProcesses (first.getLockFile()));
}

// Whoever holds the lock (here another process, with no more than read access to the file)
// costs each wait its limit and no more; the lock is not taken elsewhere meanwhile.
TEST_F (MachineLockTest, ALockHeldForeverCostsEachWaitItsLimit)
{
    const auto lockFile = folder.getChildFile ("TestLock");
    const auto privateFolder = folder.getChildFile ("private");
    MachineLock lock ("TestLock", folder, privateFolder);
    ASSERT_TRUE (lock.enter (0));
    lock.exit();

    HeldLock holder (lockFile);
    ASSERT_TRUE (holder.isHolding());

    EXPECT_LE (timeOf ([&] { EXPECT_FALSE (lock.enter (0)); }), slackMs);
    const auto waited = timeOf ([&] { EXPECT_FALSE (lock.enter()); });
    EXPECT_GE (waited, MachineLock::waitLimitMs - 1.0);
    EXPECT_LE (waited, MachineLock::waitLimitMs + slackMs);
    EXPECT_LE (timeOf ([&] { EXPECT_FALSE (MachineLock::ScopedLockType (lock).isLocked()); }),
               MachineLock::waitLimitMs + slackMs);

    // A held lock is no reason to take our own instead.
    EXPECT_FALSE (privateFolder.exists());

    holder.release();
    EXPECT_TRUE (lock.enter());
    lock.exit();
}

// When the shared lock file is refused or cannot be made, the lock is one of this user's own
// in a private folder: still a lock between our processes, made private, and the shared name
// left as it was.
TEST_F (MachineLockTest, FallsBackToALockOfOurOwnWhenTheSharedFileCannotBeUsed)
{
    const auto privateFolder = folder.getChildFile ("private");
    ASSERT_TRUE (privateFolder.createDirectory());
    const auto privateFile = privateFolder.getChildFile ("TestLock");
    const auto shared = folder.getChildFile ("shared");
    const auto sharedFile = shared.getChildFile ("TestLock");

    const std::vector<std::pair<const char*, std::function<void()>>> rows {
        { "symbolic link", [&] { ASSERT_TRUE (shared.createDirectory()); ASSERT_EQ (::symlink ("elsewhere", sharedFile.getFullPathName().toRawUTF8()), 0); } },
        { "folder", [&] { ASSERT_TRUE (sharedFile.createDirectory()); } },
        { "no shared folder", [] {} },
    };

    for (const auto& [what, make] : rows)
    {
        SCOPED_TRACE (what);
        make();
        const auto before = lstatOf (sharedFile);
        {
            MachineLock lock ("TestLock", shared, privateFolder);
            ASSERT_TRUE (lock.enter (0));
            EXPECT_TRUE (heldForOtherProcesses (privateFile));
            lock.exit();
            EXPECT_FALSE (heldForOtherProcesses (privateFile));
        }
        const auto info = lstatOf (privateFile);
        EXPECT_TRUE (S_ISREG (info.st_mode));
        EXPECT_EQ (info.st_mode & 07777, 0600u);
        EXPECT_EQ (info.st_uid, ::geteuid());
        EXPECT_EQ (lstatOf (sharedFile).st_mode, before.st_mode);

        shared.deleteRecursively (false);
        privateFile.deleteFile();
    }

    // A usable shared file is the lock, and our own is not made.
    MachineLock lock ("TestLock", folder, privateFolder);
    ASSERT_TRUE (lock.enter (0));
    EXPECT_TRUE (heldForOtherProcesses (folder.getChildFile ("TestLock")));
    lock.exit();
    EXPECT_FALSE (privateFile.exists());
}

// The registry, the settings and the preset library under a lock someone holds for good: each
// construction ends within its few waits, the registry counts this instance out (and allows
// update checks), the settings and presets are read all the same, a settings save stays
// pending and a preset save goes ahead.
TEST_F (MachineLockTest, ConstructionEndsQuicklyWhenTheLockIsHeldForever)
{
    TestHome::Scoped home;
    PresetTestSupport::writePresetFile (home.presetsFolder(), "Lead.preset", "{\"delay1\": 12}");
    const auto settingsFile = folder.getChildFile ("Morvalent.cfg");
    ASSERT_TRUE (settingsFile.replaceWithText ("{ \"Scale\": \"1.5\" }"));

    SharedData::Environment e;
    e.file = folder.getChildFile (sharedDataFileName());
    e.lockName = "TestSharedDataLock";
    e.lockFolder = folder;
    e.lockFallbackFolder = folder.getChildFile ("private");
    ASSERT_TRUE (e.file.replaceWithData (juce::MemoryBlock (SharedData::fileSize, true).getData(), SharedData::fileSize));
    ASSERT_TRUE (MachineLock (e.lockName, folder).enter (0)); // makes the lock file
    HeldLock holder (folder.getChildFile (e.lockName));
    ASSERT_TRUE (holder.isHolding());

    PresetsLibrary library; // outlives the processor whose parameters it listens to
    std::unique_ptr<SharedData> registry;
    std::unique_ptr<Utils::SettingsFile> settings;
    auto processor = std::make_unique<MultiPitchShifterAudioProcessor>(); // with its own, free lock

    const auto registryMs = timeOf ([&] { registry = std::make_unique<SharedData> (e); });
    auto o = Utils::SettingsFile::Options();
    o.millisecondsBeforeSaving = -1;
    o.processLock = &registry->lock;
    const auto settingsMs = timeOf ([&] { settings = std::make_unique<Utils::SettingsFile> (settingsFile, o); });
    const auto presetsMs = timeOf ([&] { library.attachToState (*processor->getValueTreeState(), &registry->lock); });
    const auto totalMs = registryMs + settingsMs + presetsMs;
    std::cout << "[ measured ] under a held lock: registry " << registryMs << " ms, settings " << settingsMs
              << " ms, presets " << presetsMs << " ms, together " << totalMs << " ms" << std::endl;

    EXPECT_LE (registryMs, 2 * MachineLock::waitLimitMs + slackMs);
    EXPECT_LE (settingsMs, MachineLock::waitLimitMs + slackMs);
    EXPECT_LE (presetsMs, MachineLock::waitLimitMs + slackMs);
    EXPECT_LT (totalMs, 500.0);

    EXPECT_TRUE (registry->isMapped());
    EXPECT_EQ (registry->registeredSlot(), 0);
    EXPECT_TRUE (registry->mayCheckNow());

    EXPECT_EQ (settings->getValue ("Scale"), "1.5");
    settings->setValue ("Scale", "2");
    EXPECT_FALSE (settings->save());
    EXPECT_TRUE (settings->needsToBeSaved());

    ASSERT_EQ (library.getUserPresets().size(), 1u);
    library.addUserPreset ("Pad", processor->getValueTreeState()->copyState());
    EXPECT_TRUE (home.presetsFolder().getChildFile ("Pad.preset").existsAsFile());

    // Going away waits its limits too; the last settings save is written all the same.
    EXPECT_LE (timeOf ([&] { settings.reset(); registry.reset(); }), 3 * MachineLock::waitLimitMs + slackMs);
    EXPECT_EQ (settingsFile.loadFileAsString(), "{\r\n  \"Scale\": \"2\"\r\n}");
    EXPECT_TRUE (e.file.existsAsFile());
    processor.reset();
}
