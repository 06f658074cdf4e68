#include "app/database/DBWalVfs.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace {

struct GatherFile {
    sqlite3_file base;  // first: SQLite sees this
    sqlite3_file* inner;  // the platform's file, in the same block right after this one
    const char* name;  // SQLite's own copy of the name (its pager's), used to pair a log with its database
    GatherFile* wal;  // a database: the log its connection has open
    GatherFile* db;  // a log: its connection's database file
    bool mainDb;
    bool gathers;  // a log paired with its database, or a database in WAL mode (its checkpoints' writes)
    int error;  // a write that failed where it could not be reported; reported by the next call
    char* buf;
    int len;
    sqlite3_int64 start;  // the file offset of buf[0]
};

sqlite3_vfs* gRoot = nullptr;
sqlite3_vfs gVfs;
sqlite3_io_methods gMethods;
constexpr const char* kName = "fennowlark-wal-gather";

// Open database files by the address of their name (one per connection).
std::mutex gOpenMutex;
std::map<const char*, GatherFile*>& openDatabases() {
    static auto* m = new std::map<const char*, GatherFile*>;
    return *m;
}

GatherFile* self(sqlite3_file* f) { return reinterpret_cast<GatherFile*>(f); }
sqlite3_file* inner(sqlite3_file* f) { return self(f)->inner; }

// The system's reason for this thread's last write that failed with an I/O error: SQLite asks
// for it when the failure shows, which for a gathered write is some calls later.
thread_local int tWriteErrno = 0;

// The platform layer grows a shared index by writing one byte at the end of each memory page,
// then maps it and writes through the map. On a file system whose blocks are smaller than a page
// the rest of each page stays a hole, and on a full disk the first store into a hole kills the
// process (SIGBUS). So a writable shared mapping takes its blocks before it is made, on the
// platform layer's own descriptor (a descriptor of ours, closed, would let go of the process's
// locks on the file), and a disk without them fails the mapping with its reason.
using MapCall = void* (*)(void*, size_t, int, int, int, off_t);
MapCall gSystemMap = nullptr;
thread_local int tMapErrno = 0;

// Writes zeros into the holes of [from, end) of `fd`, up to the file's end: a hole reads as
// zeros, so no byte anyone sees changes, and a block that holds data (one any process has
// written, through a write or its map) is never touched. 0, or the system's reason. The
// platform layer places each read and write of its own, so the offset moved here is nobody's.
int fillHoles(int fd, off_t from, off_t end) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return errno;
    end = std::min<off_t>(end, st.st_size);
    static const char zeros[8192] = {};
    for (off_t at = from; at < end;) {
        off_t hole = ::lseek(fd, at, SEEK_HOLE);
        // ENXIO: nothing left of the file; EINVAL: a system that cannot tell holes (all data).
        if (hole < 0) return errno == ENXIO || errno == EINVAL ? 0 : errno;
        if (hole >= end) return 0;
        off_t data = ::lseek(fd, hole, SEEK_DATA);
        if (data < 0 && errno != ENXIO) return errno;
        const off_t holeEnd = data < 0 ? end : std::min(data, end);
        for (at = hole; at < holeEnd;) {
            const size_t n = static_cast<size_t>(std::min<off_t>(holeEnd - at, sizeof zeros));
            const ssize_t written = ::pwrite(fd, zeros, n, at);
            if (written < 0 && errno == EINTR) continue;
            if (written < 0) return errno;
            if (written == 0) return ENOSPC;
            at += written;
        }
    }
    return 0;
}

// 0 once every block of the range is the file's own, or the system's reason it cannot be.
int takeBlocks(int fd, off_t offset, size_t length) {
    int err = 0;
    do err = ::fallocate(fd, 0, offset, static_cast<off_t>(length)) == 0 ? 0 : errno;
    while (err == EINTR);
    // Files without extents (ext2 and ext3, under the ext4 driver too) take no fallocate: their
    // holes are written instead. Only holes: a block any process has written stays as it is.
    // And none is written meanwhile: this process maps each region of the index once (SQLite
    // keeps one map of a file's index per process, and maps under its lock), and the data
    // folder's lock keeps other programs off.
    if (err == EOPNOTSUPP || err == ENOSYS) err = fillHoles(fd, offset, offset + static_cast<off_t>(length));
    return err;
}

