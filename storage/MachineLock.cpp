#include "MachineLock.h"

#include "Folders.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// The one holder per lock file in this process.
struct MachineLock::Holder
{
    std::mutex mutex;
    std::condition_variable released;
    bool busy = false;            // a thread holds the lock, or is taking the file's lock
    std::thread::id owner;        // that thread
    int depth = 0;                // its holds, through any object
    int fd = -1;                  // the locked file while depth > 0
};

namespace
{
std::shared_ptr<MachineLock::Holder> holderFor (const juce::File& file)
{
    static std::mutex registryMutex;
    static std::map<juce::String, std::weak_ptr<MachineLock::Holder>> holders;

    const std::lock_guard<std::mutex> l (registryMutex);
    auto& slot = holders[file.getFullPathName()];
    auto holder = slot.lock();
    if (holder == nullptr)
    {
        holder = std::make_shared<MachineLock::Holder>();
        slot = holder;
    }
    return holder;
}

// A shared lock file is ours or open to every user; a private one must be ours.
bool isUsableLockFile (const struct stat& info, bool shared)
{
    return S_ISREG (info.st_mode) && info.st_nlink == 1
           && (info.st_uid == ::geteuid() || (shared && (info.st_mode & S_IWOTH) != 0));
}

// Opens the lock file read-write (a write lock needs it), creating it when nothing has its name.
// A shared one is made open to every user, a private one to nobody else.
int openLockFile (const juce::File& file, bool shared)
{
    const auto path = file.getFullPathName();
    const mode_t mode = shared ? 0666 : 0600;

    for (int attempt = 0; attempt < 3; ++attempt)
    {
        // O_NOFOLLOW: a symbolic link is refused (ELOOP), never followed; O_NONBLOCK: a pipe
        // planted under the name does not block us (it is refused below).
        int fd = ::open (path.toRawUTF8(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);

        if (fd < 0 && errno == ENOENT)
        {
            // O_EXCL creates nothing through a link, a dangling one included.
            fd = ::open (path.toRawUTF8(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
            if (fd < 0 && errno == EEXIST)
                continue; // made by someone else meanwhile: open that one
        }

        if (fd < 0)
            return -1;

        struct stat info {};
        if (::fstat (fd, &info) != 0 || ! isUsableLockFile (info, shared))
        {
            ::close (fd);
            return -1;
        }

        // One of ours made private by an older build (or a umask): open it to the other users.
        // A private one stays private: whoever can open it can hold it.
        if (shared && info.st_uid == ::geteuid() && (info.st_mode & 0666) != 0666)
            (void) ::fchmod (fd, (info.st_mode & 07777) | 0666);
        else if (! shared && (info.st_mode & 0777) != 0600)
            (void) ::fchmod (fd, 0600);
        return fd;
    }

    return -1;
}

enum class Outcome
{
    locked,
    timedOut,
    unusable
};

Outcome lockRecord (int fd, int timeOutMs)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeOutMs;

    for (;;)
    {
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;

        if (::fcntl (fd, F_SETLK, &fl) == 0)
            return Outcome::locked;

        if (errno == EINTR)
            continue;
        if (errno != EACCES && errno != EAGAIN)
            return Outcome::unusable; // no record locks here (ENOLCK, say)
        if (timeOutMs == 0 || (timeOutMs > 0 && juce::Time::getMillisecondCounterHiRes() >= end))
            return Outcome::timedOut;

        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
}

// Opens and locks one lock file; the descriptor is set only when it is locked.
Outcome lockFileAt (const juce::File& file, bool shared, int timeOutMs, int& fd)
{
    const int opened = openLockFile (file, shared);
    if (opened < 0)
        return Outcome::unusable;

    const auto outcome = lockRecord (opened, timeOutMs);
    if (outcome == Outcome::locked)
        fd = opened;
    else
        ::close (opened);
    return outcome;
}

void unlockAndClose (int fd)
{
    struct flock fl {};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    while (::fcntl (fd, F_SETLK, &fl) != 0 && errno == EINTR)
    {
    }
    ::close (fd);
}
} // namespace

juce::File MachineLock::defaultFolder()
{
    const juce::File varTmp ("/var/tmp");
    return varTmp.isDirectory() ? varTmp : juce::File ("/tmp");
}

juce::File MachineLock::privateFolder()
{
    // Only a folder nobody else can write to: anyone who could would plant files there.
    if (const char* runtime = std::getenv ("XDG_RUNTIME_DIR"))
    {
        struct stat info {};
        if (runtime[0] == '/' && ::stat (runtime, &info) == 0 && S_ISDIR (info.st_mode)
            && info.st_uid == ::geteuid() && (info.st_mode & 0022) == 0)
            return juce::File (runtime);
    }
    return appDataFolder();
}

MachineLock::MachineLock (const juce::String& name, const juce::File& folder, const juce::File& fallbackFolder)
    : lockFile (folder.getChildFile (name)),
      fallbackFile (fallbackFolder == juce::File() ? juce::File() : fallbackFolder.getChildFile (name)),
      holder (holderFor (lockFile))
{
}

MachineLock::~MachineLock()
{
    for (;;)
    {
        {
            const std::lock_guard<std::mutex> l (holder->mutex);
            if (holds == 0)
                return;
        }
        exit();
    }
}

bool MachineLock::enter (int timeOutMs)
{
    const auto me = std::this_thread::get_id();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (juce::jmax (0, timeOutMs));
    std::unique_lock<std::mutex> l (holder->mutex);

    auto mayGo = [&] { return ! holder->busy || (holder->owner == me && holder->depth > 0); };

    if (timeOutMs < 0)
        holder->released.wait (l, mayGo);
    else if (! holder->released.wait_until (l, deadline, mayGo))
        return false;

    if (holder->busy)
    {
        // This thread holds it already.
        ++holder->depth;
        ++holds;
        return true;
    }

    // The file's lock is taken without the mutex, so that other threads can time out meanwhile.
    holder->busy = true;
    holder->owner = me;
    l.unlock();

    auto remaining = [&]
    {
        if (timeOutMs <= 0)
            return timeOutMs;
        return (int) juce::jmax<juce::int64> (0, std::chrono::duration_cast<std::chrono::milliseconds> (
                                                     deadline - std::chrono::steady_clock::now())
                                                     .count());
    };

    // A lock held too long elsewhere is not bypassed: only a file we cannot use at all sends
    // us to our own.
    int fd = -1;
    if (lockFileAt (lockFile, true, remaining(), fd) == Outcome::unusable && fallbackFile != juce::File())
        (void) lockFileAt (fallbackFile, false, remaining(), fd);

    l.lock();
    if (fd < 0)
    {
        holder->busy = false;
        holder->owner = {};
        holder->released.notify_all();
        return false;
    }

    holder->fd = fd;
    holder->depth = 1;
    ++holds;
    return true;
}

void MachineLock::exit()
{
    const std::lock_guard<std::mutex> l (holder->mutex);

    // More exits than enters.
    jassert (holds > 0 && holder->depth > 0);
    if (holds == 0 || holder->depth == 0)
        return;

    --holds;
    if (--holder->depth > 0)
        return;

    unlockAndClose (holder->fd);
    holder->fd = -1;
    holder->busy = false;
    holder->owner = {};
    holder->released.notify_all();
}
