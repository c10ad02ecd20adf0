/*
 * Tests the registry that processes share through one fixed-layout file: a 16-byte header (live
 * count, primary slot, last check time) followed by numSlots 16-byte slots, with every change
 * guarded by a machine-wide lock. readRegistry and writeRegistry decode and plant the raw file, so
 * a test can inspect or forge any state around a SharedData instance. ChildInstance forks a
 * process that owns its own SharedData and answers commands over two pipes, so registration,
 * purging of dead processes and the six-hour throttle can be exercised across real processes. Each
 * test gets a fresh temporary folder and its own lock name from the fixture, and checks that the
 * file is gone once the last registered instance ends.
 */
#include "HeldLock.h"
#include "storage/SettingsFile.h"
#include "storage/SharedData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// Spans in milliseconds; the tests probe the one-day purge age and the six-hour throttle exactly
// at their boundaries and one millisecond past them.
constexpr juce::int64 hourMs = 3600000;
constexpr juce::int64 dayMs = 24 * hourMs;
constexpr juce::int64 sixHoursMs = 6 * hourMs;

// One decoded slot; the tests treat pid 0 as a free slot and any other pid as occupied.
struct SlotView
{
    juce::int64 registeredAtMs = 0;
    int pid = 0;
};

// Slots are indexed 1..numSlots and index 0 stays unused, so an index matches the number
// registeredSlot() reports. A missing or unreadable file leaves exists false and every field 0.
struct RegistryView
{
    bool exists = false;
    juce::int64 size = 0;
    int liveCount = 0, primarySlot = 0;
    juce::int64 lastCheckTimeMs = 0;
    SlotView slots[SharedData::numSlots + 1];
};

// Decodes the file little-endian, reading each part only if the file is long enough for it. For a
// 100-byte file the header and slots 1..5 are read (5 x 16 + 16 = 96 bytes), while slot 6 would
// need 112 bytes and stays zero.
RegistryView readRegistry (const juce::File& file)
{
    RegistryView view;
    juce::MemoryBlock data;
    if (! file.existsAsFile() || ! file.loadFileAsData (data))
        return view;

    view.exists = true;
    view.size = (juce::int64) data.getSize();
    auto* bytes = static_cast<const char*> (data.getData());
    if (data.getSize() >= 16)
    {
        view.liveCount = (int) juce::ByteOrder::littleEndianInt (bytes);
        view.primarySlot = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
        view.lastCheckTimeMs = (juce::int64) juce::ByteOrder::littleEndianInt64 (bytes + 8);
    }
    // Slot k starts at byte 16 x k, just after the header for k = 1, and is read only if all 16 of
    // its bytes are present.
    for (int k = 1; k <= SharedData::numSlots && data.getSize() >= (size_t) (16 * k + 16); ++k)
    {
        view.slots[k].registeredAtMs = (juce::int64) juce::ByteOrder::littleEndianInt64 (bytes + 16 * k);
        // The pid sits 8 bytes into its slot; the last 4 bytes of each slot are not read.
        view.slots[k].pid = (int) juce::ByteOrder::littleEndianInt (bytes + 16 * k + 8);
    }
    return view;
}

// Writes the full layout (16 + 32 x 16 = 528 bytes when numSlots is 32) in the order readRegistry
// decodes, replacing whatever file or link held the name.
void writeRegistry (const juce::File& file, const RegistryView& view)
{
    juce::MemoryOutputStream out;
    out.writeInt (view.liveCount);
    out.writeInt (view.primarySlot);
    out.writeInt64 (view.lastCheckTimeMs);
    for (int k = 1; k <= SharedData::numSlots; ++k)
    {
        out.writeInt64 (view.slots[k].registeredAtMs);
        out.writeInt (view.slots[k].pid);
        // Zero padding keeps each slot 16 bytes wide, so the offsets match readRegistry.
        out.writeInt (0);
    }
    // A fatal assertion inside a helper returns only from the helper; the calling test carries on,
    // with the failure recorded.
    ASSERT_TRUE (file.replaceWithData (out.getData(), out.getDataSize()));
}