void* mapWithBlocks(void* at, size_t length, int protection, int flags, int fd, off_t offset) {
    if ((protection & PROT_WRITE) && (flags & MAP_SHARED) && fd >= 0) {
        if (const int err = takeBlocks(fd, offset, length); err != 0) {
            tMapErrno = err;
            errno = err;
            return MAP_FAILED;
        }
    }
    return gSystemMap(at, length, protection, flags, fd, offset);
}

void backSharedMappings() {
    sqlite3_vfs* platformVfs = sqlite3_vfs_find("unix");
    if (!platformVfs || platformVfs->iVersion < 3 || !platformVfs->xGetSystemCall || !platformVfs->xSetSystemCall) return;
    gSystemMap = reinterpret_cast<MapCall>(platformVfs->xGetSystemCall(platformVfs, "mmap"));
    if (gSystemMap) platformVfs->xSetSystemCall(platformVfs, "mmap", reinterpret_cast<sqlite3_syscall_ptr>(&mapWithBlocks));
}

int innerWrite(GatherFile* f, const void* data, int n, sqlite3_int64 at) {
    const int rc = f->inner->pMethods->xWrite(f->inner, data, n, at);
    if ((rc & 0xff) == SQLITE_IOERR) tWriteErrno = errno;
    return rc;
}

// Writes out what is gathered; a failure is kept for the next call that can report it.
void writeOut(GatherFile* f) {
    if (f->len == 0) return;
    const int rc = innerWrite(f, f->buf, f->len, f->start);
    f->len = 0;
    if (rc != SQLITE_OK && f->error == SQLITE_OK) f->error = rc;
}

// Writes out what is gathered and reports a failure once.
int flush(GatherFile* f) {
    writeOut(f);
    const int rc = f->error;
    f->error = SQLITE_OK;
    return rc;
}

// Before the shared index changes hands or shows a commit or a checkpoint, the files hold what
// it points at.
void flushShared(sqlite3_file* dbFile) {
    if (GatherFile* wal = self(dbFile)->wal) writeOut(wal);
    writeOut(self(dbFile));
}

int xClose(sqlite3_file* f) {
    GatherFile* g = self(f);
    const int flushed = flush(g);
    {
        std::lock_guard lock(gOpenMutex);
        if (g->db && g->db->wal == g) g->db->wal = nullptr;
        if (g->mainDb) {
            auto it = openDatabases().find(g->name);
            if (it != openDatabases().end() && it->second == g) openDatabases().erase(it);
        }
        if (g->wal) g->wal->db = nullptr;
    }
    std::free(g->buf);
    g->buf = nullptr;
    const int rc = g->inner->pMethods->xClose(g->inner);
    return flushed != SQLITE_OK ? flushed : rc;
}

int xRead(sqlite3_file* f, void* out, int n, sqlite3_int64 at) {
    if (const int rc = flush(self(f)); rc != SQLITE_OK) return rc;
    return inner(f)->pMethods->xRead(inner(f), out, n, at);
}

int xWrite(sqlite3_file* f, const void* data, int n, sqlite3_int64 at) {
    GatherFile* g = self(f);
    if (!g->gathers) return innerWrite(g, data, n, at);
    if (g->len > 0 && (at != g->start + g->len || g->len + n > dbvfs::kGatherBytes))
        if (const int rc = flush(g); rc != SQLITE_OK) return rc;
    if (g->error != SQLITE_OK) return flush(g);
    if (n > dbvfs::kGatherBytes) return innerWrite(g, data, n, at);
    if (!g->buf) {
        // Not zeroed: only the part a commit fills is ever touched.
        g->buf = static_cast<char*>(std::malloc(dbvfs::kGatherBytes));
        if (!g->buf) return innerWrite(g, data, n, at);
    }
    if (g->len == 0) g->start = at;
    std::memcpy(g->buf + g->len, data, static_cast<std::size_t>(n));
    g->len += n;
    return SQLITE_OK;
}

