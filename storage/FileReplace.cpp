#include "FileReplace.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileReplace
{
namespace
{
constexpr int maxLinks = 40; // the kernel follows as many in one lookup, and refuses the next

// The process's umask, read without changing it (umask() would change it for every thread
// for a moment); as strict as can be when it cannot be read.
mode_t currentUmask()
{
    std::FILE* status = std::fopen ("/proc/self/status", "re");
    if (status == nullptr)
        return 0077;

    unsigned int mask = 0077;
    char line[256];
    while (std::fgets (line, sizeof (line), status) != nullptr)
        if (std::sscanf (line, "Umask: %o", &mask) == 1)
            break;
    std::fclose (status);
    return (mode_t) (mask & 0777);
}

class Descriptor
{
public:
    Descriptor() noexcept = default;
    explicit Descriptor (int d) noexcept : fd (d) {}
    Descriptor (Descriptor&& other) noexcept : fd (std::exchange (other.fd, -1)) {}
    Descriptor& operator= (Descriptor&& other) noexcept
    {
        std::swap (fd, other.fd);
        return *this;
    }
    ~Descriptor()
    {
        if (fd >= 0)
            ::close (fd);
    }

    int get() const noexcept { return fd; }
    bool isOpen() const noexcept { return fd >= 0; }
    int release() noexcept { return std::exchange (fd, -1); }

private:
    int fd = -1;
};

bool sameFile (const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Where a path leads: its real folder, held open so that the whole save happens in that very
// folder even when it is moved or replaced meanwhile, and the name in it.
struct Place
{
    Descriptor folder;
    std::string folderPath;
    std::string name;

    std::string pathOf (const std::string& entry) const { return (folderPath == "/" ? "" : folderPath) + "/" + entry; }
};

// Puts a path's components on the stack of those still to walk, the first on top. A trailing
// slash names a folder, as a trailing "." does.
void pushComponents (std::vector<std::string>& pending, const std::string& path)
{
    std::vector<std::string> parts;
    for (size_t start = 0; start < path.size();)
    {
        const auto end = std::min (path.find ('/', start), path.size());
        if (end > start)
            parts.push_back (path.substr (start, end - start));
        start = end + 1;
    }
    if (! path.empty() && path.back() == '/')
        parts.emplace_back (".");
    pending.insert (pending.end(), parts.rbegin(), parts.rend());
}

Descriptor openRoot()
{
    return Descriptor (::open ("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
}

// The kernel's rule for links in folders that every user may write to and that are sticky
// (/tmp): anyone could have planted the link there, so it is followed only when it belongs to
// the folder's owner or to us. Kept whatever fs.protected_symlinks says, and for every link on
// the way (the kernel judges only the last one): another user's link to a folder there leads a
// save just as far astray.
bool mayFollow (int folder, const struct stat& link)
{
    struct stat info {};
    if (::fstat (folder, &info) != 0)
        return false;
    const bool shared = (info.st_mode & S_ISVTX) != 0 && (info.st_mode & S_IWOTH) != 0;
    return ! shared || link.st_uid == info.st_uid || link.st_uid == ::geteuid();
}

// The kernel's walk, one component at a time by descriptor: ".." goes up from where a folder
// really is (it may have been reached through a link), and the links of the folders on the
// way count towards the limit.
std::optional<Place> resolve (const juce::File& file)
{
    const auto path = file.getFullPathName().toStdString();
    if (path.empty() || path[0] != '/')
        return {};

    Place place { openRoot(), "/", {} };
    std::vector<std::string> pending;
    pushComponents (pending, path);
    int links = 0;

    while (place.folder.isOpen() && ! pending.empty())
    {
        const auto name = std::move (pending.back());
        pending.pop_back();
        const bool last = pending.empty();

        if (name == "." || name == "..")
        {
            if (last)
                return {}; // names a folder
            if (name == "..")
            {
                place.folder = Descriptor (::openat (place.folder.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
                place.folderPath = place.folderPath.substr (0, std::max<size_t> (1, place.folderPath.find_last_of ('/')));
            }
            continue;
        }

        Descriptor entry (::openat (place.folder.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (! entry.isOpen())
        {
            if (errno != ENOENT || ! last)
                return {}; // a folder on the way is missing or closed to us
            place.name = name; // a new file
            return std::optional<Place> (std::move (place));
        }

        struct stat info {};
        if (::fstat (entry.get(), &info) != 0)
            return {};

        if (S_ISLNK (info.st_mode))
        {
            if (++links > maxLinks || ! mayFollow (place.folder.get(), info))
                return {};

            char target[PATH_MAX];
            const auto length = ::readlinkat (entry.get(), "", target, sizeof (target));
            if (length <= 0 || length >= (ssize_t) sizeof (target))
                return {};
            const std::string linked (target, (size_t) length);
            if (linked[0] == '/')
            {
                place.folder = openRoot();
                place.folderPath = "/";
            }
            pushComponents (pending, linked);
            continue;
        }

        if (last)
        {
            place.name = name;
            return std::optional<Place> (std::move (place));
        }
        if (! S_ISDIR (info.st_mode))
            return {};
        place.folderPath = place.pathOf (name);
        place.folder = std::move (entry);
    }

    return {};
}

// ".<name>.<16 hex digits>.tmp", a name nothing else uses.
std::string temporaryName (const std::string& name)
{
    std::uint64_t value = 0;
    if (::getrandom (&value, sizeof (value), GRND_NONBLOCK) != (ssize_t) sizeof (value))
        value = (std::uint64_t) juce::Time::getHighResolutionTicks() ^ ((std::uint64_t) ::getpid() << 40);
    char hex[17];
    std::snprintf (hex, sizeof (hex), "%016llx", (unsigned long long) value);
    return "." + name + "." + hex + ".tmp";
}

// The temporary files of a name, these builds' and older ones' (with fewer digits).
bool isTemporaryName (const std::string& entry, const std::string& name)
{
    const auto prefix = "." + name + ".";
    const std::string suffix = ".tmp";
    if (entry.size() <= prefix.size() + suffix.size() || entry.compare (0, prefix.size(), prefix) != 0
        || entry.compare (entry.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    const auto digits = entry.substr (prefix.size(), entry.size() - prefix.size() - suffix.size());
    return digits.size() <= 16 && digits.find_first_not_of ("0123456789abcdef") == std::string::npos;
}

// Removes a temporary file that a killed save of ours left. A save holds a lock on its
// temporary file from before the file has a name until after the rename, and the lock goes
// with the process: one we can lock is written by nobody any more. Another user's file is not
// ours to judge, and a link, folder, pipe or device of such a name is no file of ours.
void removeIfAbandoned (int folder, const std::string& name)
{
    struct stat named {};
    if (::fstatat (folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || ! S_ISREG (named.st_mode)
        || named.st_uid != ::geteuid())
        return;

    // For writing (a lock emulated over NFS needs it); O_NONBLOCK and O_NOFOLLOW in case the
    // name changed hands since.
    Descriptor fd (::openat (folder, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened {}, again {};
    if (fd.isOpen() && ::fstat (fd.get(), &opened) == 0 && sameFile (named, opened)
        && ::flock (fd.get(), LOCK_EX | LOCK_NB) == 0
        && ::fstatat (folder, name.c_str(), &again, AT_SYMLINK_NOFOLLOW) == 0 && sameFile (again, opened))
        ::unlinkat (folder, name.c_str(), 0);
}

void removeAbandonedTemporaries (int folder, const std::string& name)
{
    Descriptor listing (::openat (folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR* dir = listing.isOpen() ? ::fdopendir (listing.get()) : nullptr;
    if (dir == nullptr)
        return;
    listing.release(); // the listing closes it

    std::vector<std::string> found;
    while (const auto* e = ::readdir (dir))
        if (isTemporaryName (e->d_name, name))
            found.emplace_back (e->d_name);
    ::closedir (dir);

    for (const auto& entry : found)
        removeIfAbandoned (folder, entry);
}

struct Temporary
{
    Descriptor fd;
    std::string name; // none while it is unnamed
};

// An unnamed file (O_TMPFILE), locked before it ever has a name; none where the file system has
// no such files.
Temporary createUnnamed (int folder, mode_t mode)
{
    Temporary temp { Descriptor (::openat (folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode)), {} };
    if (temp.fd.isOpen())
        (void) ::flock (temp.fd.get(), LOCK_EX | LOCK_NB);
    return temp;
}

// A named file, locked at once. A save of another process that finds it in the moment before
// the lock takes it for abandoned and removes it; then we take another name.
Temporary createNamed (int folder, const std::string& name, mode_t mode)
{
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        Temporary temp { {}, temporaryName (name) };
        temp.fd = Descriptor (::openat (folder, temp.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (! temp.fd.isOpen())
        {
            if (errno == EEXIST)
                continue;
            break;
        }

        if (::flock (temp.fd.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
            continue; // being removed
        struct stat mine {}, named {};
        if (::fstat (temp.fd.get(), &mine) == 0 && ::fstatat (folder, temp.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0
            && sameFile (mine, named))
            return temp;
    }
    return {};
}

// An unnamed file gets its name only now, just before the rename, so that a save killed
// before this leaves nothing. Through /proc, as any user may; without /proc as root only.
bool giveName (Temporary& temp, int folder, const std::string& name)
{
    const auto self = "/proc/self/fd/" + std::to_string (temp.fd.get());
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        auto candidate = temporaryName (name);
        if (::linkat (AT_FDCWD, self.c_str(), folder, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0
            || (errno != EEXIST && ::linkat (temp.fd.get(), "", folder, candidate.c_str(), AT_EMPTY_PATH) == 0))
        {
            temp.name = std::move (candidate);
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}
} // namespace

bool writeAll (int fd, const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*> (data);
    while (size > 0)
    {
        const auto n = ::write (fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false; // a full disk or a file size limit
        bytes += n;
        size -= (size_t) n;
    }
    return true;
}

std::function<void (const juce::File&)> onTemporaryFileCreated;
bool useUnnamedTemporaryFiles = true;

juce::File resolveLinks (const juce::File& file)
{
    const auto place = resolve (file);
    return place ? juce::File (juce::String::fromUTF8 (place->pathOf (place->name).c_str())) : juce::File();
}

bool entryExists (const juce::File& file)
{
    struct stat info {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0;
}

bool isRegularFile (const juce::File& file)
{
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

bool replaceContents (const juce::File& file, const void* data, size_t size)
{
    const auto place = resolve (file);
    if (! place)
        return false;
    const int folder = place->folder.get();
    const char* name = place->name.c_str();

    struct stat existing {};
    const bool exists = ::fstatat (folder, name, &existing, AT_SYMLINK_NOFOLLOW) == 0;

    if (exists)
    {
        if (! S_ISREG (existing.st_mode))
            return false;

        // Read-only for everyone (the owner included, and so also for root), or not ours to write.
        if ((existing.st_mode & 0222) == 0 || ::faccessat (folder, name, W_OK, 0) != 0)
            return false;
    }
    else if (errno != ENOENT)
    {
        return false;
    }

    removeAbandonedTemporaries (folder, place->name);

    // Private from the first byte (or as private as the target, if that is stricter): the
    // target's own mode comes only once the new contents are complete.
    const mode_t privateMode = exists ? (existing.st_mode & 0600) : 0600;

    const auto fill = [&] (Temporary& temp)
    {
        const int fd = temp.fd.get();
        if (onTemporaryFileCreated)
            onTemporaryFileCreated (juce::File (juce::String::fromUTF8 (
                temp.name.empty() ? ("/proc/self/fd/" + std::to_string (fd)).c_str() : place->pathOf (temp.name).c_str())));

        if (! writeAll (fd, data, size) || ::fsync (fd) != 0)
            return false;

        if (! exists)
            return ::fchmod (fd, 0666 & ~currentUmask()) == 0; // the mode any new file of this process gets

        // The owner where we may (root), else at least the group where we may (one we belong
        // to), so that a group sharing a folder keeps sharing the file; then the mode, always.
        if ((existing.st_uid != ::geteuid() || existing.st_gid != ::getegid())
            && ::fchown (fd, existing.st_uid, existing.st_gid) != 0)
            (void) ::fchown (fd, (uid_t) -1, existing.st_gid);
        return ::fchmod (fd, existing.st_mode & 07777) == 0;
    };

    Temporary temp;
    if (useUnnamedTemporaryFiles)
    {
        temp = createUnnamed (folder, privateMode);
        if (temp.fd.isOpen())
        {
            if (! fill (temp))
                return false; // it has no name: closing it removes it
            if (! giveName (temp, folder, place->name))
                temp = {}; // no /proc to name it through: a named one after all
        }
    }

    if (! temp.fd.isOpen())
    {
        temp = createNamed (folder, place->name, privateMode);
        if (! temp.fd.isOpen())
            return false;
        if (! fill (temp))
        {
            ::unlinkat (folder, temp.name.c_str(), 0);
            return false;
        }
    }

    // The lock on the temporary file lasts until the descriptor closes, after the rename (fsync
    // has reported any write error by now).
    if (::renameat (folder, temp.name.c_str(), folder, name) == 0)
        return true;

    ::unlinkat (folder, temp.name.c_str(), 0);
    return false;
}

} // namespace FileReplace
