#include "platform/Paths.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/magic.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <vector>

#include "platform/Files.h"

#ifndef FENNOWLARK_RESOURCES_DIR
#define FENNOWLARK_RESOURCES_DIR "resources"
#endif

namespace platform {

namespace {

// Never destroyed: a background request may still ask for a folder while the program ends.
std::mutex& mutex = *new std::mutex;
std::string& override = *new std::string;

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string home() {
    std::string h = env("HOME");
    if (!h.empty()) return h;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/tmp";
}

std::string chooseDataDir() {
    {
        std::lock_guard lock(mutex);
        if (!override.empty()) return override;
    }
    std::string d = env("FENNOWLARK_DATA_DIR");
    if (!d.empty()) return d;
    std::string xdg = env("XDG_DATA_HOME");
    if (!xdg.empty() && xdg.front() == '/') return files::join(xdg, "fennowlark");  // relative ones are invalid
    return files::join(home(), ".local/share/fennowlark");
}

std::string ensure(const std::string& dir) {
    files::createDirectories(dir, 0700);
    return dir;
}

// One of the program's own folders inside the data folder: the owner's alone, also when an
// earlier build or a copy made it readable by others. A link in its place keeps the mode of the
// folder it names (prepareDataDir refused it if others may write there).
std::string ensurePrivate(const std::string& dir) {
    ensure(dir);
    files::makeOwnerOnly(dir);
    return dir;
}

// Why a folder that holds rides is not the rider's alone, or empty.
std::string notPrivate(const struct stat& st) {
    if (st.st_uid != ::geteuid()) return "belongs to another user (uid " + std::to_string(st.st_uid) + ")";
    if (!(st.st_mode & (S_IWGRP | S_IWOTH))) return {};
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return std::string("can be written by other users (mode ") + mode + ")";
}

// The data folder's lock: the descriptor held open until the process ends (closing it would let
// go), or why none was taken.
int heldLock = -1;
int heldDirLock = -1;  // the folder's own, held beside the file's
std::vector<int>& heldKeptInLocks = *new std::vector<int>;  // the folders its things lie in
// The ride database file's, which holdRideDatabase may add to from the database's queue. Never
// closed while the program runs: closing any descriptor of that file would drop SQLite's own
// record locks on it.
std::mutex& databaseLocksMutex = *new std::mutex;
std::vector<int>& heldDatabaseLocks = *new std::vector<int>;
std::atomic<bool> dataDirHeld{false};
std::string& lockFailure = *new std::string;
std::string& lockFailureCause = *new std::string;
int failFlockWith = 0, failRecordLockWith = 0;  // tests of file systems without locks

// A lock of the whole file that belongs to the open file description, as flock's does, so a
// second opening excludes it also within one process. A descriptor open for reading only can
// hold a shared lock alone, which excludes no other reader: any other lock on the file then
// counts as another program's (two such starting at once both step back, neither runs).
int takeRecordLock(int fd, bool writable) {
    if (failRecordLockWith) return failRecordLockWith;
    struct flock lock {};
    lock.l_type = writable ? F_WRLCK : F_RDLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) return errno;
    if (writable) return 0;
    struct flock other {};
    other.l_type = F_WRLCK;
    other.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_GETLK, &other) != 0) return errno;
    return other.l_type == F_UNLCK ? 0 : EAGAIN;
}

// The process number goes only into the program's own lock file: a regular file of ours with
// one name. Another file linked in its place is locked, never cut or written, nor believed.
bool ownLockFile(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_uid == ::geteuid();
}

// The process and the inode of one line of the system's lists of locks, "1: FLOCK  ADVISORY  WRITE
// 28873 00:29:257 0 EOF" (a lock that belongs to an open file alone lists process -1). The
// device there is the file system's own, which need not be the one stat gives its files (a btrfs
// subvolume has a device of its own): only the inode is read from it.
struct ListedLock {
    long pid = 0;
    unsigned long long inode = 0;
};

std::optional<ListedLock> listedLock(const std::string& line) {
    std::istringstream words(line);
    std::string previous;
    for (std::string word; words >> word; previous = word) {
        const std::size_t first = word.find(':'), last = word.rfind(':');
        if (first == 0 || first == std::string::npos || last == first || last + 1 == word.size() ||
            word.find(':', first + 1) != last)
            continue;
        char* end = nullptr;
        const unsigned long long inode = std::strtoull(word.c_str() + last + 1, &end, 10);
        if (*end != '\0') continue;
        return ListedLock{std::strtol(previous.c_str(), nullptr, 10), inode};
    }
    return std::nullopt;
}

