#include "SharedData.h"

#include "FileReplace.h"

#include "../online/ProductInfo.h"

#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#if ! JUCE_LITTLE_ENDIAN
 #error "The registry file is little-endian and is accessed in place."
#endif

bool isProcessAlive (int pid)
{
    // 0 and negative ids name process groups: such an entry can only be garbage.
    return pid > 0 && ::kill (pid, 0) == 0;
}

int currentProcessId() { return (int) ::getpid(); }

juce::String sharedDataFileName() { return productName() + "Shared.dat"; }

//==============================================================================
// The registry file mapped read-write and shared. The file lies in a folder every user can
// write to, so it is opened without following a symbolic link, and used only when it is a
// regular file of this user with a single name: anything else (another user's file that could
// be truncated under the mapping, a hard link to some other file, a device, a pipe) switches
// the registry off. A file shorter than the header is unusable too.
class SharedData::Mapping
{
public:
    static std::unique_ptr<Mapping> open (const juce::File& file)
    {
        const auto path = file.getFullPathName().toRawUTF8();

        struct stat before {};
        if (::lstat (path, &before) != 0 || ! S_ISREG (before.st_mode))
            return {};

        const int fd = ::open (path, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return {};

        std::unique_ptr<Mapping> result;
        struct stat info {};

        if (::fstat (fd, &info) == 0 && usable (info) && info.st_dev == before.st_dev
            && info.st_ino == before.st_ino && info.st_size >= (off_t) sizeof (SharedDataHeader))
        {
            // Only the first 528 bytes are ever used (two instances that created the file at
            // the same moment leave it twice as long).
            const auto length = (size_t) juce::jmin ((off_t) fileSize, info.st_size);
            auto* address = ::mmap (nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);

            if (address != MAP_FAILED)
                result.reset (new Mapping (address, length, info.st_dev, info.st_ino));
        }

        ::close (fd);
        return result;
    }

    static bool usable (const struct stat& info) noexcept
    {
        return S_ISREG (info.st_mode) && info.st_uid == ::geteuid() && info.st_nlink == 1;
    }

    ~Mapping() { ::munmap (address, length); }

    void* getData() const noexcept { return address; }
    size_t getSize() const noexcept { return length; }

    // Whether the name still leads to the mapped file (not to one made after ours was removed).
    bool isStillAt (const juce::File& file) const
    {
        struct stat info {};
        return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && info.st_dev == device
               && info.st_ino == inode;
    }

private:
    Mapping (void* a, size_t l, dev_t d, ino_t i) : address (a), length (l), device (d), inode (i) {}

    void* address;
    size_t length;
    dev_t device;
    ino_t inode;

    JUCE_DECLARE_NON_COPYABLE (Mapping)
};

//==============================================================================
// Holds the machine-wide lock for one guarded step; a step whose lock was not obtained in time
// is skipped (this instance then counts itself out), and only a lock that was obtained is
// released.
class SharedData::ScopedProcessLock
{
public:
    explicit ScopedProcessLock (SharedData& o)
        : owner (o),
          held (o.environment.enterLock ? o.environment.enterLock (o.lock) : o.lock.enter (MachineLock::waitLimitMs))
    {
    }

    ~ScopedProcessLock()
    {
        if (held)
            owner.lock.exit();
    }

    bool isLocked() const noexcept { return held; }

private:
    SharedData& owner;
    const bool held;

