#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <string>

// Rewriting a user's file whole without ever leaving it half written: the new bytes go to a
// file beside the real target and are renamed over it once complete. The file stays what the
// user made it: a symbolic link keeps pointing where it did (its target is replaced), the
// target keeps its mode, access list and user attributes and, where we may set them, its owner
// and group, and a file the user made read-only is not rewritten at all.
namespace FileReplace
{

// Follows symbolic links to the file they finally name (which need not exist yet), as the
// kernel does: the folders on the way through their real places, so that ".." in a link goes
// up from where the link really lies, and no more than 40 links in all. Returns the empty file
// for a loop, a longer chain, a folder on the way that does not exist, or a link that another
// user may have planted: one in a sticky folder that others may write to (/tmp) that belongs
// neither to the folder's owner nor to us, which the kernel refuses too where its
// fs.protected_symlinks is on.
juce::File resolveLinks (const juce::File& file);

// Replaces the file's contents with these bytes as above; false (and the file untouched) when
// the target is read-only, is not a regular file, its links cannot be followed (as above), its
// folder is append-only or immutable, or anything fails on the way. The new bytes are readable
// by nobody else until they are complete. A failed save removes its temporary file; a killed
// one leaves none unless the kill lands between the temporary file's naming and the rename
// (where the file system has no unnamed files, from its creation on), and then the next save
// of the same file removes it.
bool replaceContents (const juce::File& file, const void* data, size_t size);

// The longest name, in bytes, that a file in this folder may have (255 on the usual file
// systems, and at most that).
size_t longestFileName (const juce::File& folder);

// The longest start of the name of at most this many bytes that ends between two UTF-8
// characters.
std::string cutToBytes (const std::string& name, size_t maxBytes);

// For tests: called with the temporary file as soon as it exists, before anything is written
// (an unnamed one as its /proc/self/fd entry).
extern std::function<void (const juce::File&)> onTemporaryFileCreated;

// For tests: false makes saves use named temporary files, as on file systems without unnamed ones.
extern bool useUnnamedTemporaryFiles;

// Whether anything at all has this name: a file, a folder, or a symbolic link, a dangling or
// looping one included.
bool entryExists (const juce::File& file);

// Whether the name leads, through any symbolic links, to a regular file: not a folder, and not
// a pipe or a device, which a reader would block on or never reach the end of.
bool isRegularFile (const juce::File& file);

// Writes all the bytes to the descriptor, going on after an interrupted call; false when a
// write fails or writes nothing (a full disk or a file size limit).
bool writeAll (int fd, const void* data, size_t size);

} // namespace FileReplace