// Whether process `pid` holds a lock on the file `st` now: one of its open files is that file (its
// descriptor stats to the same device and inode) and the system lists a lock of it in
// /proc/PID/fdinfo. A process that has ended, or is not the rider's, holds none that can be told.
// The cached attributes serve: a file system whose server is gone keeps none waiting.
bool holdsLockOn(long pid, const struct stat& st) {
    const std::string process = "/proc/" + std::to_string(pid);
    std::error_code ec;
    for (std::filesystem::directory_iterator it(process + "/fdinfo", ec), end; !ec && it != end; it.increment(ec)) {
        std::ifstream info(it->path());
        bool locked = false;
        for (std::string line; !locked && std::getline(info, line);)
            if (line.rfind("lock:", 0) == 0)
                if (const std::optional<ListedLock> l = listedLock(line.substr(5)); l && l->inode == st.st_ino) locked = true;
        struct statx fd {};
        if (locked &&
            ::statx(AT_FDCWD, (process + "/fd/" + it->path().filename().string()).c_str(), AT_STATX_DONT_SYNC, STATX_INO,
                    &fd) == 0 &&
            makedev(fd.stx_dev_major, fd.stx_dev_minor) == st.st_dev && fd.stx_ino == st.st_ino)
            return true;
    }
    return false;
}

// The process that holds the lock on the file `st` now, or 0 where the system cannot tell. The
// number an earlier holder wrote into the lock file may be a process long ended (or another one by
// now): it is named only when that process holds the lock, else the holder the system lists.
long lockHolder(const struct stat& st, long writtenPid) {
    std::vector<long> candidates;
    if (writtenPid > 0) candidates.push_back(writtenPid);
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);)
        if (const std::optional<ListedLock> l = listedLock(line); l && l->inode == st.st_ino && l->pid > 0)
            candidates.push_back(l->pid);
    for (const long pid : candidates)
        if (holdsLockOn(pid, st)) return pid;
    return 0;
}

// `path` without the slashes that end it ("/" stays).
std::string withoutEndSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// Makes `dir` and the missing folders above it (0700): 0, or the system's reason and the folder
// that could not be made.
int makeFolders(const std::string& dir, std::string* failed) {
    const std::string path = withoutEndSlashes(dir);
    *failed = path;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    if (errno != ENOENT) return errno;
    const std::string parent = std::filesystem::path(path).parent_path().string();
    if (!parent.empty() && parent != path)
        if (const int why = makeFolders(parent, failed)) return why;
    *failed = path;
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    // What stands there now may be a link to nowhere, or a file made meanwhile.
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

}  // namespace

void Paths::setDataDir(const std::string& dir) {
    std::lock_guard lock(mutex);
    override = dir;
}

std::string Paths::dataDir() { return ensure(chooseDataDir()); }

bool Paths::prepareDataDir(std::string* error) {
    const std::string dir = chooseDataDir();
    auto refuse = [&](const std::string& why) {
        if (error) *error = "cannot use the data folder \"" + dir + "\": " + why + ".";
        return false;
    };
    std::string notMade;
    if (const int why = files::exists(dir) ? 0 : makeFolders(dir, &notMade))
        return refuse("it cannot be created (" + (notMade == withoutEndSlashes(dir) ? std::string() : "\"" + notMade + "\": ") +
                      std::strerror(why) + ")");
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) return refuse(std::string("it cannot be read (") + std::strerror(errno) + ")");
    if (!S_ISDIR(st.st_mode)) return refuse("it is not a folder");
    if (const std::string why = notPrivate(st); !why.empty())
        return refuse("it " + why +
                      (st.st_uid != ::geteuid() ? "; choose a folder of your own" : "; make it private with chmod 700"));
    // The program makes its own folders private, but never through a link: what one names must
    // be private already.
    for (const char* inner : {"Documents", "Library", "Library/Caches", "Library/Preferences"}) {
        const std::string path = files::join(dir, inner);
        struct stat link {}, target {};
        if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode) || ::stat(path.c_str(), &target) != 0) continue;
        if (const std::string why = notPrivate(target); !why.empty())
            return refuse(std::string("its \"") + inner + "\" is a link to a folder that " + why +
                          "; put a folder of your own in its place");
    }
    return true;
}