// Loops because a pipe may return fewer bytes than asked. An end of stream (0) or an error (-1)
// gives false, so a child that has ended yields false rather than a partial value.
bool readAll (int fd, void* data, size_t size)
{
    auto* p = static_cast<char*> (data);
    while (size > 0)
    {
        const auto n = ::read (fd, p, size);
        if (n <= 0)
            return false;
        p += n;
        size -= (size_t) n;
    }
    return true;
}

// A single write, with any short write counted as a failure; the messages here are a few bytes
// long.
bool writeAll (int fd, const void* data, size_t size)
{
    return ::write (fd, data, size) == (ssize_t) size;
}

// An instance of the registry in a process of its own, driven through two pipes.
class ChildInstance
{
public:
    // If a pipe cannot be made, the object is left with pid -1 and slot -1.
    explicit ChildInstance (const SharedData::Environment& environment)
    {
        int toChild[2], fromChild[2];
        if (::pipe (toChild) != 0 || ::pipe (fromChild) != 0)
            return;

        // The child runs run(), which never returns, so only the parent reaches the code after
        // this block.
        pid = ::fork();
        if (pid == 0)
        {
            ::close (toChild[1]);
            ::close (fromChild[0]);
            run (environment, toChild[0], fromChild[1]);
        }

        ::close (toChild[0]);
        ::close (fromChild[1]);
        commands = toChild[1];
        replies = fromChild[0];
        // Blocks until the child has built its SharedData and sent its slot number. A second
        // ChildInstance is therefore created only after the first is fully registered, which is
        // what makes slot 1 then slot 2 predictable. If the child dies first, the slot stays -1.
        int slotNumber = -1;
        if (readAll (replies, &slotNumber, sizeof (slotNumber)))
            registeredSlot = slotNumber;
    }

    // After killHard or finish, pid is -1, so no quit command is sent to a process that is already
    // gone.
    ~ChildInstance()
    {
        if (pid > 0)
            finish();
        ::close (commands);
        ::close (replies);
    }

    int slot() const noexcept { return registeredSlot; }
    int processId() const noexcept { return pid; }

    // Protocol: the byte 'c' and then the 8-byte time; the child sets its clock to that time, asks
    // its own SharedData, and replies with the int 1 or 0.
    bool mayCheckNow (juce::int64 atTime)
    {
        const char command = 'c';
        int answer = -1;
        EXPECT_TRUE (writeAll (commands, &command, 1) && writeAll (commands, &atTime, sizeof (atTime)));
        EXPECT_TRUE (readAll (replies, &answer, sizeof (answer)));
        return answer == 1;
    }

    // Destroys the child's registry (unregistering) and waits for the process to end.
    void finish()
    {
        // Any byte other than 'c' ends the child's loop. The reply comes only after the child's
        // SharedData has been destroyed, so unregistering is finished before this returns.
        const char command = 'q';
        int done = 0;
        writeAll (commands, &command, 1);
        readAll (replies, &done, sizeof (done));
        reap();
    }

    // Ends the process without unregistering, as a crashed host would.
    void killHard()
    {
        ::kill (pid, SIGKILL);
        reap();
    }

private:
    // The environment is taken by value so the child can give it a clock of its own.
    [[noreturn]] static void run (SharedData::Environment environment, int in, int out)
    {
        std::atomic<juce::int64> clock { 0 };
        // While the clock is 0, real time is used, so the registration timestamp is the current
        // time. From the first 'c' command on, the clock holds the time the parent sent.
        environment.now = [&clock] { return clock.load() != 0 ? clock.load() : juce::Time::currentTimeMillis(); };
        {
            SharedData data (environment);
            const int slotNumber = data.registeredSlot();
            writeAll (out, &slotNumber, sizeof (slotNumber));

            // The loop ends on end of stream or on any command other than 'c'. Leaving the inner
            // scope then destroys the SharedData and unregisters the child.
            for (char command = 0; readAll (in, &command, 1) && command == 'c';)
            {
                juce::int64 time = 0;
                readAll (in, &time, sizeof (time));
                clock = time;
                const int answer = data.mayCheckNow() ? 1 : 0;
                writeAll (out, &answer, sizeof (answer));
            }
        }
        const int done = 1;
        writeAll (out, &done, sizeof (done));
        ::_exit (0);
    }

