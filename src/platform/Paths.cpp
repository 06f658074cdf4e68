#include "platform/Paths.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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

// A file as the system names it in its lists of locks, between blanks: " MAJOR:MINOR:INODE ".
std::string lockListName(const struct stat& st) {
    char name[64];
    std::snprintf(name, sizeof name, " %02x:%02x:%llu ", major(st.st_dev), minor(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    return name;
}

// Whether process `pid` holds a lock on `file` now: the system lists the locks each of its open
// files holds in /proc/PID/fdinfo. A process that has ended, or is not the rider's, holds none
// that can be told.
bool holdsLockOn(long pid, const std::string& file) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/fdinfo", ec), end; !ec && it != end;
         it.increment(ec)) {
        std::ifstream info(it->path());
        for (std::string line; std::getline(info, line);)
            if (line.rfind("lock:", 0) == 0 && line.find(file) != std::string::npos) return true;
    }
    return false;
}

// The process that holds the lock on `file` now, or 0 where the system cannot tell. The number
// an earlier holder wrote into the lock file may be a process long ended (or another one by
// now): it is named only when that process holds the lock, else the holder the system lists.
long lockHolder(const std::string& file, long writtenPid) {
    std::vector<long> candidates;
    if (writtenPid > 0) candidates.push_back(writtenPid);
    // "N: FLOCK ADVISORY WRITE PID FILE START END"; a record lock of an open file lists no process.
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        const std::size_t at = line.find(file);
        if (at == std::string::npos) continue;
        const std::size_t from = line.rfind(' ', at - 1);
        const long pid = std::strtol(line.c_str() + (from == std::string::npos ? 0 : from + 1), nullptr, 10);
        if (pid > 0) candidates.push_back(pid);
    }
    for (const long pid : candidates)
        if (holdsLockOn(pid, file)) return pid;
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

// The folders the data folder's things really lie in, beside the data folder: "Documents" holds
// the ride database, "Library" the secrets and settings and its folders the caches. Any may be a
// link to a folder of the rider's own, which another data folder's link may name too (or which
// another's link names from inside this one), so the folder it really is gets a lock as well.
constexpr const char* kKeptIn[] = {"Documents", "Library", "Library/Caches", "Library/Preferences"};

struct KeptIn {
    std::string inner;  // as the data folder names it
    int fd = -1;
    struct stat st {};
};

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

