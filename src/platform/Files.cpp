/*
 * Wraps POSIX calls and std::filesystem into helpers that report failure by their return value.
 * Reading and writing go through loops that carry on after interrupted calls and short counts. The
 * atomic write fills a temporary file, syncs it and only then renames it over the target; copying
 * is a plain read followed by such a write. Error texts are built from errno, so they must be made
 * before any cleanup call can change it. The only shared state is the test hook, behind its own
 * mutex, and the counter for temporary names.
 */
#include "platform/Files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace platform::files {

namespace {

std::mutex hookMutex;
std::function<void(const std::string&)> midWriteHook;

void setError(std::string* error, const std::string& what) {
    if (error) *error = what;
}

// Reads errno, so call it straight after the failed call and before close or unlink.
std::string errnoText(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// write may take fewer bytes than asked: if it takes 4 of 10, p moves on by 4 and 6 remain. On
// false, errno is that of the failed write.
bool writeAll(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

// "a/b" gives "a" and a bare "b" gives ".". The root gives itself, which is what ends the
// recursion in createDirectories.
std::string parentOf(const std::string& path) {
    fs::path p(path);
    std::string parent = p.parent_path().string();
    return parent.empty() ? "." : parent;
}

}  // namespace

std::optional<std::string> read(const std::string& path, std::string* error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        setError(error, errnoText("cannot open", path));
        return std::nullopt;
    }
    struct stat st {};
    // Opening a folder read-only succeeds, so it has to be told apart here.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        setError(error, "is a folder: " + path);
        return std::nullopt;
    }
    std::string out;
    // The size is only a hint: files under /proc can report 0 and still have content, so the loop
    // reads until the end.
    if (st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    while (true) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            setError(error, errnoText("cannot read", path));
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

std::optional<std::string> readRegularFile(const std::string& path, std::int64_t maxBytes, std::string* error) {
    // A negative cap becomes 0, which lets only empty files through and keeps the unsigned casts
    // below in range.
    maxBytes = std::max<std::int64_t>(maxBytes, 0);
    // 5242880 reads as "5 MiB", 1500000 as "1500000 bytes".
    const std::string cap = maxBytes >= (1 << 20) && maxBytes % (1 << 20) == 0 ? std::to_string(maxBytes >> 20) + " MiB"
                                                                              : std::to_string(maxBytes) + " bytes";
    auto refuse = [error](const std::string& why) -> std::optional<std::string> {
        setError(error, why);
        return std::nullopt;
    };
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return refuse(errnoText("cannot open", path));
    if (!S_ISREG(st.st_mode)) return refuse("not a regular file");
    if (st.st_size > maxBytes) return refuse("larger than " + cap);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return refuse(errnoText("cannot open", path));
    // The argument is evaluated before the body runs, so a refusal's text has taken errno before
    // close can change it.
    auto closed = [fd](std::optional<std::string> result) {
        ::close(fd);
        return result;
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return closed(refuse("not a regular file"));
    if (st.st_size > maxBytes) return closed(refuse("larger than " + cap));
    std::string out;
    out.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    while (true) {
        // One byte past the cap tells a file that grew while it was read.
        const auto room = static_cast<std::size_t>(maxBytes) + 1 - out.size();
        // With a cap of 10 and 10 bytes held, room is 1: a byte read means too large, 0 means the
        // end. Room never reaches 0, which would look like the end of the file, because going past
        // the cap returns first.
        const ssize_t n = ::read(fd, buf, std::min(sizeof buf, room));
        if (n < 0) {
            if (errno == EINTR) continue;
            return closed(refuse(errnoText("cannot read", path)));
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
        if (out.size() > static_cast<std::size_t>(maxBytes)) return closed(refuse("larger than " + cap));
    }
    return closed(std::move(out));
}

std::optional<std::vector<std::string>> readLines(const std::string& path) {
    auto text = read(path);
    if (!text) return std::nullopt;
    std::vector<std::string> lines;
    std::size_t start = 0;
    // "a\r\nb\n" gives "a" and "b": a final line end adds no empty line, while an empty line in
    // the middle is kept. An empty file gives an empty list, not nullopt.
    while (start < text->size()) {
        std::size_t end = text->find('\n', start);
        if (end == std::string::npos) end = text->size();
        std::size_t stop = end;
        if (stop > start && (*text)[stop - 1] == '\r') --stop;
        lines.push_back(text->substr(start, stop - start));
        start = end + 1;
    }
    return lines;
}

bool writeAtomically(const std::string& path, const std::string& data, std::string* error, mode_t mode) {
    static std::atomic<unsigned> counter{0};
    // The process id and the counter keep writers in different processes and threads off each
    // other's temporary file; O_EXCL refuses a name that is already there.
    std::string temp = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    // Failures name the file, not its temporary stand-in: the same cause reads the same each time.
    if (fd < 0) {
        setError(error, errnoText("cannot create", path));
        return false;
    }
    // The umask may have widened nothing but could have narrowed; secrets rely on the exact mode.
    ::fchmod(fd, mode);
    // Only for failures while fd is still open. A failed close is handled apart below, so that fd
    // is not closed twice.
    auto fail = [&](const std::string& what) {
        setError(error, errnoText(what, path));
        ::close(fd);
        ::unlink(temp.c_str());
        return false;
    };
    // Split so that the hook sees a partly written file: 5 bytes go as 2 and then 3.
    std::size_t half = data.size() / 2;
    if (!writeAll(fd, data.data(), half)) return fail("cannot write");
    {
        std::function<void(const std::string&)> hook;
        {
            std::lock_guard lock(hookMutex);
            // Copied, so the hook runs without the lock and may itself call setMidWriteHook.
            hook = midWriteHook;
        }
        if (hook) hook(temp);
    }
    if (!writeAll(fd, data.data() + half, data.size() - half)) return fail("cannot write");
    // Must come before the rename, or a crash could leave the new name on data that never reached
    // the disk.
    if (::fsync(fd) != 0) return fail("cannot sync");
    if (::close(fd) != 0) {
        setError(error, errnoText("cannot close", path));
        ::unlink(temp.c_str());
        return false;
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        setError(error, errnoText("cannot replace", path));
        ::unlink(temp.c_str());
        return false;
    }
    // Make the rename itself durable.
    int dir = ::open(parentOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The new content is already in place, so a folder that cannot be opened does not turn the
    // result into a failure.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

bool append(const std::string& path, const std::string& data) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = writeAll(fd, data.data(), data.size());
    // close comes first in the condition so that it runs even after a failed write.
    return ::close(fd) == 0 && ok;
}

bool exists(const std::string& path) {
    struct stat st {};
    // stat follows links, so a link to nothing counts as missing.
    return ::stat(path.c_str(), &st) == 0;
}

bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::int64_t size(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return -1;
    return static_cast<std::int64_t>(st.st_size);
}

bool createDirectories(const std::string& path, mode_t mode, std::string* error) {
    if (path.empty()) return false;
    if (isDirectory(path)) return true;
    std::string parent = parentOf(path);
    // For "/a/b/c" with only "/a" present, the call for "/a/b" runs first. Its failure ends the
    // chain, so error names the topmost folder that could not be made.
    if (parent != path && !isDirectory(parent) && !createDirectories(parent, mode, error)) return false;
    // EEXIST is no failure yet: another process may have just made the folder, or a path ending in
    // "/" was made as its own parent. The check below decides whether it really is a folder.
    if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) {
        setError(error, errnoText("cannot create folder", path));
        return false;
    }
    if (isDirectory(path)) return true;
    setError(error, "cannot create folder " + path + ": " + std::strerror(ENOTDIR));
    return false;
}

bool remove(const std::string& path) {
    std::error_code ec;
    fs::remove(path, ec);
    // A path that was already missing gives no error and so counts as removed.
    return !ec && !exists(path);
}

bool removeAll(const std::string& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
    return !ec && !exists(path);
}

bool copy(const std::string& from, const std::string& to) {
    auto data = read(from);
    // The copy gets writeAtomically's default mode 0600, not the mode of the source.
    return data && writeAtomically(to, *data);
}

// rename replaces an existing file, but fails between two file systems.
bool move(const std::string& from, const std::string& to) { return ::rename(from.c_str(), to.c_str()) == 0; }

std::vector<std::string> list(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // A folder that cannot be opened gives an empty list, and an error on the way ends the list
    // early.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string join(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    // Exactly one slash at the seam: "a/" with "/b" and "a" with "b" both give "a/b".
    if (a.back() == '/') return b.front() == '/' ? a + b.substr(1) : a + b;
    return b.front() == '/' ? a + b : a + "/" + b;
}

int creationError(const std::string& path) {
    if (::access(path.c_str(), F_OK) == 0) return 0;
    // O_EXCL ensures that the file unlinked below is one made here, not one that appeared since
    // the check.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    ::close(fd);
    ::unlink(path.c_str());
    return 0;
}

bool makeOwnerOnly(const std::string& path) {
    struct stat seen {};
    if (::lstat(path.c_str(), &seen) != 0 || !(S_ISREG(seen.st_mode) || S_ISDIR(seen.st_mode)) ||
        seen.st_uid != ::geteuid())
        return false;
    if (!(seen.st_mode & 077)) return true;
    // Changed through a descriptor of what was looked at: a link put in its place meanwhile is
    // not followed, and a FIFO is not waited on.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    // Device and inode must match what lstat saw, so a file swapped in meanwhile is left alone.
    // The mask keeps only the owner's bits: 0644 becomes 0600, 0755 becomes 0700.
    const bool done = ::fstat(fd, &st) == 0 && st.st_dev == seen.st_dev && st.st_ino == seen.st_ino &&
                      ::fchmod(fd, st.st_mode & 0700) == 0;
    ::close(fd);
    return done;
}

namespace testing {
void setMidWriteHook(std::function<void(const std::string&)> hook) {
    std::lock_guard lock(hookMutex);
    midWriteHook = std::move(hook);
}
}  // namespace testing

}  // namespace platform::files
