#pragma once
// File helpers. Failures are values: false, std::nullopt or -1, with an optional error text.
//
//   if (!platform::files::writeAtomically(path, text, &error)) ...  // old file stays whole on failure
//   auto text = platform::files::read(path);                         // nullopt when unreadable
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform::files {

std::optional<std::string> read(const std::string& path, std::string* error = nullptr);
std::optional<std::vector<std::string>> readLines(const std::string& path);  // without line ends
// A file named from outside (a picture the rider picks): read only when it is a regular file of
// at most maxBytes. The path is checked before it is opened and the opened file again (the path
// may name something else by then); it is opened without blocking and never read past the cap,
// so a FIFO is not waited on and a device not read without end.
std::optional<std::string> readRegularFile(const std::string& path, std::int64_t maxBytes, std::string* error = nullptr);

// Writes a temp file beside `path` (created with `mode`), fsyncs it, renames it over `path` and
// fsyncs the folder: readers and a crash see either the old or the new content, never a mix.
// Everything the program writes is the rider's own: owner-only unless a caller says otherwise.
bool writeAtomically(const std::string& path, const std::string& data, std::string* error = nullptr,
                     mode_t mode = 0600);
bool append(const std::string& path, const std::string& data);  // a new file is 0600

bool exists(const std::string& path);
bool isDirectory(const std::string& path);
std::int64_t size(const std::string& path);  // -1 when missing
// mkdir -p; true if it exists. A failure says which folder could not be made, and why.
bool createDirectories(const std::string& path, mode_t mode = 0700, std::string* error = nullptr);
bool remove(const std::string& path);            // a file or an empty folder; true if gone
bool removeAll(const std::string& path);         // a folder and everything in it
bool copy(const std::string& from, const std::string& to);  // replaces `to`, atomically
bool move(const std::string& from, const std::string& to);  // rename
std::vector<std::string> list(const std::string& folder);   // entry names, sorted
std::string join(const std::string& a, const std::string& b);

// Takes the group's and others' permissions off a file or folder the program keeps as the
// rider's alone (one an earlier build or a copy left open to them), never through a link: a link
// in its place, anything but a file or a folder, or what another user owns keeps its mode (false).
bool makeOwnerOnly(const std::string& path);

// Why a file that is not there cannot be made (the system's errno: a disk without an inode, a
// folder that cannot be written), learnt by making it (0600) and taking it away again; 0 when
// it is there or can be made. What a library that could not make it does not say.
int creationError(const std::string& path);

namespace testing {
// Called half-way through the data of every atomic write (crash tests). Null = none.
void setMidWriteHook(std::function<void(const std::string& tempPath)> hook);
}  // namespace testing

}  // namespace platform::files