bool Paths::lockDataDir(std::string* error) {
    if (heldLock >= 0 || !lockFailure.empty()) return true;  // once per process
    const std::string dir = chooseDataDir();
    const std::string file = files::join(dir, kLockFileName);
    // Two locks: the lock file's, which carries the holder's number, and the folder's own. A disk
    // with no room for the lock file (or a folder that cannot be written) leaves its program the
    // folder's alone, and every program takes that one too, so two never share a folder whatever
    // each could make. The file's is taken first: where only record locks work, the folder's can
    // be a shared one only (a folder opens for reading), and two programs starting at once are
    // then told apart by the file's. Then the folders its things lie in, always in one order (of
    // their numbers on the disk), so that two programs that want the same ones never each hold
    // one the other wants. A program refused takes away what it made: the folder stays as it was.
    bool madeFile = false;
    int fd = ::open(file.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        madeFile = fd >= 0;
        if (fd < 0 && errno == EEXIST) fd = ::open(file.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);  // made meanwhile
    }
    const bool writable = fd >= 0;
    const int openWhy = fd < 0 ? errno : 0;
    if (fd < 0) fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int dirOpenWhy = dirFd < 0 ? errno : 0;

    const LockTry onFile = fd >= 0 ? lockWhole(fd, writable) : LockTry{};
    const LockTry onDir = dirFd >= 0 && !onFile.heldElsewhere ? lockWhole(dirFd, false) : LockTry{};
    std::vector<std::string> madeFolders;
    std::vector<KeptIn> keptIn;
    const KeptIn* heldKeptIn = nullptr;
    const KeptIn* unlockedKeptIn = nullptr;
    std::string unlockedWhy;
    if (!onFile.heldElsewhere && !onDir.heldElsewhere) {
        struct stat dirSt {};
        const bool dirKnown = dirFd >= 0 && ::fstat(dirFd, &dirSt) == 0;
        for (const char* inner : kKeptIn) {
            // One the program would make anyway is made now, so that it is held from the start.
            const std::string path = files::join(dir, inner);
            struct stat seen {};
            if (::lstat(path.c_str(), &seen) != 0 && errno == ENOENT && ::mkdir(path.c_str(), 0700) == 0)
                madeFolders.push_back(path);
            KeptIn k{inner, ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), {}};
            if (k.fd < 0) continue;
            const bool known = ::fstat(k.fd, &k.st) == 0;
            if (!known || (dirKnown && sameFile(k.st, dirSt)) ||
                std::any_of(keptIn.begin(), keptIn.end(), [&k](const KeptIn& o) { return sameFile(o.st, k.st); })) {
                ::close(k.fd);
                continue;
            }
            keptIn.push_back(k);
        }
        std::sort(keptIn.begin(), keptIn.end(), [](const KeptIn& a, const KeptIn& b) {
            return std::pair(a.st.st_dev, a.st.st_ino) < std::pair(b.st.st_dev, b.st.st_ino);
        });
        for (KeptIn& k : keptIn) {
            const LockTry on = lockWhole(k.fd, false);
            if (on.heldElsewhere) {
                heldKeptIn = &k;
                break;
            }
            if (!on.taken) {
                if (!unlockedKeptIn) unlockedKeptIn = &k, unlockedWhy = on.refused;
                ::close(k.fd);
                k.fd = -1;
            }
        }
    }
    // How the data folder names a folder its things lie in, and where that is when it is elsewhere.
    auto named = [&dir](const KeptIn& k) {
        const std::string path = files::join(dir, k.inner);
        std::string where = path;
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            where = real;
            std::free(real);
        }
        return "its \"" + k.inner + "\"" + (where == path ? std::string() : " (\"" + where + "\")");
    };
    if (onFile.heldElsewhere || onDir.heldElsewhere || heldKeptIn) {
        // The holder wrote its process number into the file (a folder it holds elsewhere has none).
        char text[24] = {};
        const ssize_t n = !heldKeptIn && fd >= 0 && ownLockFile(fd) ? ::pread(fd, text, sizeof text - 1, 0) : 0;
        struct stat st {};
        const int held = onFile.heldElsewhere ? fd : onDir.heldElsewhere ? dirFd : heldKeptIn->fd;
        const bool known = ::fstat(held, &st) == 0;
        const std::string what = heldKeptIn ? named(*heldKeptIn) + " is" : "it is";
        // What this program made goes; the lock file only while it is the one made here.
        struct stat madeSt {}, seen {};
        if (madeFile && onFile.taken && ::fstat(fd, &madeSt) == 0 && ::lstat(file.c_str(), &seen) == 0 &&
            sameFile(madeSt, seen))
            ::unlink(file.c_str());
        for (auto it = madeFolders.rbegin(); it != madeFolders.rend(); ++it) ::rmdir(it->c_str());
        // With the locks of their own they may have taken (a read lock is shared).
        if (fd >= 0) ::close(fd);
        if (dirFd >= 0) ::close(dirFd);
        for (const KeptIn& k : keptIn)
            if (k.fd >= 0) ::close(k.fd);
        const long pid = known ? lockHolder(lockListName(st), n > 0 ? std::strtol(text, nullptr, 10) : 0) : 0;
        if (error)
            *error = "cannot use the data folder \"" + dir + "\": " + what + " in use by another fennowlark" +
                     (pid > 0 ? " (process " + std::to_string(pid) + ")" : std::string()) +
                     "; one program at a time may use a data folder.";
        return false;
    }
    for (const KeptIn& k : keptIn)
        if (k.fd >= 0) heldKeptInLocks.push_back(k.fd);
    std::string why;
    if (!onFile.taken && !onDir.taken) {
        if (!onFile.refused.empty() || !onDir.refused.empty())
            why = "its file system refuses locks: " + (onFile.refused.empty() ? onDir.refused : onFile.refused);
        else
            why = std::string("\"") + kLockFileName + "\" cannot be opened: " + std::strerror(openWhy ? openWhy : dirOpenWhy);
    } else if (unlockedKeptIn) {
        why = named(*unlockedKeptIn) + " is on a file system that refuses locks: " + unlockedWhy;
    }
    if (!why.empty()) {
        std::lock_guard lock(mutex);
        lockFailureCause = why;
        lockFailure = "no lock can be taken on the data folder \"" + dir + "\" (" + why +
                      "): nothing keeps a second fennowlark from using it at the same time, so run only one on it";
    }
    if (onFile.taken && writable && ownLockFile(fd)) {
        // For the message of a program refused meanwhile; without it that message only lacks the number.
        const std::string pid = std::to_string(::getpid()) + "\n";
        (void)(::ftruncate(fd, 0) == 0 && ::pwrite(fd, pid.data(), pid.size(), 0) > 0);
    }
    if (onFile.taken) heldLock = fd;
    else if (fd >= 0) ::close(fd);
    if (onDir.taken) heldDirLock = dirFd;
    else if (dirFd >= 0) ::close(dirFd);
    if (heldLock < 0) heldLock = heldDirLock;
    return true;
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
