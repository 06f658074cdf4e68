#pragma once
// A disk that fills up, for tests: a SQLite file layer in front of the platform's that lets
// files grow by a budget of bytes and then refuses every write that needs new room, as a full
// disk does (SQLITE_FULL); writing over what a file already holds goes on working, as it does
// on a full disk. Or a disk that fails every write (an I/O error, EIO).
//
// It becomes the default layer, so it must be installed before the program opens its first
// database (the ride database's own layer forwards to the default it finds then): call
// install() from a static initializer of the test file. Until a test arms it, it only forwards.
#include <cstdint>

namespace fulldisk {

bool install();
// From now on files may grow by `bytes` more in all.
void fillUpAfter(std::int64_t bytes);
// Every write fails with an I/O error.
void failEveryWrite();
// Room again, and writes that work.
void makeRoom();
// Writes refused since the last makeRoom().
int refusedWrites();

}  // namespace fulldisk