namespace {

// How one lock of the data folder went: taken, held by another program, or refused by the file
// system (its words).
struct LockTry {
    bool taken = false;
    bool heldElsewhere = false;
    std::string refused;
};

LockTry lockWhole(int fd, bool writable) {
    const int why = failFlockWith ? failFlockWith : (::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno);
    if (why == 0) return {true, false, {}};
    if (why == EWOULDBLOCK) return {false, true, {}};
    // Some network and user-space file systems refuse flock but keep record locks.
    const int recordWhy = takeRecordLock(fd, writable);
    if (recordWhy == 0) return {true, false, {}};
    if (recordWhy == EAGAIN || recordWhy == EACCES) return {false, true, {}};
    return {false, false,
            std::string(std::strerror(why)) + (recordWhy == why ? std::string() : std::string(", ") + std::strerror(recordWhy))};
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// What stands where a regular file should, as a refusal names it.
std::string kindOf(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISLNK(mode)) return "a symbolic link";
    return "a device";
}

// The lock file, which carries the holder's number. Opened without following a link and without
// waiting: a FIFO in its place would hold an open for reading until something writes to it. What
// is no regular file is not used: a link may lead to a device (/dev/zero) or to a file of the
// rider's, neither of them the program's to lock.
struct LockFile {
    int fd = -1;
    bool writable = false;
    bool made = false;       // here, so a program refused takes it away again
    int openWhy = 0;         // why it could not be opened for writing
    std::string notRegular;  // what stands in its place instead ("a FIFO")
    LockTry lock;
};

LockFile lockTheFile(const std::string& file) {
    constexpr int kHow = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    LockFile f;
    f.fd = ::open(file.c_str(), O_RDWR | kHow);
    if (f.fd < 0 && errno == ENOENT) {
        f.fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | kHow, 0600);
        f.made = f.fd >= 0;
        if (f.fd < 0 && errno == EEXIST) f.fd = ::open(file.c_str(), O_RDWR | kHow);  // made meanwhile
    }
    f.writable = f.fd >= 0;
    f.openWhy = f.fd < 0 ? errno : 0;
    if (f.fd < 0) f.fd = ::open(file.c_str(), O_RDONLY | kHow);
    // A socket opens not at all, a link is not followed.
    struct stat st {};
    const bool seen = f.fd >= 0 ? ::fstat(f.fd, &st) == 0 : ::lstat(file.c_str(), &st) == 0;
    if (seen && !S_ISREG(st.st_mode)) {
        f.notRegular = kindOf(st.st_mode);
        if (f.fd >= 0) ::close(f.fd);
        f.fd = -1;
        return f;
    }
    if (f.fd >= 0) f.lock = lockWhole(f.fd, f.writable);
    return f;
}

// The folder's own lock, which every program takes too: one that found no room for the lock file
// (or a folder it cannot write in) and one that made it still keep each other out. Where only
// record locks work it is a shared one (a folder opens for reading only); the file's tells two
// programs starting at once apart.
struct FolderLock {
    int fd = -1;
    int openWhy = 0;
    LockTry lock;
};

FolderLock lockTheFolder(const std::string& dir) {
    FolderLock d;
    d.fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    d.openWhy = d.fd < 0 ? errno : 0;
    if (d.fd >= 0) d.lock = lockWhole(d.fd, false);
    return d;
}

// The folders the data folder's things really lie in, beside the data folder: "Documents" holds
// the ride database, "Library" the secrets and settings and its folders the caches. Any may be a
// link to a folder of the rider's own, which another data folder's link may name too (or which
// another's link names from inside this one), so the folder it really is gets a lock as well.
constexpr const char* kKeptIn[] = {"Documents", "Library", "Library/Caches", "Library/Preferences"};

struct KeptIn {
    std::string inner;  // as the data folder names it
    std::string where;  // what that really is
    int fd = -1;
    struct stat st {};
};

// How a refusal names one: its "Documents" ("/where/it/really/is").
std::string named(const std::string& dir, const KeptIn& k) {
    const std::string path = files::join(dir, k.inner);
    return "its \"" + k.inner + "\"" + (k.where.empty() || k.where == path ? std::string() : " (\"" + k.where + "\")");
}

std::string realPath(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    const std::string found = real ? real : "";
    std::free(real);
    return found;
}

// Where the link `path` leads in the end, through links to links, also when what it names is not
// made yet; `path` itself when it is no link, empty when it loops.
std::string linkEnd(std::string path) {
    for (int hop = 0; hop < 40; ++hop) {  // as many as the system follows
        std::vector<char> target(PATH_MAX);
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0) return errno == EINVAL || errno == ENOENT ? path : std::string();
        const std::filesystem::path to(std::string(target.data(), static_cast<std::size_t>(n)));
        path = to.is_absolute() ? to.string() : (std::filesystem::path(path).parent_path() / to).string();
    }
    return {};
}

// Each folder to hold, opened (none twice, nor the data folder itself).
std::vector<KeptIn> keptInFolders(const std::string& dir, int dirFd, std::vector<std::string>& made) {
    std::vector<KeptIn> wanted;
    for (const char* inner : kKeptIn) {
        // One the program would make anyway is made now, so that it is held from the start.
        const std::string path = files::join(dir, inner);
        struct stat seen {};
        if (::lstat(path.c_str(), &seen) != 0 && errno == ENOENT && ::mkdir(path.c_str(), 0700) == 0) made.push_back(path);
        wanted.push_back({inner, realPath(path), ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), {}});
    }
    struct stat dirSt {};
    const bool dirKnown = dirFd >= 0 && ::fstat(dirFd, &dirSt) == 0;
    std::vector<KeptIn> folders;
    for (KeptIn& k : wanted) {
        if (k.fd < 0) continue;
        if (::fstat(k.fd, &k.st) != 0 || (dirKnown && sameFile(k.st, dirSt)) ||
            std::any_of(folders.begin(), folders.end(), [&k](const KeptIn& o) { return sameFile(o.st, k.st); })) {
            ::close(k.fd);
            continue;
        }
        folders.push_back(k);
    }
    return folders;
}