    // Blocks until the child has ended. Setting pid to -1 marks it as gone for the destructor.
    void reap()
    {
        int status = 0;
        ::waitpid (pid, &status, 0);
        pid = -1;
    }

    pid_t pid = -1;
    int commands = -1, replies = -1;
    int registeredSlot = -1;
};

class SharedDataTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A new, not yet existing child of the temporary folder, so no earlier run's registry or
        // lock files can leak into this test.
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("registry", "");
        ASSERT_TRUE (folder.createDirectory());
        // The process id plus a per-test counter make each test's lock name distinct within one
        // run, and distinct from other test processes running at the same time.
        static int counter = 0;
        lockName = "MorvalentTest" + juce::String (::getpid()) + "_" + juce::String (++counter) + "SharedDataLock";
    }

    void TearDown() override
    {
        folder.deleteRecursively (false);
    }

    // With fixedTime 0, e.now is left as Environment supplies it; any other value pins the clock
    // to that time.
    SharedData::Environment environment (juce::int64 fixedTime = 0) const
    {
        SharedData::Environment e;
        e.file = registryFile();
        e.lockName = lockName;
        e.lockFolder = folder;
        if (fixedTime != 0)
            e.now = [fixedTime] { return fixedTime; };
        return e;
    }

    juce::File registryFile() const { return folder.getChildFile (sharedDataFileName()); }

    juce::File folder;
    juce::String lockName;
};

TEST_F (SharedDataTest, StandardEnvironmentUsesTheTemporaryFolderAndTheProductLock)
{
    const auto e = SharedData::Environment::standard();
    EXPECT_EQ (e.file, juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("MorvalentShared.dat"));
    EXPECT_EQ (e.lockName, "MorvalentSharedDataLock");
    // The lock folder is /var/tmp when that directory exists, and /tmp otherwise.
    EXPECT_EQ (e.lockFolder, juce::File (juce::File ("/var/tmp").isDirectory() ? "/var/tmp" : "/tmp"));
    EXPECT_EQ (e.lockFallbackFolder, MachineLock::privateFolder());
    EXPECT_NEAR ((double) e.now(), (double) juce::Time::currentTimeMillis(), 5000.0);
}

TEST_F (SharedDataTest, FirstInstanceCreatesTheFileAndTheLastDeletesIt)
{
    const juce::int64 t = 1700000000000;
    {
        SharedData data (environment (t));
        EXPECT_EQ (data.registeredSlot(), 1);

        const auto view = readRegistry (registryFile());
        // 528 = 16-byte header + 32 slots x 16 bytes.
        EXPECT_EQ (view.size, 528);
        EXPECT_EQ (view.liveCount, 1);
        EXPECT_EQ (view.primarySlot, 1);
        // 0 means no check has been recorded yet, which is why the first mayCheckNow is allowed.
        EXPECT_EQ (view.lastCheckTimeMs, 0);
        EXPECT_EQ (view.slots[1].pid, ::getpid());
        EXPECT_EQ (view.slots[1].registeredAtMs, t);
        for (int k = 2; k <= SharedData::numSlots; ++k)
            EXPECT_EQ (view.slots[k].pid, 0) << k;
    }
    EXPECT_FALSE (registryFile().exists());
}

