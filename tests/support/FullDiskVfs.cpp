#include "FullDiskVfs.h"

#include <sqlite3.h>

#include <cerrno>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

namespace fulldisk {

namespace {

constexpr std::int64_t kUnlimited = std::numeric_limits<std::int64_t>::max();

std::mutex gMutex;
std::int64_t gBudget = kUnlimited;
bool gBroken = false;
int gRefused = 0;

sqlite3_vfs* gInner = nullptr;
sqlite3_vfs gVfs;
// The platform's method tables, each with its own writes in place of its writes, by table.
// Never destroyed: the program's shared database closes its files at exit, after this file's
// statics would be gone.
std::vector<std::pair<const sqlite3_io_methods*, sqlite3_io_methods>>& methodTables() {
    static auto* tables = new std::vector<std::pair<const sqlite3_io_methods*, sqlite3_io_methods>>;
    return *tables;
}

const sqlite3_io_methods* original(sqlite3_file* f) {
    std::lock_guard lock(gMutex);
    for (const auto& [from, ours] : methodTables())
        if (&ours == f->pMethods) return from;
    return f->pMethods;
}

// The file is the platform's own: its methods serve it, only the table it points at is ours.
int xWrite(sqlite3_file* f, const void* data, int n, sqlite3_int64 at) {
    const sqlite3_io_methods* methods = original(f);
    sqlite3_int64 size = 0;
    if (methods->xFileSize(f, &size) != SQLITE_OK) size = 0;
    const std::int64_t growth = at + n > size ? at + n - size : 0;
    int rc = SQLITE_OK;
    {
        std::lock_guard lock(gMutex);
        if (gBroken) {
            ++gRefused;
            errno = EIO;
            rc = SQLITE_IOERR_WRITE;
        } else if (growth > gBudget) {
            ++gRefused;
            gBudget = 0;
            rc = SQLITE_FULL;
        } else if (gBudget != kUnlimited) {
            gBudget -= growth;
        }
    }
    return rc == SQLITE_OK ? methods->xWrite(f, data, n, at) : rc;
}

int xOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    const int rc = gInner->xOpen(gInner, name, file, flags, outFlags);
    if (rc != SQLITE_OK || !file->pMethods) return rc;
    std::lock_guard lock(gMutex);
    for (const auto& [from, ours] : methodTables())
        if (from == file->pMethods) {
            file->pMethods = &ours;
            return rc;
        }
    sqlite3_io_methods ours = *file->pMethods;
    ours.xWrite = xWrite;
    // Tables are few (one per kind of locking); a vector that never grows again keeps their addresses.
    auto& tables = methodTables();
    if (tables.size() == tables.capacity()) return rc;
    tables.emplace_back(file->pMethods, ours);
    file->pMethods = &tables.back().second;
    return rc;
}

bool registerLayer() {
    gInner = sqlite3_vfs_find(nullptr);
    if (!gInner) return false;
    methodTables().reserve(8);
    gVfs = *gInner;
    gVfs.pNext = nullptr;
    gVfs.zName = "test-full-disk";
    gVfs.xOpen = xOpen;
    return sqlite3_vfs_register(&gVfs, 1) == SQLITE_OK;
}

}  // namespace

bool install() {
    static const bool installed = registerLayer();
    return installed;
}

void fillUpAfter(std::int64_t bytes) {
    std::lock_guard lock(gMutex);
    gBudget = bytes;
}

void failEveryWrite() {
    std::lock_guard lock(gMutex);
    gBroken = true;
}

void makeRoom() {
    std::lock_guard lock(gMutex);
    gBudget = kUnlimited;
    gBroken = false;
    gRefused = 0;
}

int refusedWrites() {
    std::lock_guard lock(gMutex);
    return gRefused;
}

}  // namespace fulldisk
