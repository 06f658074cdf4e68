#pragma once
// The ride database's files, opened through the platform's own file layer with one change: the
// write-ahead log's writes of a commit, and a checkpoint's copies into the database, are
// gathered into a few large writes. SQLite writes each frame of the log as two calls (its
// header, then the page) and copies a page a call: some 60 system calls a commit of a replay
// and hundreds a checkpoint, a few now.
//
// Gathered bytes reach the file before anything that could need them there: a read, size or
// truncation of the file, a sync, a file control (a checkpoint ends its copying with one),
// a lock change, closing it, and every barrier or lock change of the shared index by the same
// connection (a commit or checkpoint is shown to other readers through that index only after
// these). So what SQLite reports done is in the files, as it was without gathering, whatever
// the sync setting. A database file gathers only in WAL mode (while it has a shared index).
//
// The shared index gets real blocks before SQLite maps a new region of it, so a full disk is
// SQLITE_FULL, never a store through the map into a hole (SIGBUS). Every database of the program
// that keeps a log opens through this layer.
namespace dbvfs {

// The VFS name to open the ride database with, or nullptr if it could not be registered (then
// the default VFS serves).
const char* walGatheringVfs();

// The system's reason (an errno) for this thread's last write that failed with an I/O error
// since forgetWriteError (0: none). SQLite keeps no reason for some of its errors, and a
// gathered write fails some calls after it was made.
int lastWriteError();
void forgetWriteError();

// Bytes gathered per log file before they are written out.
inline constexpr int kGatherBytes = 64 * 1024;

}  // namespace dbvfs
