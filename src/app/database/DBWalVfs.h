#pragma once
// The ride database's files, opened through the platform's own file layer with one change: the
// write-ahead log's writes of a commit are gathered into a few large writes. SQLite writes each
// frame of the log as two calls (its header, then the page): some 60 system calls a commit of a
// replay, one or two now.
//
// Gathered bytes reach the file before anything that could need them there: a read, size or
// truncation of the log, a sync, a file control, closing it, and every barrier or lock change
// of the shared index by the same connection (a commit is made visible to other readers through
// that index only after its barrier). So a commit SQLite reports done is in the file, as it was
// without gathering, whatever the sync setting.
namespace dbvfs {

// The VFS name to open the ride database with, or nullptr if it could not be registered (then
// the default VFS serves).
const char* walGatheringVfs();

// Bytes gathered per log file before they are written out.
inline constexpr int kGatherBytes = 64 * 1024;

}  // namespace dbvfs
