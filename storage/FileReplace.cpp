#include "FileReplace.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileReplace
{
namespace
{
constexpr int maxLinkHops = 40; // as the kernel allows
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

juce::File resolveLinks (const juce::File& file)
{
    auto path = file.getFullPathName();

    for (int hop = 0; hop < maxLinkHops; ++hop)
    {
        struct stat info {};
        if (::lstat (path.toRawUTF8(), &info) != 0 || ! S_ISLNK (info.st_mode))
            return juce::File (path);

        char target[PATH_MAX];
        const auto length = ::readlink (path.toRawUTF8(), target, sizeof (target) - 1);
        if (length <= 0)
            return {};

        const auto linked = juce::String::fromUTF8 (target, (int) length);
        path = juce::File::isAbsolutePath (linked) ? linked
                                                   : juce::File (path).getParentDirectory().getChildFile (linked).getFullPathName();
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

    const int fd = ::open (tempPath.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;

    bool ok = writeAll (fd, data, size) && ::fsync (fd) == 0;

    if (ok && exists)
    {
        // Owner and group only where we may (root, or a group we belong to); the mode always.
        if (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid())
            (void) ::fchown (fd, existing.st_uid, existing.st_gid);
        ok = ::fchmod (fd, existing.st_mode & 07777) == 0;
    }

    ok = (::close (fd) == 0) && ok;

    if (ok && ::rename (tempPath.toRawUTF8(), targetPath.toRawUTF8()) == 0)
        return true;

    ::unlink (tempPath.toRawUTF8());
    return false;
}

} // namespace FileReplace