int xTruncate(sqlite3_file* f, sqlite3_int64 size) {
    if (const int rc = flush(self(f)); rc != SQLITE_OK) return rc;
    return inner(f)->pMethods->xTruncate(inner(f), size);
}
int xSync(sqlite3_file* f, int flags) {
    if (const int rc = flush(self(f)); rc != SQLITE_OK) return rc;
    return inner(f)->pMethods->xSync(inner(f), flags);
}
int xFileSize(sqlite3_file* f, sqlite3_int64* size) {
    if (const int rc = flush(self(f)); rc != SQLITE_OK) return rc;
    return inner(f)->pMethods->xFileSize(inner(f), size);
}
int xLock(sqlite3_file* f, int level) {
    if (const int rc = flush(self(f)); rc != SQLITE_OK) return rc;
    return inner(f)->pMethods->xLock(inner(f), level);
}
int xUnlock(sqlite3_file* f, int level) {
    writeOut(self(f));
    return inner(f)->pMethods->xUnlock(inner(f), level);
}
int xCheckReservedLock(sqlite3_file* f, int* out) { return inner(f)->pMethods->xCheckReservedLock(inner(f), out); }
// A checkpoint says it is done copying with a file control, before the shared index records
// it. It does not read that control's answer: a copy that failed (a full disk) stays for its
// next call, the truncation or sync, to report, so the checkpoint never counts as done and the
// log it copies from is kept.
int xFileControl(sqlite3_file* f, int op, void* arg) {
    writeOut(self(f));
    return inner(f)->pMethods->xFileControl(inner(f), op, arg);
}
int xSectorSize(sqlite3_file* f) { return inner(f)->pMethods->xSectorSize(inner(f)); }
int xDeviceCharacteristics(sqlite3_file* f) { return inner(f)->pMethods->xDeviceCharacteristics(inner(f)); }
// Platform files of an older method table have no shared index or mapped reads.
bool has(sqlite3_file* f, int version) { return inner(f)->pMethods->iVersion >= version; }

int xShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
    if (!has(f, 2)) return SQLITE_IOERR_SHMMAP;
    // A database with a shared index is in WAL mode: its own writes are a checkpoint's copies.
    self(f)->gathers = true;
    errno = 0;
    tMapErrno = 0;
    const int rc = inner(f)->pMethods->xShmMap(inner(f), page, size, extend, out);
    // Growing the index (a byte at the end of each page) or taking its blocks (mapWithBlocks)
    // found the disk full: that is what it is.
    if (rc == SQLITE_IOERR_SHMSIZE || rc == SQLITE_IOERR_SHMMAP) {
        const int err = rc == SQLITE_IOERR_SHMMAP && tMapErrno != 0 ? tMapErrno : errno;
        tMapErrno = 0;
        if (err == ENOSPC || err == EDQUOT) {
            tWriteErrno = err;
            return SQLITE_FULL;
        }
    }
    return rc;
}
int xShmLock(sqlite3_file* f, int offset, int n, int flags) {
    flushShared(f);
    if (!has(f, 2)) return SQLITE_IOERR_SHMLOCK;
    return inner(f)->pMethods->xShmLock(inner(f), offset, n, flags);
}
void xShmBarrier(sqlite3_file* f) {
    flushShared(f);
    if (has(f, 2)) inner(f)->pMethods->xShmBarrier(inner(f));
}
int xShmUnmap(sqlite3_file* f, int deleteFlag) {
    // Out of WAL mode: writes go straight to the file again.
    if (const int rc = flush(self(f)); rc != SQLITE_OK) return rc;
    self(f)->gathers = false;
    if (!has(f, 2)) return SQLITE_OK;
    return inner(f)->pMethods->xShmUnmap(inner(f), deleteFlag); }
int xFetch(sqlite3_file* f, sqlite3_int64 at, int n, void** out) {
    *out = nullptr;
    if (const int rc = flush(self(f)); rc != SQLITE_OK) return rc;
    if (!has(f, 3)) return SQLITE_OK;
    return inner(f)->pMethods->xFetch(inner(f), at, n, out);
}
int xUnfetch(sqlite3_file* f, sqlite3_int64 at, void* p) {
    if (!has(f, 3)) return SQLITE_OK;
    return inner(f)->pMethods->xUnfetch(inner(f), at, p); }

int xOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    GatherFile* g = self(file);
    std::memset(g, 0, sizeof(GatherFile));
    g->inner = reinterpret_cast<sqlite3_file*>(g + 1);
    const int rc = gRoot->xOpen(gRoot, name, g->inner, flags, outFlags);
    if (rc != SQLITE_OK || !g->inner->pMethods) {
        // SQLite calls no method of a file whose open failed: a platform file left open is closed here.
        if (g->inner->pMethods) g->inner->pMethods->xClose(g->inner);
        g->base.pMethods = nullptr;
        return rc != SQLITE_OK ? rc : SQLITE_CANTOPEN;
    }
    g->name = name;
    g->base.pMethods = &gMethods;
    if (!name) return rc;
    std::lock_guard lock(gOpenMutex);
    if (flags & SQLITE_OPEN_MAIN_DB) {
        g->mainDb = true;
        openDatabases()[name] = g;
    } else if (flags & SQLITE_OPEN_WAL) {
        // Gathered only when its database's barriers and locks can write it out.
        auto it = openDatabases().find(sqlite3_filename_database(name));
        if (it != openDatabases().end() && !it->second->wal) {
            g->db = it->second;
            g->db->wal = g;
            g->gathers = true;
        }
    }
    return rc;
}

