#include "FileReplace.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#include <fcntl.h>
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

private:
    int fd = -1;
};

// Where a path leads: its real folder and the name in it.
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
    const auto target = resolveLinks (file);
    if (target == juce::File())
        return false;

    const auto targetPath = target.getFullPathName();
    struct stat existing {};
    const bool exists = ::stat (targetPath.toRawUTF8(), &existing) == 0;

    if (exists)
    {
        if (! S_ISREG (existing.st_mode))
            return false;

        // Read-only for everyone (the owner included, and so also for root), or not ours to write.
        if ((existing.st_mode & 0222) == 0 || ::access (targetPath.toRawUTF8(), W_OK) != 0)
            return false;
    }
    else if (errno != ENOENT)
    {
        return false;
    }

    const auto temp = target.getSiblingFile ("." + target.getFileName() + "."
                                             + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64())
                                             + ".tmp");
    const auto tempPath = temp.getFullPathName();

    // Private from the first byte (or as private as the target, if that is stricter): the
    // target's own mode comes only once the new contents are complete.
    const mode_t privateMode = exists ? (existing.st_mode & 0600) : 0600;
    const int fd = ::open (tempPath.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, privateMode);
    if (fd < 0)
        return false;

    if (onTemporaryFileCreated)
        onTemporaryFileCreated (temp);

    bool ok = writeAll (fd, data, size) && ::fsync (fd) == 0;

    if (ok && exists)
    {
        // The owner where we may (root), else at least the group where we may (one we belong
        // to), so that a group sharing a folder keeps sharing the file; then the mode, always.
        if ((existing.st_uid != ::geteuid() || existing.st_gid != ::getegid())
            && ::fchown (fd, existing.st_uid, existing.st_gid) != 0)
            (void) ::fchown (fd, (uid_t) -1, existing.st_gid);
        ok = ::fchmod (fd, existing.st_mode & 07777) == 0;
    }
    else if (ok)
    {
        // A new file gets the mode any new file of this process gets.
        ok = ::fchmod (fd, 0666 & ~currentUmask()) == 0;
    }

    ok = (::close (fd) == 0) && ok;

    if (ok && ::rename (tempPath.toRawUTF8(), targetPath.toRawUTF8()) == 0)
        return true;

    ::unlink (tempPath.toRawUTF8());
    return false;
}

} // namespace FileReplace