struct KeptInLocks {
    std::vector<KeptIn> folders;    // a descriptor of each one held
    std::vector<std::string> made;  // here, to be held from the start
    int held = -1;                  // the one another program holds
    int unlocked = -1;              // the first whose file system takes no lock
    std::string unlockedWhy;
};

// Always in one order (of their numbers on the disk), so that two programs that want the same
// ones never each hold one the other wants.
KeptInLocks lockKeptIn(const std::string& dir, int dirFd) {
    KeptInLocks k;
    k.folders = keptInFolders(dir, dirFd, k.made);
    std::sort(k.folders.begin(), k.folders.end(), [](const KeptIn& a, const KeptIn& b) {
        return std::pair(a.st.st_dev, a.st.st_ino) < std::pair(b.st.st_dev, b.st.st_ino);
    });
    for (std::size_t i = 0; i < k.folders.size(); ++i) {
        const LockTry on = lockWhole(k.folders[i].fd, false);
        if (on.heldElsewhere) {
            k.held = static_cast<int>(i);
            break;
        }
        if (!on.taken) {
            if (k.unlocked < 0) k.unlocked = static_cast<int>(i), k.unlockedWhy = on.refused;
            ::close(k.folders[i].fd);
            k.folders[i].fd = -1;
        }
    }
    return k;
}

// File systems whose flock is a record lock of the whole file (on the server, or in the kernel)
// and would meet SQLite's own: NFS, SMB and 9P.
bool flockIsARecordLock(int fd) {
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0) return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case NFS_SUPER_MAGIC:
    case SMB_SUPER_MAGIC:
    case CIFS_SUPER_MAGIC:
    case SMB2_SUPER_MAGIC:
    case V9FS_MAGIC:
        return true;
    default:
        return false;
    }
}

// The ride database file itself, by its device and inode, wherever its name leads, and its journal
// files that are there (SQLite names them after the file it reaches, links followed): a hard link of
// it in another data folder (a copy made with cp -al) reaches it past every folder's lock, and
// another data folder's link may name a journal of it. Never the folder a link leads into, where
// other data folders' databases may lie. flock alone: SQLite's record locks on these files are the
// process's own, so a record lock of ours would merge with them and go with their first unlock.
// Where flock is refused, or would be a record lock, the folders' locks stand alone. The data
// folder's own file, when missing, is made by the database under the folders' locks, and
// holdRideDatabase takes it then.
constexpr const char* kJournalSuffixes[] = {"-journal", "-wal", "-shm"};

struct DatabaseLock {
    std::vector<int> fds;   // kept open while the program runs, held or not (SQLite may have them open)
    bool fileHeld = false;  // the database file itself, by the first of them
    int heldFd = -1;        // open on what another program holds
    std::string heldName;   // that, as the data folder names it ("Documents/database.sqlite3-wal")
    std::string heldWhere;  // and where it really is
    std::string journalOf;  // the database beside it whose journal file the ride database is named as
    bool notUsable = false; // heldWhere is refused, held or not: named as journalOf's journal file, or
                            // (without journalOf) a journal name of the ride database that holds a database
    std::string made;       // the file made here at a link's end, so that a program refused takes it away
};

int openToHold(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); }

// Whether a descriptor in `fds` is open on the file `st`.
bool openIn(const std::vector<int>& fds, const struct stat& st) {
    return std::any_of(fds.begin(), fds.end(), [&st](int fd) {
        struct stat seen {};
        return ::fstat(fd, &seen) == 0 && sameFile(seen, st);
    });
}

// Whether the open file is an SQLite database: its header, which no journal file of one begins with.
bool isDatabase(int fd) {
    static constexpr char kHeader[] = "SQLite format 3";  // with its 0, 16 bytes
    char head[sizeof kHeader] = {};
    return ::pread(fd, head, sizeof head, 0) == static_cast<ssize_t>(sizeof head) &&
           std::memcmp(head, kHeader, sizeof head) == 0;
}

// The name SQLite gives the file `path`, links followed, also when it is not made yet (in a folder
// that is); empty when there is none.
std::string realName(const std::string& path) {
    if (std::string real = realPath(path); !real.empty()) return real;
    const std::filesystem::path end = linkEnd(path);
    const std::string folder = end.empty() ? std::string() : realPath(end.parent_path().string());
    return folder.empty() ? std::string() : (std::filesystem::path(folder) / end.filename()).string();
}