TEST_F (SharedDataTest, InstancesInSeparateProcessesShareSlotsAndPrimary)
{
    // The constructor waits for each child's reply, so the first child is registered before the
    // second is forked.
    auto first = std::make_unique<ChildInstance> (environment());
    auto second = std::make_unique<ChildInstance> (environment());
    EXPECT_EQ (first->slot(), 1);
    EXPECT_EQ (second->slot(), 2);
    auto view = readRegistry (registryFile());
    EXPECT_EQ (view.liveCount, 2);
    EXPECT_EQ (view.primarySlot, 1);
    EXPECT_EQ (view.slots[1].pid, first->processId());
    EXPECT_EQ (view.slots[2].pid, second->processId());

    // The primary slot is not handed over; the next registration takes it.
    first.reset();
    view = readRegistry (registryFile());
    EXPECT_EQ (view.liveCount, 1);
    EXPECT_EQ (view.primarySlot, 0);
    EXPECT_EQ (view.slots[1].pid, 0);

    auto third = std::make_unique<ChildInstance> (environment());
    // Registration takes the lowest free slot, here the one the first child freed, and the primary
    // role goes with it.
    EXPECT_EQ (third->slot(), 1);
    view = readRegistry (registryFile());
    EXPECT_EQ (view.liveCount, 2);
    EXPECT_EQ (view.primarySlot, 1);

    second.reset();
    EXPECT_TRUE (registryFile().exists());
    third.reset();
    EXPECT_FALSE (registryFile().exists());
}

TEST_F (SharedDataTest, KilledProcessIsPurgedByTheNextInstance)
{
    ChildInstance crashed (environment());
    ASSERT_EQ (crashed.slot(), 1);
    // SIGKILL skips the child's destructor, so its slot and the live count stay in the file.
    crashed.killHard();
    EXPECT_EQ (readRegistry (registryFile()).liveCount, 1);

    SharedData data (environment());
    // The new instance purges the dead pid before it registers, so it gets slot 1 and the count
    // stays at 1 rather than reaching 2.
    EXPECT_EQ (data.registeredSlot(), 1);
    const auto view = readRegistry (registryFile());
    EXPECT_EQ (view.liveCount, 1);
    EXPECT_EQ (view.primarySlot, 1);
    EXPECT_EQ (view.slots[1].pid, ::getpid());
}

TEST_F (SharedDataTest, StopsAtThirtyTwoInstances)
{
    std::vector<std::unique_ptr<ChildInstance>> children;
    for (int i = 0; i < SharedData::numSlots; ++i)
        children.push_back (std::make_unique<ChildInstance> (environment()));
    for (int i = 0; i < SharedData::numSlots; ++i)
        EXPECT_EQ (children[(size_t) i]->slot(), i + 1);

    {
        SharedData extra (environment());
        // The 33rd instance gets 0, changing the count neither when it is made nor when it is
        // destroyed.
        EXPECT_EQ (extra.registeredSlot(), 0);
        EXPECT_EQ (readRegistry (registryFile()).liveCount, 32);
    }
    EXPECT_EQ (readRegistry (registryFile()).liveCount, 32);

    children.clear();
    EXPECT_FALSE (registryFile().exists());
}

TEST_F (SharedDataTest, PurgeClearsStaleFutureAndGarbageEntriesAndRebuildsTheCount)
{
    const juce::int64 t = 1700000000000;
    const int me = ::getpid();

    struct Row
    {
        juce::int64 registeredAtMs;
        int pid;
        bool kept;
    };
    const Row rows[] = {
        { t - dayMs, me, true },      // exactly 24 h: still fresh
        { t - dayMs - 1, me, false }, // older than 24 h, though the process lives
        { t + 1, me, false },         // registered in the future: the clock was set back
        { t - 1000, -1, false },      // not a process id
        { t - 1000, 0x7ffffff0, false }, // no such process
        { t - 1000, me, true },
    };

    RegistryView view;
    // Deliberately wrong values: the purge must rebuild the count from the surviving slots (rows 0
    // and 5 plus the new instance, so 3).
    view.liveCount = 17;
    view.primarySlot = 2;
    for (int i = 0; i < (int) std::size (rows); ++i)
        view.slots[i + 1] = { rows[i].registeredAtMs, rows[i].pid };
    writeRegistry (registryFile(), view);

    SharedData data (environment (t));
    view = readRegistry (registryFile());
    // Row 1 lies one millisecond past the day limit, so slot 2 is the lowest slot the purge
    // empties.
    ASSERT_EQ (data.registeredSlot(), 2); // the first slot the purge freed
    EXPECT_EQ (view.slots[2].registeredAtMs, t);
    for (int i = 0; i < (int) std::size (rows); ++i)
    {
        // The slot the new instance reused holds its own pid, not the row's.
        if (i + 1 != data.registeredSlot())
        {
            EXPECT_EQ (view.slots[i + 1].pid != 0, rows[i].kept) << "row " << i;
        }
    }

    EXPECT_EQ (view.liveCount, 3);
    EXPECT_EQ (view.primarySlot, 2); // the stale primary was cleared, then taken by the new one
}

