#include "storage/MachineLock.h"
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