// Holds the database file `path` and its journal files, none a descriptor in `held` is open on
// already, and stops at the first another program holds. A journal file is reached as SQLite
// reaches it, links followed, also while the database is not made yet. Only a regular file is
// opened, and a descriptor opened stays open: once SQLite has the file open, closing any descriptor
// of it would drop SQLite's record locks. A journal name that holds a database (another data
// folder's, linked there, that no program uses now) stops it too: SQLite would take that file for
// this one's journal, and delete it or write over it.
void holdDatabaseFiles(const std::string& path, const std::vector<int>& held, DatabaseLock& d) {
    const std::string where = realName(path);
    if (where.empty()) return;
    bool holding = true;  // until flock is refused there, or is a record lock
    const std::string suffixes[] = {"", kJournalSuffixes[0], kJournalSuffixes[1], kJournalSuffixes[2]};
    for (const std::string& suffix : suffixes) {
        struct stat st {};
        const bool there = ::stat((where + suffix).c_str(), &st) == 0 && S_ISREG(st.st_mode);
        if (!there || openIn(held, st) || openIn(d.fds, st)) continue;
        const int fd = openToHold(where + suffix);
        if (fd < 0) continue;
        if (holding && flockIsARecordLock(fd)) holding = false;
        if (holding) {
            const int why = failFlockWith ? failFlockWith : (::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno);
            if (why == EWOULDBLOCK) {
                d.heldFd = fd;
                d.heldName = std::string(Paths::kRideDatabase) + suffix;
                d.heldWhere = where + suffix;
                return;
            }
            if (suffix.empty()) d.fileHeld = why == 0;
            holding = why == 0;  // flock refused there: none of its files is held
        }
        d.fds.push_back(fd);
        if (!suffix.empty() && isDatabase(fd)) {
            d.notUsable = true;
            d.heldName = std::string(Paths::kRideDatabase) + suffix;
            d.heldWhere = where + suffix;
            return;
        }
    }
}