// The stored time changes only when a check is allowed. Trace: at t + 6 h + 1 it becomes that
// time; at t - 1000 the stored time lies in the future, so the check is allowed and t - 1000 is
// stored; back at t only 1000 ms have passed, so it is refused.
TEST_F (SharedDataTest, ThrottleAllowsOneCheckPerSixHours)
{
    const juce::int64 t = 1700000000000;
    juce::int64 clock = t;
    auto e = environment();
    e.now = [&clock] { return clock; };
    SharedData data (e);

    const struct
    {
        juce::int64 at;
        bool allowed;
    } steps[] = {
        { t, true },                       // never checked
        { t + 1, false },
        { t + sixHoursMs, false },         // exactly 6 h later
        { t + sixHoursMs + 1, true },
        { t + sixHoursMs + 2, false },
        { t - 1000, true },                // stored time in the future
        { t, false },
    };
    for (const auto& step : steps)
    {
        clock = step.at;
        EXPECT_EQ (data.mayCheckNow(), step.allowed) << (step.at - t);
    }
    EXPECT_EQ (readRegistry (registryFile()).lastCheckTimeMs, t - 1000);
}

TEST_F (SharedDataTest, ThrottleIsSharedAcrossProcesses)
{
    const juce::int64 t = 1700000000000;
    ChildInstance a (environment()), b (environment());
    // a's allowed check stores t in the shared header. b's checks are then measured from a's time,
    // and b's later allowed check in turn blocks a.
    EXPECT_TRUE (a.mayCheckNow (t));
    EXPECT_FALSE (b.mayCheckNow (t + sixHoursMs));
    EXPECT_TRUE (b.mayCheckNow (t + sixHoursMs + 1));
    EXPECT_FALSE (a.mayCheckNow (t + sixHoursMs + 2));
}

