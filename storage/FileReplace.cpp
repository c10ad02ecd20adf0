#include "FileReplace.h"
#include "FileAccess.h"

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
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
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

// What a temporary file's name is made of besides the target's name: ".", ".", 16 hex digits
// and ".tmp".
constexpr size_t temporaryNameExtra = 22;

// The part of the target's name that its temporary files carry: all of it where the result
// fits the file system, else as much of its start as fits.
std::string temporaryStem (const std::string& name, size_t longest)
{
    return cutToBytes (name, longest > temporaryNameExtra ? longest - temporaryNameExtra : 1);
}

size_t longestName (int folder)
{
    const auto longest = ::fpathconf (folder, _PC_NAME_MAX);
    return longest > 0 ? std::min ((size_t) longest, (size_t) NAME_MAX) : (size_t) NAME_MAX;
}

// A folder whose entries can only be added to (chattr +a) or not changed at all (+i).
bool refusesRenames (int folder)
{
    constexpr auto flagsOfStatx = STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE;
    struct statx info {};
    if (::statx (folder, "", AT_EMPTY_PATH, STATX_TYPE, &info) == 0 && (info.stx_attributes_mask & flagsOfStatx) != 0)
        return (info.stx_attributes & flagsOfStatx) != 0;

    // File systems that do not tell through statx may still answer the older way.
    Descriptor listing (::openat (folder, ".", O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
    int flags = 0;
    return listing.isOpen() && ::ioctl (listing.get(), FS_IOC_GETFLAGS, &flags) == 0
           && (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
}

// The name by which calls that take no descriptor reach a descriptor's file: its /proc entry
// or, without /proc, its path.
std::string nameOf (int fd, const std::string& path)
{
    const auto self = "/proc/self/fd/" + std::to_string (fd);
    struct stat viaProc {}, direct {};
    return ::stat (self.c_str(), &viaProc) == 0 && ::fstat (fd, &direct) == 0 && sameFile (viaProc, direct) ? self : path;
}

// ".<stem>.<16 hex digits>.tmp", a name nothing else uses.
std::string temporaryName (const std::string& stem)
{
    std::uint64_t value = 0;
    if (::getrandom (&value, sizeof (value), GRND_NONBLOCK) != (ssize_t) sizeof (value))
        value = (std::uint64_t) juce::Time::getHighResolutionTicks() ^ ((std::uint64_t) ::getpid() << 40);
    char hex[17];
    std::snprintf (hex, sizeof (hex), "%016llx", (unsigned long long) value);
    return "." + stem + "." + hex + ".tmp";
}

// The temporary files of a stem, these builds' and older ones' (with fewer digits).
bool isTemporaryName (const std::string& entry, const std::string& stem)
{
    const auto prefix = "." + stem + ".";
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

void removeAbandonedTemporaries (int folder, const std::string& stem)
{
    Descriptor listing (::openat (folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR* dir = listing.isOpen() ? ::fdopendir (listing.get()) : nullptr;
    if (dir == nullptr)
        return;
    listing.release(); // the listing closes it

    std::vector<std::string> found;
    while (const auto* e = ::readdir (dir))
        if (isTemporaryName (e->d_name, stem))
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
Temporary createNamed (int folder, const std::string& stem, mode_t mode)
{
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        Temporary temp { {}, temporaryName (stem) };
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
bool giveName (Temporary& temp, int folder, const std::string& stem)
{
    const auto self = "/proc/self/fd/" + std::to_string (temp.fd.get());
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        auto candidate = temporaryName (stem);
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

    // A folder that keeps every name it is given, or changes none, takes no temporary file: the
    // rename would fail and the name could never be removed.
    if (refusesRenames (folder))
        return false;

    Descriptor old (::openat (folder, name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat existing {};
    const bool exists = old.isOpen();

    if (exists)
    {
        if (::fstat (old.get(), &existing) != 0 || ! S_ISREG (existing.st_mode))
            return false;

        // Read-only for everyone (the owner included, and so also for root), or not ours to write.
        if ((existing.st_mode & 0222) == 0 || ::faccessat (folder, name, W_OK, 0) != 0)
            return false;
    }
    else if (errno != ENOENT)
    {
        return false;
    }

    const auto stem = temporaryStem (place->name, longestName (folder));
    removeAbandonedTemporaries (folder, stem);

    // Private from the first byte (or as private as the target, if that is stricter): the
    // target's own mode comes only once the new contents are complete.
    const mode_t privateMode = exists ? (existing.st_mode & 0600) : 0600;

    const auto fill = [&] (Temporary& temp)
    {
        const int fd = temp.fd.get();
        if (onTemporaryFileCreated)
            onTemporaryFileCreated (juce::File (juce::String::fromUTF8 (
                temp.name.empty() ? ("/proc/self/fd/" + std::to_string (fd)).c_str() : place->pathOf (temp.name).c_str())));

        if (! writeAll (fd, data, size))
            return false;

        mode_t mode = 0;
        if (! exists)
        {
            // What the kernel's own create gives a new file of this process here.
            mode = FileAccess::modeOfNewFile (nameOf (folder, place->folderPath), currentUmask());
        }
        else
        {
            // The owner where we may (root), else at least the group where we may (one we
            // belong to), so that a group sharing a folder keeps sharing the file. The new file
            // may already have the old group, or not even our own (a setgid folder gives its
            // files the folder's group): what it has is what counts.
            struct stat made {};
            if (::fstat (fd, &made) != 0)
                return false;
            if ((made.st_uid != existing.st_uid || made.st_gid != existing.st_gid)
                && ::fchown (fd, existing.st_uid, existing.st_gid) != 0)
                (void) ::fchown (fd, (uid_t) -1, existing.st_gid);
            if (::fstat (fd, &made) != 0)
                return false;

            // A group that could not be kept gets no more than others had: the old group's
            // bits were never meant for another group. With an access list, the group's bits
            // in the mode are the list's mask, and the list's own group entry is narrowed.
            const bool groupKept = made.st_gid == existing.st_gid;
            const auto oldName = nameOf (old.get(), place->pathOf (place->name));
            const auto list = FileAccess::copyAccessList (oldName, fd, groupKept);
            if (list == FileAccess::ListCopy::failed)
                return false;
            mode = existing.st_mode & 07777;
            if (! groupKept && list == FileAccess::ListCopy::none)
                mode &= ~(mode_t) S_IRWXG | (mode_t) ((mode & S_IRWXO) << 3);
            FileAccess::copyUserAttributes (oldName, fd);
        }
        return ::fchmod (fd, mode) == 0 && ::fsync (fd) == 0;
    };

    Temporary temp;
    if (useUnnamedTemporaryFiles)
    {
        temp = createUnnamed (folder, privateMode);
        if (temp.fd.isOpen())
        {
            if (! fill (temp))
                return false; // it has no name: closing it removes it
            if (! giveName (temp, folder, stem))
                temp = {}; // no /proc to name it through: a named one after all
        }
    }

    if (! temp.fd.isOpen())
    {
        temp = createNamed (folder, stem, privateMode);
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

std::string cutToBytes (const std::string& name, size_t maxBytes)
{
    if (name.size() <= maxBytes)
        return name;
    size_t end = maxBytes;
    while (end > 0 && ((unsigned char) name[end] & 0xc0) == 0x80)
        --end; // not inside a character
    return name.substr (0, end);
}

size_t longestFileName (const juce::File& folder)
{
    Descriptor fd (::open (folder.getFullPathName().toRawUTF8(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    return fd.isOpen() ? longestName (fd.get()) : (size_t) NAME_MAX;
}

} // namespace FileReplace