// The rest is the platform's, asked with its own object.
int xDelete(sqlite3_vfs*, const char* name, int syncDir) { return gRoot->xDelete(gRoot, name, syncDir); }
int xAccess(sqlite3_vfs*, const char* name, int flags, int* out) { return gRoot->xAccess(gRoot, name, flags, out); }
int xFullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
    return gRoot->xFullPathname(gRoot, name, n, out);
}
void* xDlOpen(sqlite3_vfs*, const char* name) { return gRoot->xDlOpen(gRoot, name); }
void xDlError(sqlite3_vfs*, int n, char* out) { gRoot->xDlError(gRoot, n, out); }
void (*xDlSym(sqlite3_vfs*, void* h, const char* sym))(void) { return gRoot->xDlSym(gRoot, h, sym); }
void xDlClose(sqlite3_vfs*, void* h) { gRoot->xDlClose(gRoot, h); }
int xRandomness(sqlite3_vfs*, int n, char* out) { return gRoot->xRandomness(gRoot, n, out); }
int xSleep(sqlite3_vfs*, int us) { return gRoot->xSleep(gRoot, us); }
int xCurrentTime(sqlite3_vfs*, double* out) { return gRoot->xCurrentTime(gRoot, out); }
int xGetLastError(sqlite3_vfs*, int n, char* out) {
    if (tWriteErrno != 0) return tWriteErrno;
    return gRoot->xGetLastError ? gRoot->xGetLastError(gRoot, n, out) : 0;
}
int xCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) { return gRoot->xCurrentTimeInt64(gRoot, out); }

const char* registerVfs() {
    backSharedMappings();
    gRoot = sqlite3_vfs_find(nullptr);
    // The forwarding above asks for a platform layer of version 2 or more (every build for years).
    if (!gRoot || gRoot->iVersion < 2 || !gRoot->xCurrentTimeInt64) return nullptr;
    gMethods = sqlite3_io_methods{};
    gMethods.iVersion = 3;
    gMethods.xClose = xClose;
    gMethods.xRead = xRead;
    gMethods.xWrite = xWrite;
    gMethods.xTruncate = xTruncate;
    gMethods.xSync = xSync;
    gMethods.xFileSize = xFileSize;
    gMethods.xLock = xLock;
    gMethods.xUnlock = xUnlock;
    gMethods.xCheckReservedLock = xCheckReservedLock;
    gMethods.xFileControl = xFileControl;
    gMethods.xSectorSize = xSectorSize;
    gMethods.xDeviceCharacteristics = xDeviceCharacteristics;
    gMethods.xShmMap = xShmMap;
    gMethods.xShmLock = xShmLock;
    gMethods.xShmBarrier = xShmBarrier;
    gMethods.xShmUnmap = xShmUnmap;
    gMethods.xFetch = xFetch;
    gMethods.xUnfetch = xUnfetch;

    gVfs = sqlite3_vfs{};
    gVfs.iVersion = 2;
    gVfs.szOsFile = static_cast<int>(sizeof(GatherFile)) + gRoot->szOsFile;
    gVfs.mxPathname = gRoot->mxPathname;
    gVfs.zName = kName;
    gVfs.xOpen = xOpen;
    gVfs.xDelete = xDelete;
    gVfs.xAccess = xAccess;
    gVfs.xFullPathname = xFullPathname;
    gVfs.xDlOpen = xDlOpen;
    gVfs.xDlError = xDlError;
    gVfs.xDlSym = xDlSym;
    gVfs.xDlClose = xDlClose;
    gVfs.xRandomness = xRandomness;
    gVfs.xSleep = xSleep;
    gVfs.xCurrentTime = xCurrentTime;
    gVfs.xGetLastError = xGetLastError;
    gVfs.xCurrentTimeInt64 = xCurrentTimeInt64;
    return sqlite3_vfs_register(&gVfs, 0) == SQLITE_OK ? kName : nullptr;
}

}  // namespace

int dbvfs::lastWriteError() { return tWriteErrno; }
void dbvfs::forgetWriteError() { tWriteErrno = 0; }

const char* dbvfs::walGatheringVfs() {
    static const char* name = registerVfs();
    return name;
}