// Files that switch the registry off: nobody registers, every check is allowed, and the file
// (or what a link points to) is left exactly as it was.
TEST_F (SharedDataTest, UnusableFilesSwitchTheRegistryOff)
{
    const auto file = registryFile();
    const auto outside = folder.getChildFile ("victim.txt");
    const juce::String victimText ("do not touch");

    struct Row
    {
        const char* name;
        std::function<void()> make;
    };
    const std::vector<Row> rows {
        { "empty file", [&] { file.create(); } },
        { "shorter than the header", [&] { file.replaceWithText ("0123456789"); } },
        { "symbolic link to another file",
          [&] { outside.replaceWithText (victimText); outside.createSymbolicLink (file, true); } },
        { "dangling symbolic link", [&] { outside.createSymbolicLink (file, true); } },
        { "named pipe", [&] { ::mkfifo (file.getFullPathName().toRawUTF8(), 0644); } },
        { "folder", [&] { file.createDirectory(); } },
        { "second name of another file",
          [&] {
              // A full-size 528-byte file, so only its second name (a hard link) can be the reason
              // it is refused.
              outside.replaceWithData (juce::MemoryBlock (528, true).getData(), 528);
              ::link (outside.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8());
          } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        row.make();
        // lstat looks at the link itself, not its target, so a replaced or followed link would
        // show in the mode or size.
        struct stat before {};
        ::lstat (file.getFullPathName().toRawUTF8(), &before);
        const auto outsideBefore = outside.existsAsFile() ? outside.loadFileAsString() : juce::String ("<none>");
        {
            SharedData data (environment());
            EXPECT_FALSE (data.isMapped());
            EXPECT_EQ (data.registeredSlot(), 0);
            // Both calls return true, so a switched-off registry records no check time.
            EXPECT_TRUE (data.mayCheckNow());
            EXPECT_TRUE (data.mayCheckNow());
        }
        struct stat after {};
        EXPECT_EQ (::lstat (file.getFullPathName().toRawUTF8(), &after), 0);
        EXPECT_EQ (after.st_mode, before.st_mode);
        EXPECT_EQ (after.st_size, before.st_size);
        EXPECT_EQ (outside.existsAsFile() ? outside.loadFileAsString() : juce::String ("<none>"), outsideBefore);

        // The next row creates the same name again, so the file and the outside file are removed
        // after each row.
        if (file.isDirectory())
            file.deleteRecursively();
        else
            file.deleteFile();
        outside.deleteFile();
    }
}

TEST_F (SharedDataTest, AnotherUsersFileSwitchesTheRegistryOff)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs to hand a file to another user";

    // A valid, fully sized file that anyone may read and write; only its owner, uid and gid 65534,
    // makes it unusable.
    writeRegistry (registryFile(), RegistryView {});
    ASSERT_EQ (::chown (registryFile().getFullPathName().toRawUTF8(), 65534, 65534), 0);
    ASSERT_EQ (::chmod (registryFile().getFullPathName().toRawUTF8(), 0666), 0);
    {
        SharedData data (environment());
        EXPECT_FALSE (data.isMapped());
        EXPECT_TRUE (data.mayCheckNow());
    }
    const auto view = readRegistry (registryFile());
    EXPECT_EQ (view.size, 528);
    // Slot 1 is still empty, so nothing was registered into the other user's file.
    EXPECT_EQ (view.slots[1].pid, 0);
}

// Another user's lock file that is not open to all (made with an ordinary umask, or by an older
// build) is refused, and changes nothing for us: the registry and the settings work through a
// lock of our own, which still keeps our other processes out, and the file stays as it was.
TEST_F (SharedDataTest, AnotherUsersLockFileChangesNothingForUs)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the lock file to another user (nobody); CI runs as root";

    // The lock file at the name the lock folder would use, given to another user so it is refused
    // and the fallback folder is used instead.
    const auto lockFile = folder.getChildFile (lockName);
    ASSERT_TRUE (lockFile.create());
    ASSERT_EQ (::chown (lockFile.getFullPathName().toRawUTF8(), 65534, 65534), 0);
    ASSERT_EQ (::chmod (lockFile.getFullPathName().toRawUTF8(), 0644), 0);
    auto e = environment();
    e.lockFallbackFolder = folder.getChildFile ("private");
    ASSERT_TRUE (e.lockFallbackFolder.createDirectory());

    const auto settingsFile = folder.getChildFile ("Morvalent.cfg");
    ASSERT_TRUE (settingsFile.replaceWithText ("{ \"Scale\": \"1.5\" }"));
    Utils::SettingsFile::Options o;
    o.millisecondsBeforeSaving = -1;

    {
        SharedData data (e);
        EXPECT_EQ (data.registeredSlot(), 1);
        EXPECT_TRUE (data.mayCheckNow());
        EXPECT_FALSE (data.mayCheckNow());

        // The settings file shares the registry's lock, here the fallback one.
        o.processLock = &data.lock;
        Utils::SettingsFile settings (settingsFile, o);
        EXPECT_EQ (settings.getValue ("Scale"), "1.5");
        settings.setValue ("Scale", "2");
        EXPECT_TRUE (settings.save());
        EXPECT_EQ (settingsFile.loadFileAsString(), "{\r\n  \"Scale\": \"2\"\r\n}");

        // Our processes exclude each other through our own lock: while another one holds it,
        // an instance here waits its limit and counts itself out; another process registers.
        {
            // Holds the fallback lock from outside, as another of our processes would.
            HeldLock other (e.lockFallbackFolder.getChildFile (lockName));
            ASSERT_TRUE (other.isHolding());
            SharedData second (e);
            EXPECT_EQ (second.registeredSlot(), 0);
        }
        // The temporary child registers once the lock is free again, taking slot 2, and is
        // destroyed at the end of this statement, unregistering.
        EXPECT_EQ (ChildInstance (e).slot(), 2);
    }
    EXPECT_FALSE (registryFile().exists());

    struct stat info {};
    ASSERT_EQ (::lstat (lockFile.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_uid, 65534u);
    // The refused lock file keeps its owner, mode and empty contents.
    EXPECT_EQ (info.st_mode & 07777, 0644u);
    EXPECT_EQ (info.st_size, 0);
}