// A ride database whose name (`where`, links followed) is that of a journal file of a database
// beside it: SQLite opening that one takes this file for its journal, and deletes it or writes over
// it. It is refused while that database is in use, and whenever it is no database of its own yet
// (not made, or that one's journal indeed): a database made or taken there would be lost to the
// next program that opens the other. One already there, whose rides are its own, serves while the
// other is not in use (that one is then refused: holdDatabaseFiles), its own file held before the
// other is asked, so that two starting at once never both run. A probe's flock is let go at once:
// this program has nothing of the other open.
void refuseIfNamedAsAJournal(const std::string& where, DatabaseLock& d) {
    for (const char* suffix : kJournalSuffixes) {
        const std::size_t length = std::strlen(suffix);
        if (where.size() <= length || where.compare(where.size() - length, length, suffix) != 0) continue;
        const std::string beside = where.substr(0, where.size() - length);
        struct stat besideSt {}, st {};
        if (::lstat(beside.c_str(), &besideSt) != 0 || !S_ISREG(besideSt.st_mode)) return;  // a link names its own
        const int fd = openToHold(beside);
        if (fd < 0) return;
        const bool inUse = !flockIsARecordLock(fd) && !failFlockWith && ::flock(fd, LOCK_EX | LOCK_NB) != 0 &&
                           errno == EWOULDBLOCK;
        const int own = ::open(where.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        const bool database = own >= 0 && ::fstat(own, &st) == 0 && S_ISREG(st.st_mode) && !sameFile(st, besideSt) &&
                              isDatabase(own);
        if (own >= 0) ::close(own);  // held already by a descriptor of its own, when it is there
        if (inUse || !database) {
            d.heldName = Paths::kRideDatabase;
            d.heldWhere = where;
            d.journalOf = beside;
            d.notUsable = !inUse;
        }
        if (inUse) d.heldFd = fd;  // names its holder
        else ::close(fd);
        return;
    }
}

// A ride database that is a link to a file not made yet is made now, where SQLite would make it, so
// that it is held from the start. The folder it leads into is held only while the file is made
// there: by a program that makes its own file in it just now (asked again a few times), or for
// good by one that keeps its things in it (its "Documents", whose ride database this name may be):
// then the database is another's, and `d` says so. `own`: the folders held here already.
void makeAtLinkEnd(const std::string& path, const std::vector<struct stat>& own, DatabaseLock& d) {
    constexpr int kAsks = 20;
    constexpr auto kBetweenAsks = std::chrono::milliseconds(5);
    const std::filesystem::path end = linkEnd(path);
    if (end.empty() || end.string() == path) return;
    const int folder = ::open(end.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat folderSt {};
    if (folder < 0 || ::fstat(folder, &folderSt) != 0) {
        if (folder >= 0) ::close(folder);
        return;  // SQLite cannot make it there either
    }
    if (std::none_of(own.begin(), own.end(), [&folderSt](const struct stat& o) { return sameFile(o, folderSt); })) {
        LockTry brief = lockWhole(folder, false);
        for (int ask = 1; brief.heldElsewhere && ask < kAsks; ++ask) {
            std::this_thread::sleep_for(kBetweenAsks);
            brief = lockWhole(folder, false);
        }
        if (brief.heldElsewhere) {
            d.heldFd = folder;
            d.heldName = Paths::kRideDatabase;
            d.heldWhere = end.string();
            return;
        }
    }
    // Under that folder's lock, which a database beside it is made under too.
    refuseIfNamedAsAJournal(realName(path), d);
    if (d.heldFd >= 0 || d.notUsable) {
        ::close(folder);
        return;
    }
    const int made = ::open(end.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (made >= 0) {
        d.made = end.string();
        ::close(made);  // nothing else has it open yet
    }
    holdDatabaseFiles(path, {}, d);
    ::close(folder);  // lets go of it, the file being held now
}

DatabaseLock lockTheDatabase(const std::string& path, const std::vector<struct stat>& own) {
    DatabaseLock d;
    struct stat st {}, link {};
    if (::stat(path.c_str(), &st) != 0 && errno == ENOENT && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        makeAtLinkEnd(path, own, d);
        return d;
    }
    holdDatabaseFiles(path, {}, d);
    if (d.heldFd < 0 && !d.notUsable) refuseIfNamedAsAJournal(realName(path), d);
    return d;
}

// The number a holder wrote into the lock file: believed only from the program's own file.
long writtenPid(const LockFile& f) {
    char text[24] = {};
    const ssize_t n = f.fd >= 0 && ownLockFile(f.fd) ? ::pread(f.fd, text, sizeof text - 1, 0) : 0;
    return n > 0 ? std::strtol(text, nullptr, 10) : 0;
}

// What another program holds of the data folder, as a refusal names it ("it is", its
// "Documents" ... "is"), and that file as stat sees it.
struct HeldElsewhere {
    std::string what;
    std::optional<struct stat> file;  // none: not known
    long writtenPid = 0;
};

std::optional<HeldElsewhere> heldElsewhere(const std::string& dir, const LockFile& file, const FolderLock& folder,
                                           const KeptInLocks& keptIn, const DatabaseLock& database) {
    int fd = -1;
    HeldElsewhere h{"it is", {}, 0};
    if (file.lock.heldElsewhere || folder.lock.heldElsewhere) {
        fd = file.lock.heldElsewhere ? file.fd : folder.fd;
        h.writtenPid = writtenPid(file);  // a folder held elsewhere has none
    } else if (keptIn.held >= 0) {
        const KeptIn& k = keptIn.folders[static_cast<std::size_t>(keptIn.held)];
        fd = k.fd;
        h.what = named(dir, k) + " is";
    } else if (database.heldFd >= 0) {
        fd = database.heldFd;
        h.what = named(dir, {database.heldName, database.heldWhere, -1, {}});
        if (!database.journalOf.empty()) h.what += " has the name of a journal file of \"" + database.journalOf + "\", which";
        h.what += " is";
    } else {
        return std::nullopt;
    }
    if (struct stat st {}; ::fstat(fd, &st) == 0) h.file = st;
    return h;
}

// A refused program leaves the folder as it found it: what it made goes (the lock file only while
// it is the one made here), and what it opened is closed, with the locks of its own it may have
// taken (a read lock is shared, and would be taken for the holder's).
void giveBack(const std::string& lockFileName, LockFile& file, FolderLock& folder, KeptInLocks& keptIn,
              DatabaseLock& database) {
    struct stat madeSt {}, seen {};
    if (file.made && file.lock.taken && ::fstat(file.fd, &madeSt) == 0 && ::lstat(lockFileName.c_str(), &seen) == 0 &&
        sameFile(madeSt, seen))
        ::unlink(lockFileName.c_str());
    // The database file made at a link's end is held by the first of these descriptors.
    if (!database.made.empty() && database.fileHeld && ::fstat(database.fds.front(), &madeSt) == 0 &&
        ::lstat(database.made.c_str(), &seen) == 0 && sameFile(madeSt, seen))
        ::unlink(database.made.c_str());
    for (auto it = keptIn.made.rbegin(); it != keptIn.made.rend(); ++it) ::rmdir(it->c_str());
    for (int* fd : {&file.fd, &folder.fd, &database.heldFd})
        if (*fd >= 0) ::close(*fd), *fd = -1;
    for (const int fd : database.fds) ::close(fd);
    database.fds.clear();
    for (KeptIn& k : keptIn.folders)
        if (k.fd >= 0) ::close(k.fd), k.fd = -1;
}

// The command name the system keeps for process `pid` (at most 15 bytes), as it stands: the text
// it goes into is made printable once, where it is shown. Empty when it says nothing (blanks alone).
std::string commandName(long pid) {
    char name[64] = {};
    const int fd = ::open(("/proc/" + std::to_string(pid) + "/comm").c_str(), O_RDONLY | O_CLOEXEC);
    const ssize_t n = fd >= 0 ? ::read(fd, name, sizeof name - 1) : 0;
    if (fd >= 0) ::close(fd);
    std::string text(name, n > 0 ? static_cast<std::size_t>(n) : 0);
    if (!text.empty() && text.back() == '\n') text.pop_back();  // the system's, after the name
    return text.find_first_not_of(' ') == std::string::npos ? std::string() : text;
}

// Whether process `pid` is a fennowlark: it runs this very program, or one of that name.
bool isFennowlark(long pid) {
    struct stat theirs {}, ours {};
    if (::stat(("/proc/" + std::to_string(pid) + "/exe").c_str(), &theirs) == 0 && ::stat("/proc/self/exe", &ours) == 0 &&
        sameFile(theirs, ours))
        return true;
    return commandName(pid) == "fennowlark";
}

// The holder as a refusal names it: the process the system shows holding the lock now, as what it
// is ("another fennowlark (process N)", "another program, flock (process N)"), or "another
// program" where the system cannot tell.
std::string holderNamed(long pid, bool* fennowlark) {
    *fennowlark = pid > 0 && isFennowlark(pid);
    if (pid <= 0) return "another program";
    const std::string process = "(process " + std::to_string(pid) + ")";
    if (*fennowlark) return "another fennowlark " + process;
    const std::string name = commandName(pid);
    return "another program" + (name.empty() ? std::string() : ", " + name) + " " + process;
}

// Holds what was taken until the process ends, and says why where no lock could be taken.
void keep(const std::string& dir, LockFile& file, FolderLock& folder, KeptInLocks& keptIn, DatabaseLock& database) {
    for (const KeptIn& k : keptIn.folders)
        if (k.fd >= 0) heldKeptInLocks.push_back(k.fd);
    {
        std::lock_guard lock(databaseLocksMutex);
        heldDatabaseLocks.insert(heldDatabaseLocks.end(), database.fds.begin(), database.fds.end());
    }
    std::string why;
    if (!file.lock.taken && !folder.lock.taken) {
        if (!file.lock.refused.empty() || !folder.lock.refused.empty())
            why = "its file system refuses locks: " + (file.lock.refused.empty() ? folder.lock.refused : file.lock.refused);
        else
            why = std::string("\"") + Paths::kLockFileName + "\" cannot be opened: " +
                  std::strerror(file.openWhy ? file.openWhy : folder.openWhy);
    } else if (keptIn.unlocked >= 0) {
        why = named(dir, keptIn.folders[static_cast<std::size_t>(keptIn.unlocked)]) +
              " is on a file system that refuses locks: " + keptIn.unlockedWhy;
    }
    if (!why.empty()) {
        std::lock_guard lock(mutex);
        lockFailureCause = why;
        lockFailure = "no lock can be taken on the data folder \"" + dir + "\" (" + why +
                      "): nothing keeps a second fennowlark from using it at the same time, so run only one on it";
    }
    if (file.lock.taken && file.writable && ownLockFile(file.fd)) {
        // For the message of a program refused meanwhile; without it that message only lacks the number.
        const std::string pid = std::to_string(::getpid()) + "\n";
        (void)(::ftruncate(file.fd, 0) == 0 && ::pwrite(file.fd, pid.data(), pid.size(), 0) > 0);
    }
    if (file.lock.taken) heldLock = file.fd;
    else if (file.fd >= 0) ::close(file.fd);
    if (folder.lock.taken) heldDirLock = folder.fd;
    else if (folder.fd >= 0) ::close(folder.fd);
    if (heldLock < 0) heldLock = heldDirLock;
    dataDirHeld = heldLock >= 0;
}

}  // namespace

bool Paths::lockDataDir(std::string* error, LockRefusal* refusal) {
    if (heldLock >= 0 || !lockFailure.empty()) return true;  // once per process
    const std::string dir = chooseDataDir();
    auto refuse = [&](LockRefusal why, const std::string& text) {
        if (error) *error = "cannot use the data folder \"" + dir + "\": " + text + ".";
        if (refusal) *refusal = why;
        return false;
    };
    // One lock after another, the first another program holds ending it: the lock file's, the
    // folder's own, the folders its things lie in, the ride database file's.
    const std::string lockFileName = files::join(dir, kLockFileName);
    LockFile file = lockTheFile(lockFileName);
    if (!file.notRegular.empty())
        return refuse(LockRefusal::Unusable,
                      std::string("its \"") + kLockFileName + "\" is not a regular file (" + file.notRegular + "); remove it");
    bool held = file.lock.heldElsewhere;
    FolderLock folder = held ? FolderLock{} : lockTheFolder(dir);
    held = held || folder.lock.heldElsewhere;
    KeptInLocks keptIn = held ? KeptInLocks{} : lockKeptIn(dir, folder.fd);
    held = held || keptIn.held >= 0;
    std::vector<struct stat> own;  // the folders held here: a link's end in one is made without more
    if (struct stat st {}; folder.lock.taken && ::fstat(folder.fd, &st) == 0) own.push_back(st);
    for (const KeptIn& k : keptIn.folders)
        if (k.fd >= 0) own.push_back(k.st);
    DatabaseLock database = held ? DatabaseLock{} : lockTheDatabase(files::join(dir, kRideDatabase), own);

    if (database.notUsable) {
        const std::string what = named(dir, {database.heldName, database.heldWhere, -1, {}});
        giveBack(lockFileName, file, folder, keptIn, database);
        return refuse(LockRefusal::Unusable,
                      database.journalOf.empty()
                          ? what + " is another database, which SQLite would take for this one's journal file and destroy; "
                                   "give it another name"
                          : what + " has the name of a journal file of \"" + database.journalOf +
                                "\": SQLite would take a database there for that one's journal file and destroy it; give it "
                                "another name");
    }
    const std::optional<HeldElsewhere> other = heldElsewhere(dir, file, folder, keptIn, database);
    if (!other) {
        keep(dir, file, folder, keptIn, database);
        return true;
    }
    giveBack(lockFileName, file, folder, keptIn, database);
    bool fennowlark = false;
    const std::string holder = holderNamed(other->file ? lockHolder(*other->file, other->writtenPid) : 0, &fennowlark);
    return refuse(fennowlark ? LockRefusal::AnotherFennowlark : LockRefusal::AnotherProgram,
                  other->what + " in use by " + holder + "; one program at a time may use a data folder");
}

void Paths::holdRideDatabase(const std::string& path) {
    if (!dataDirHeld) return;
    const std::string ours = files::join(chooseDataDir(), kRideDatabase);
    struct stat given {}, kept {};
    if (::stat(path.c_str(), &given) != 0 || ::stat(ours.c_str(), &kept) != 0 || !sameFile(given, kept)) return;
    // Made here after the folders were locked, so another program reaches it only through a folder
    // held here, or a link made to it this moment: that one is let be. Its journal files, made by
    // SQLite as it opened the file, are held from now on.
    std::lock_guard lock(databaseLocksMutex);
    DatabaseLock database;
    holdDatabaseFiles(ours, heldDatabaseLocks, database);
    heldDatabaseLocks.insert(heldDatabaseLocks.end(), database.fds.begin(), database.fds.end());
    if (database.heldFd >= 0) heldDatabaseLocks.push_back(database.heldFd);  // kept open all the same
}

std::string Paths::dataDirLockFailure() {
    std::lock_guard lock(mutex);
    return lockFailure;
}

std::string Paths::dataDirLockFailureCause() {
    std::lock_guard lock(mutex);
    return lockFailureCause;
}

void Paths::failLocksForTesting(int flockError, int recordLockError) {
    failFlockWith = flockError;
    failRecordLockWith = recordLockError;
}

void Paths::releaseDataDirLockForTesting() {
    if (heldLock >= 0 && heldLock != heldDirLock) ::close(heldLock);
    if (heldDirLock >= 0) ::close(heldDirLock);
    heldLock = heldDirLock = -1;
    for (const int fd : heldKeptInLocks) ::close(fd);
    heldKeptInLocks.clear();
    dataDirHeld = false;
    {
        std::lock_guard lock(databaseLocksMutex);
        for (const int fd : heldDatabaseLocks) ::close(fd);
        heldDatabaseLocks.clear();
    }
    std::lock_guard lock(mutex);
    lockFailure.clear();
    lockFailureCause.clear();
}

std::string Paths::documents() { return ensurePrivate(files::join(chooseDataDir(), "Documents")); }
std::string Paths::caches() { return ensurePrivate(files::join(chooseDataDir(), "Library/Caches")); }
std::string Paths::preferences() { return ensurePrivate(files::join(chooseDataDir(), "Library/Preferences")); }
std::string Paths::temp() { return ensurePrivate(files::join(chooseDataDir(), "tmp")); }

bool Paths::emptyTemp() {
    namespace fs = std::filesystem;
    const fs::path dir = files::join(chooseDataDir(), "tmp");
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(dir, ec);
    if (!fs::exists(st)) return true;
    // Anything but a folder of our own in its place (a link above all) goes itself; its target
    // is not ours to empty. temp() makes a new folder when next asked.
    if (!fs::is_directory(st)) return fs::remove(dir, ec) && !ec;
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
    bool whole = !ec;
    for (const fs::path& entry : entries) {
        std::error_code removeError;
        fs::remove_all(entry, removeError);  // a link inside goes, not what it names
        whole = whole && !removeError;
    }
    return whole;
}

std::string Paths::resources() {
    std::string r = env("FENNOWLARK_RESOURCES_DIR");
    return r.empty() ? std::string(FENNOWLARK_RESOURCES_DIR) : r;
}

std::string Paths::resource(const std::string& name, const std::string& type) {
    std::string file = type.empty() ? name : name + "." + type;
    if (file.empty() || file.find("..") != std::string::npos) return {};
    std::string root = resources();
    std::string direct = files::join(root, file);
    if (files::exists(direct)) return direct;
    if (file.find('/') != std::string::npos) return {};
    std::vector<std::string> found;
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename() == file && it->is_regular_file(ec)) found.push_back(it->path().string());
    if (found.empty()) return {};
    std::sort(found.begin(), found.end());  // deterministic when a name repeats
    return found.front();
}

}  // namespace platform
