#pragma once

#include <string>
#include <sys/types.h>

// Who may use a file that is replaced by a new one, beyond its owner, group and mode: its
// access control list, carried over so that nobody gains or loses access by a save, and, for a
// file made new, the list the kernel's own create would have given it from the folder's default
// list. Lists are handled in the kernel's own form (the system.posix_acl_* attributes), so no
// library is needed and a file system without them simply has none.
//
// Files are named by path: "/proc/self/fd/N" reaches a descriptor opened with O_PATH, which
// the attribute calls cannot take themselves.
namespace FileAccess
{

enum class ListCopy
{
    failed, // the old list could not be read, or not set on the new file
    none,   // the old file has no list (neither has the new one now)
    copied
};

// Gives the new file (open for writing, still ours) the old file's access list, or none where
// the old one had none (a new file may have inherited one from its folder). Where the old
// file's group could not be kept, the list's entry for the file's own group keeps no more than
// others had: the bits then apply to another group. A failure must fail the save: without its
// list the new file would give its group (through the mask) what the list denied it.
ListCopy copyAccessList (const std::string& oldFile, int newFile, bool groupKept);

// The mode a new file of this folder gets from the kernel's create with 0666: where the folder
// has a default access list, the bits that list allows (the umask then plays no part);
// otherwise 0666 less the umask. A file made in the folder already has the default list as its
// own, limited by the mode it was made with: setting this mode completes what the kernel's
// create would have given it.
mode_t modeOfNewFile (const std::string& folder, mode_t umask);

// Copies the user.* attributes (user-set tags and comments) of the old file to the new one;
// any that cannot be set are dropped.
void copyUserAttributes (const std::string& oldFile, int newFile);

} // namespace FileAccess