// A file with the header but not all slots (another program's leftovers): no registration, but
// the throttle and the final deletion still use the header.
TEST_F (SharedDataTest, FileWithOnlyTheHeaderKeepsTheThrottle)
{
    const juce::int64 t = 1700000000000;
    // 100 zero bytes: enough for the header (a count of 0 and no check yet), but not for all 32
    // slots.
    ASSERT_TRUE (registryFile().replaceWithData (juce::MemoryBlock (100, true).getData(), 100));
    {
        SharedData data (environment (t));
        EXPECT_TRUE (data.isMapped());
        EXPECT_EQ (data.registeredSlot(), 0);
        EXPECT_TRUE (data.mayCheckNow());
        EXPECT_FALSE (data.mayCheckNow());
        EXPECT_EQ (readRegistry (registryFile()).lastCheckTimeMs, t);
        // The file is not extended to the full layout.
        EXPECT_EQ (readRegistry (registryFile()).size, 100);
    }
    EXPECT_FALSE (registryFile().exists());
}

TEST_F (SharedDataTest, LockNotObtainedSkipsEveryGuardedStep)
{
    auto refused = environment();
    // Every attempt to take the lock fails, so each step that needs the lock is skipped.
    refused.enterLock = [] (MachineLock&) { return false; };

    {
        SharedData data (refused); // no file yet: it is not created
        EXPECT_FALSE (data.isMapped());
        EXPECT_TRUE (data.mayCheckNow());
    }
    EXPECT_FALSE (registryFile().exists());

    RegistryView view;
    view.liveCount = 1;
    view.primarySlot = 1;
    view.lastCheckTimeMs = juce::Time::currentTimeMillis();
    // This pid is expected to match no process, as in the purge test.
    view.slots[1] = { juce::Time::currentTimeMillis(), 0x7ffffff0 }; // dead, but nobody may purge it
    writeRegistry (registryFile(), view);
    {
        SharedData data (refused);
        EXPECT_TRUE (data.isMapped());
        EXPECT_EQ (data.registeredSlot(), 0);
        EXPECT_TRUE (data.mayCheckNow()); // a recent check, but the lock decides
    }
    const auto after = readRegistry (registryFile());
    EXPECT_EQ (after.slots[1].pid, 0x7ffffff0);
    EXPECT_EQ (after.liveCount, 1);
    // The allowed check was not written back, and the dead slot was neither purged nor counted
    // out.
    EXPECT_EQ (after.lastCheckTimeMs, view.lastCheckTimeMs);
}

TEST_F (SharedDataTest, LeavesAFileMadeAfterItsOwnWasRemoved)
{
    auto old = std::make_unique<SharedData> (environment());
    ASSERT_EQ (old->registeredSlot(), 1);

    // Meanwhile another instance purged ours as stale and removed the file when it ended, and a
    // newer instance made a new one under the same name.
    ASSERT_TRUE (registryFile().deleteFile());
    // The newer instance finds no file and creates a new one at the same path, taking slot 1.
    auto newer = std::make_unique<SharedData> (environment());
    ASSERT_EQ (newer->registeredSlot(), 1);

    old.reset(); // sees liveCount 0 in its own, removed file
    const auto view = readRegistry (registryFile());
    // The old instance did not delete the new file, and the newer instance's registration is
    // untouched.
    EXPECT_EQ (view.liveCount, 1);
    EXPECT_EQ (view.slots[1].pid, ::getpid());

    newer.reset();
    EXPECT_FALSE (registryFile().exists());
}
} // namespace