    JUCE_DECLARE_NON_COPYABLE (ScopedProcessLock)
};

//==============================================================================
SharedData::Environment SharedData::Environment::standard()
{
    Environment e;
    e.file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (sharedDataFileName());
    e.lockName = productName() + "SharedDataLock";
    e.lockFolder = MachineLock::defaultFolder();
    e.lockFallbackFolder = MachineLock::privateFolder();
    e.now = [] { return juce::Time::currentTimeMillis(); };
    return e;
}

SharedData::SharedData() : SharedData (Environment::standard()) {}

SharedData::SharedData (Environment env)
    : lock (env.lockName, env.lockFolder == juce::File() ? MachineLock::defaultFolder() : env.lockFolder,
            env.lockFallbackFolder),
      environment (std::move (env))
{
    struct stat info {};
    if (::lstat (environment.file.getFullPathName().toRawUTF8(), &info) != 0 && errno == ENOENT)
        createFile();

    mappedFile = Mapping::open (environment.file);
    header = mappedFile != nullptr ? static_cast<SharedDataHeader*> (mappedFile->getData()) : nullptr;

    if (hasAllSlots())
    {
        purgeDeadInstances();
        registerInstance();
    }
}

SharedData::~SharedData()
{
    if (header != nullptr)
    {
        unregisterInstance();
        deleteFileIfEmpty();
    }
    // The lock object goes before the mapping (reverse declaration order).
}

void SharedData::createFile()
{
    const ScopedProcessLock hold (*this);
    if (! hold.isLocked())
        return;

    environment.file.getParentDirectory().createDirectory();

    // Never through a symbolic link, and never into anything but a new or existing file of ours.
    const int fd = ::open (environment.file.getFullPathName().toRawUTF8(),
                           O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0)
        return;

    struct stat info {};
    if (::fstat (fd, &info) == 0 && Mapping::usable (info))
    {
        // A full disk leaves the file short: the registry is then off.
        const char zeros[fileSize] = {};
        (void) FileReplace::writeAll (fd, zeros, sizeof (zeros));
    }

    ::close (fd);
}

bool SharedData::hasAllSlots() const noexcept
{
    return header != nullptr && mappedFile->getSize() >= (size_t) fileSize;
}

InstanceSlot& SharedData::slot (int k) const noexcept
{
    jassert (hasAllSlots() && k >= 1 && k <= numSlots);
    return *reinterpret_cast<InstanceSlot*> (static_cast<char*> (mappedFile->getData()) + 16 * k);
}

juce::int64 SharedData::now() const
{
    return environment.now ? environment.now() : juce::Time::currentTimeMillis();
}

void SharedData::purgeIfMapped()
{
    if (header != nullptr)
        purgeDeadInstances();
}

void SharedData::purgeDeadInstances()
{
    // A short file has no slots to look at.
    if (! hasAllSlots())
        return;

    const ScopedProcessLock hold (*this);
    if (! hold.isLocked())
        return;

    const auto time = (uint64_t) now();
    int alive = 0;

    for (int k = 1; k <= numSlots; ++k)
    {
        auto& entry = slot (k);
        if (entry.pid == 0)
            continue;

        // Unsigned, so that a registration time in the future (the clock was set back) is stale.
        const bool stale = time - (uint64_t) entry.registeredAtMs > (uint64_t) staleAfterMs;

        if (stale || ! isProcessAlive (entry.pid))
        {
            entry.registeredAtMs = 0;
            entry.pid = 0;
            if (header->primarySlot == k)
                header->primarySlot = 0;
        }
        else
        {
            ++alive;
        }
    }

    header->liveCount = alive;
}

void SharedData::registerInstance()
{
    const ScopedProcessLock hold (*this);
    if (! hold.isLocked())
        return;

    const auto pid = currentProcessId();
    const auto time = now();

    for (int k = 1; k <= numSlots; ++k)
    {
        auto& entry = slot (k);
        if (entry.pid != 0)
            continue;

        entry.registeredAtMs = time;
        entry.pid = pid;
        header->liveCount += 1;
        mySlot = k;
        if (header->primarySlot == 0)
            header->primarySlot = k;
        return;
    }
}

void SharedData::unregisterInstance()
{
    const ScopedProcessLock hold (*this);
    if (! hold.isLocked())
        return;

    if (header->primarySlot == mySlot)
        header->primarySlot = 0;

    if (mySlot > 0 && slot (mySlot).pid != 0)
    {
        auto& entry = slot (mySlot);
        entry.pid = 0;
        entry.registeredAtMs = 0;
        header->liveCount -= 1;
        mySlot = 0;
    }
}

void SharedData::deleteFileIfEmpty()
{
    const ScopedProcessLock hold (*this);
    if (! hold.isLocked())
        return;

    // Only our own file: after the last instance removed it, a newer instance may have made a
    // new one under the same name, which is not ours to delete.
    if (header->liveCount == 0 && mappedFile->isStillAt (environment.file))
        environment.file.deleteFile();
}

bool SharedData::mayCheckNow()
{
    if (header == nullptr)
        return true;

    const ScopedProcessLock hold (*this);
    if (! hold.isLocked())
        return true;

    const auto time = now();

    if ((uint64_t) time - (uint64_t) header->lastCheckTimeMs > (uint64_t) minCheckIntervalMs)
    {
        header->lastCheckTimeMs = time;
        return true;
    }

    return false;
}
