#include "FileReplace.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileReplace
{
namespace
{
constexpr int maxLinkHops = 40; // as the kernel allows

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
    // Plain strings throughout: juce::File drops "dir/.." by text, while the kernel goes up
    // from wherever dir really is (it may itself be a link).
    std::string path = file.getFullPathName().toStdString();

    for (int hop = 0; hop < maxLinkHops; ++hop)
    {
        // The folder part as the kernel sees it, then the last component.
        const auto slash = path.find_last_of ('/');
        if (slash == std::string::npos)
            return {};
        const auto name = path.substr (slash + 1);
        if (name.empty() || name == "." || name == "..")
            return {}; // names a folder

        char folder[PATH_MAX];
        if (::realpath (slash == 0 ? "/" : path.substr (0, slash).c_str(), folder) == nullptr)
            return {};

        const std::string realFolder (folder);
        const auto inFolder = [&] (const std::string& n) { return (realFolder == "/" ? "" : realFolder) + "/" + n; };
        path = inFolder (name);

        struct stat info {};
        if (::lstat (path.c_str(), &info) != 0 || ! S_ISLNK (info.st_mode))
            return juce::File (juce::String::fromUTF8 (path.c_str()));

        char target[PATH_MAX];
        const auto length = ::readlink (path.c_str(), target, sizeof (target) - 1);
        if (length <= 0)
            return {};

        // A relative target starts from the link's real folder.
        const std::string linked (target, (size_t) length);
        path = linked[0] == '/' ? linked : inFolder (linked);
    }

    return {};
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
