#include "FileAccess.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace FileAccess
{
namespace
{
constexpr const char* accessListName = "system.posix_acl_access";
constexpr const char* defaultListName = "system.posix_acl_default";

// A descriptor's /proc entry leads to its file; any other path is taken as it is, a link
// there not followed.
bool isDescriptorPath (const std::string& path)
{
    return path.rfind ("/proc/self/fd/", 0) == 0;
}

// An attribute's bytes: none where the file has no such attribute or its file system keeps
// none; a failure otherwise.
struct Attribute
{
    bool ok = false;
    std::optional<std::vector<char>> value;
};

Attribute readAttribute (const std::string& path, const char* name)
{
    const bool follow = isDescriptorPath (path);
    const auto get = [&] (void* into, size_t size)
    {
        return follow ? ::getxattr (path.c_str(), name, into, size) : ::lgetxattr (path.c_str(), name, into, size);
    };

    for (int attempt = 0; attempt < 4; ++attempt) // it may grow between the two calls
    {
        const auto size = get (nullptr, 0);
        if (size < 0)
        {
            if (errno == ENODATA || errno == ENOTSUP)
                return { true, {} };
            return {};
        }
        std::vector<char> bytes ((size_t) size);
        const auto got = get (bytes.data(), bytes.size());
        if (got >= 0)
        {
            bytes.resize ((size_t) got);
            return { true, std::move (bytes) };
        }
        if (errno != ERANGE)
            return {};
    }
    return {};
}

// The kernel's form of an access list: a version, then entries of a tag, permission bits and
// a user or group id, all little-endian.
constexpr std::uint32_t listVersion = 2;
constexpr std::uint16_t userObj = 0x01, user = 0x02, groupObj = 0x04, group = 0x08, mask = 0x10, other = 0x20;
constexpr size_t headerSize = 4, entrySize = 8;

struct Entry
{
    std::uint16_t tag, perm;
    std::uint32_t id;
};

std::uint32_t readLittleEndian (const char* p, int bytes)
{
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | (std::uint8_t) p[i];
    return v;
}

void writeLittleEndian (char* p, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i, v >>= 8)
        p[i] = (char) (v & 0xff);
}

std::optional<std::vector<Entry>> parseList (const std::vector<char>& bytes)
{
    if (bytes.size() < headerSize || (bytes.size() - headerSize) % entrySize != 0
        || readLittleEndian (bytes.data(), 4) != listVersion)
        return {};
    std::vector<Entry> entries;
    for (size_t at = headerSize; at < bytes.size(); at += entrySize)
        entries.push_back ({ (std::uint16_t) readLittleEndian (&bytes[at], 2), (std::uint16_t) readLittleEndian (&bytes[at + 2], 2),
                             readLittleEndian (&bytes[at + 4], 4) });
    return entries;
}

std::vector<char> formatList (const std::vector<Entry>& entries)
{
    std::vector<char> bytes (headerSize + entries.size() * entrySize);
    writeLittleEndian (bytes.data(), listVersion, 4);
    size_t at = headerSize;
    for (const auto& e : entries)
    {
        writeLittleEndian (&bytes[at], e.tag, 2);
        writeLittleEndian (&bytes[at + 2], e.perm, 2);
        writeLittleEndian (&bytes[at + 4], e.id, 4);
        at += entrySize;
    }
    return bytes;
}

// What the kernel's create does with a folder's default list: the create mode limits the
// owner's, the others' and the mask's bits (the group's where there is no mask), and the
// file's mode follows the list. Named users and groups stay as the list gives them.
mode_t createMode (const std::vector<Entry>& list, mode_t mode)
{
    const Entry* groupEntry = nullptr;
    const Entry* maskEntry = nullptr;
    for (const auto& e : list)
    {
        if (e.tag == userObj)
            mode &= (mode_t) ((e.perm & 7) << 6) | ~(mode_t) S_IRWXU;
        else if (e.tag == other)
            mode &= (mode_t) (e.perm & 7) | ~(mode_t) S_IRWXO;
        else if (e.tag == groupObj)
            groupEntry = &e;
        else if (e.tag == mask)
            maskEntry = &e;
    }
    if (const auto* g = maskEntry != nullptr ? maskEntry : groupEntry)
        mode &= (mode_t) ((g->perm & 7) << 3) | ~(mode_t) S_IRWXG;
    return mode;
}
} // namespace

ListCopy copyAccessList (const std::string& oldFile, int newFile, bool groupKept)
{
    const auto old = readAttribute (oldFile, accessListName);
    if (! old.ok)
        return ListCopy::failed;

    if (! old.value)
        return ::fremovexattr (newFile, accessListName) == 0 || errno == ENODATA || errno == ENOTSUP ? ListCopy::none
                                                                                                    : ListCopy::failed;

    auto bytes = *old.value;
    if (! groupKept)
    {
        auto list = parseList (bytes);
        if (! list)
            return ListCopy::failed;
        std::uint16_t others = 0;
        for (const auto& e : *list)
            if (e.tag == other)
                others = e.perm;
        for (auto& e : *list)
            if (e.tag == groupObj)
                e.perm &= others;
        bytes = formatList (*list);
    }
    return ::fsetxattr (newFile, accessListName, bytes.data(), bytes.size(), 0) == 0 ? ListCopy::copied : ListCopy::failed;
}

mode_t modeOfNewFile (const std::string& folder, mode_t umask)
{
    const auto defaults = readAttribute (folder, defaultListName);
    if (defaults.ok && defaults.value)
        if (const auto list = parseList (*defaults.value))
            return createMode (*list, 0666);
    return 0666 & ~umask;
}

void copyUserAttributes (const std::string& oldFile, int newFile)
{
    const bool follow = isDescriptorPath (oldFile);
    const auto size = follow ? ::listxattr (oldFile.c_str(), nullptr, 0) : ::llistxattr (oldFile.c_str(), nullptr, 0);
    if (size <= 0)
        return;
    std::vector<char> names ((size_t) size);
    const auto got = follow ? ::listxattr (oldFile.c_str(), names.data(), names.size())
                            : ::llistxattr (oldFile.c_str(), names.data(), names.size());
    if (got <= 0)
        return;

    for (size_t at = 0; at < (size_t) got;)
    {
        const std::string name (&names[at]);
        at += name.size() + 1;
        if (name.rfind ("user.", 0) != 0)
            continue;
        const auto value = readAttribute (oldFile, name.c_str());
        if (value.ok && value.value)
            (void) ::fsetxattr (newFile, name.c_str(), value.value->data(), value.value->size(), 0);
    }
}

} // namespace FileAccess
