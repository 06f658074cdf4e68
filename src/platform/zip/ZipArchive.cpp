/*
 * Unpacks a zip archive into a folder, with the destination's contents left alone until the whole
 * archive has been read and checked. The archive is mapped into memory, and minizip walks its
 * directory through callbacks that read from the mapping. Small entries are decoded straight from
 * the mapping with libdeflate, the others streamed through minizip; both ways check sizes and
 * checksum, count towards one total and write into a temporary folder beside the destination.
 * After the caller's check has agreed, that folder is renamed into place or, where the destination
 * already has contents, its files are moved one by one. Guard objects release the mapping, the zip
 * handle and the temporary folder on each return.
 */
#include "platform/zip/ZipArchive.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <minizip/unzip.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <vector>

namespace platform::zip {

namespace fs = std::filesystem;

namespace {

constexpr unsigned kHostUnix = 3;

struct Unz {
    unzFile f = nullptr;
    ~Unz() {
        if (f) unzClose(f);
    }
};

// The archive mapped into memory and read from there: minizip's own file reading seeks back
// and forth between the directory and each entry, a few system calls for every entry.
struct MappedArchive {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    ~MappedArchive() {
        if (data) ::munmap(const_cast<unsigned char*>(data), size);
    }
    // Refuses anything but a regular file with contents; a mapping of length zero would fail
    // anyway. The descriptor can be closed at once because the mapping outlives it. The fields are
    // set only on success, so the destructor unmaps nothing after a failure.
    bool map(const std::string& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        struct stat st {};
        bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
        if (ok) {
            void* p = ::mmap(nullptr, std::size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            ok = p != MAP_FAILED;
            if (ok) {
                data = static_cast<const unsigned char*>(p);
                size = std::size_t(st.st_size);
            }
        }
        ::close(fd);
        return ok;
    }
};

// A reading position in a mapped archive (minizip's stream).
struct MappedStream {
    const MappedArchive* archive;
    // Never beyond the archive's size: reading and seeking both keep to that, and mappedRead()
    // relies on it when it subtracts.
    std::size_t at = 0;
};

// The path minizip passes is ignored, since the bytes come from the archive behind opaque. A mode
// other than plain reading is refused.
voidpf ZCALLBACK mappedOpen(voidpf opaque, const void*, int mode) {
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;
    return new MappedStream{static_cast<const MappedArchive*>(opaque)};
}
uLong ZCALLBACK mappedRead(voidpf, voidpf stream, void* buf, uLong size) {
    auto* s = static_cast<MappedStream*>(stream);
    // Near the end fewer bytes are returned than asked for: at position 95 of 100, a request for
    // 10 gets 5, and the next one gets 0.
    const std::size_t n = std::min<std::size_t>(size, s->archive->size - s->at);
    std::memcpy(buf, s->archive->data + s->at, n);
    s->at += n;
    return uLong(n);
}
uLong ZCALLBACK mappedWrite(voidpf, voidpf, const void*, uLong) { return 0; }
ZPOS64_T ZCALLBACK mappedTell(voidpf, voidpf stream) { return static_cast<MappedStream*>(stream)->at; }
long ZCALLBACK mappedSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto* s = static_cast<MappedStream*>(stream);
    const std::size_t size = s->archive->size;
    std::size_t base = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR) base = s->at;
    else if (origin == ZLIB_FILEFUNC_SEEK_END) base = size;
    else if (origin != ZLIB_FILEFUNC_SEEK_SET) return -1;
    // Written as a subtraction so that a huge offset cannot wrap around. With size 100 and
    // position 40, moving on by 60 is accepted and by 61 refused. Offsets are unsigned, so from
    // the end only 0 passes.
    if (offset > size - base) return -1;
    s->at = base + std::size_t(offset);
    return 0;
}
int ZCALLBACK mappedClose(voidpf, voidpf stream) {
    delete static_cast<MappedStream*>(stream);
    return 0;
}
int ZCALLBACK mappedError(voidpf, voidpf) { return 0; }

constexpr uint16_t kStored = 0;
constexpr uint16_t kDeflated = 8;
// Entries up to this size are inflated in one call straight from the mapped archive (libdeflate,
// several times zlib's speed, its checksum too); larger ones are streamed, so a size the archive
// only claims never decides an allocation.
constexpr std::uint64_t kWholeEntryBytes = 8u << 20;

struct Decompressor {
    // Null when the allocation fails. Deflated entries then take minizip's streamed way instead.
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    ~Decompressor() {
        if (d) libdeflate_free_decompressor(d);
    }
};

// Writes a whole file (created as the program creates files, left to the umask); false on a
// failed write.
bool writeWhole(const fs::path& path, const char* data, std::size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    std::size_t done = 0;
    // One write may take only part of the data, so the loop goes on from where it stopped, and a
    // call interrupted by a signal is repeated. Empty data skips the loop but still leaves an
    // empty file.
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += std::size_t(n);
    }
    // The result of close counts too, because some file systems report a failed write only then.
    return ::close(fd) == 0 && done == size;
}

bool isEmptyFolderOrMissing(const fs::path& path) {
    std::error_code ec;
    // Looks at the path itself without following links: a link to an empty folder counts as
    // occupied, so it is not replaced by the folder rename.
    const auto st = fs::symlink_status(path, ec);
    if (st.type() == fs::file_type::not_found) return true;
    return st.type() == fs::file_type::directory && fs::is_empty(path, ec) && !ec;
}

// Removes whatever is left at the path on leaving unpack(). After the whole folder has been
// renamed away there is nothing there, and removing a missing path is no error.
struct TempDir {
    fs::path path;
    ~TempDir() {
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
};

// Keeps empty parts so the caller can see them: "a/b/" gives "a", "b" and "", while "a//b" gives
// "a", "" and "b".
std::vector<std::string> components(const std::string& name) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : name) {
        if (c == '/') {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    parts.push_back(cur);
    return parts;
}

}  // namespace

// Accepts only relative names that stay below the folder they are joined to. A single trailing
// slash is allowed, as it marks a folder entry; its empty last part is why the empty-part test
// leaves out the last index.
bool isSafeEntryName(const std::string& name) {
    if (name.empty() || name.size() > 1024) return false;
    if (name.front() == '/') return false;
    if (name.size() >= 2 && name[1] == ':') return false;  // a drive letter
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f || c == '\\') return false;
    auto parts = components(name);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string& p = parts[i];
        if (p == "..") return false;
        if (p.empty() && i + 1 != parts.size()) return false;  // "a//b"
        if (p == "." ) return false;
    }
    return true;
}

UnpackResult unpack(const std::string& archivePath, const std::string& destination, UnpackLimits limits,
                    const UnpackCheck& check) {
    UnpackResult result;
    // Clears the list of files as well, so a failed result never names any, even when some had
    // already been moved.
    auto fail = [&](std::string why) {
        result.ok = false;
        result.error = std::move(why);
        result.files.clear();
        return result;
    };

    MappedArchive mapped;
    if (!mapped.map(archivePath)) return fail("not a readable zip archive");
    zlib_filefunc64_def io{};
    io.zopen64_file = mappedOpen;
    io.zread_file = mappedRead;
    io.zwrite_file = mappedWrite;
    io.ztell64_file = mappedTell;
    io.zseek64_file = mappedSeek;
    io.zclose_file = mappedClose;
    io.zerror_file = mappedError;
    io.opaque = &mapped;
    // Declared after the mapping, hence destroyed before it: closing the zip still goes through
    // callbacks that use the mapping.
    Unz zip;
    zip.f = unzOpen2_64(archivePath.c_str(), &io);
    if (!zip.f) return fail("not a readable zip archive");

    std::error_code ec;
    const fs::path dest(destination);
    fs::create_directories(dest.parent_path().empty() ? fs::path(".") : dest.parent_path(), ec);
    TempDir temp;
    std::random_device rd;
    // A sibling of the destination, so that the final renames normally stay within one file
    // system. The random suffix keeps runs apart, and create_directory() returns false for a name
    // already there, which ends the run.
    temp.path = dest.parent_path() / (dest.filename().string() + ".unpacking-" + std::to_string(rd()));
    if (!fs::create_directory(temp.path, ec)) return fail("cannot create a folder beside " + destination);

    std::uint64_t total = 0;
    std::size_t entries = 0;
    std::set<std::string> files;
    std::set<fs::path> folders{temp.path};  // made already
    std::vector<std::string> folderEntries;
    // One buffer serves all entries and only ever grows, so the length of an entry has to be
    // tracked apart from data.size().
    std::vector<char> data;
    Decompressor inflater;
    int rc = unzGoToFirstFile(zip.f);
    if (rc == UNZ_END_OF_LIST_OF_FILE) return fail("the archive is empty");
    for (; rc == UNZ_OK; rc = unzGoToNextFile(zip.f)) {
        if (++entries > limits.maxEntries) return fail("too many entries");
        unz_file_info64 info{};
        char nameBuf[1025];
        if (unzGetCurrentFileInfo64(zip.f, &info, nameBuf, sizeof nameBuf, nullptr, 0, nullptr, 0) != UNZ_OK)
            return fail("damaged entry");
        // The buffer has 1025 bytes, so names of up to 1024 fit with their terminator, the same
        // limit isSafeEntryName() sets.
        if (info.size_filename >= sizeof nameBuf) return fail("entry name too long");
        // Built with the stated length rather than up to the first zero byte. A zero byte inside
        // the name thus stays visible and is refused as a control character.
        const std::string name(nameBuf, info.size_filename);
        if (!isSafeEntryName(name)) return fail("unsafe entry name \"" + name + "\"");
        // Bit 0 of the flags marks an encrypted entry.
        if (info.flag & 1) return fail("encrypted entry \"" + name + "\"");
        const bool isDir = name.back() == '/';
        if ((info.version >> 8) == kHostUnix) {
            // For entries made on Unix, the upper 16 bits of the external attributes hold the file
            // mode, and the mask keeps its type. A symbolic link (0120000) is refused here, as is
            // a type that disagrees with the trailing slash; 0 means no type was recorded.
            const unsigned mode = static_cast<unsigned>(info.external_fa >> 16) & 0170000u;
            if (mode != 0 && mode != (isDir ? 0040000u : 0100000u))
                return fail("entry \"" + name + "\" is not a plain file or folder");
        }
        const fs::path target = temp.path / fs::path(name);
        if (isDir) {
            folderEntries.push_back(name);
            fs::create_directories(target, ec);
            if (ec) return fail("cannot create folder \"" + name + "\"");
            continue;
        }
        // A repeated file would silently replace the first one. Folder entries may repeat, since
        // creating an existing folder is no error.
        if (files.count(name)) return fail("entry \"" + name + "\" appears twice");
        // The set remembers parents already made, so a folder with a thousand files costs one
        // creation call.
        if (folders.insert(target.parent_path()).second) {
            fs::create_directories(target.parent_path(), ec);
            if (ec) return fail("cannot create the folder of \"" + name + "\"");
        }
        if (unzOpenCurrentFile(zip.f) != UNZ_OK) return fail("cannot read entry \"" + name + "\"");
        // Stored or deflated data of a whole entry in the mapped archive: taken from there.
        const ZPOS64_T at = unzGetCurrentFileZStreamPos64(zip.f);
        // The position is compared first, so the subtraction after it cannot wrap. In a mapping of
        // 1000 bytes with data at 900, a compressed size of 100 passes and 101 does not. Entries
        // failing a condition go on to the streamed way below.
        if ((info.compression_method == kStored || (info.compression_method == kDeflated && inflater.d)) &&
            info.uncompressed_size <= kWholeEntryBytes && at <= mapped.size && info.compressed_size <= mapped.size - at) {
            unzCloseCurrentFile(zip.f);  // nothing read through it: nothing to check there
            // The total never exceeds the limit at this point, as both ways stop when it would.
            // The difference therefore cannot wrap, whereas adding a huge stated size to the total
            // could.
            if (info.uncompressed_size > limits.maxTotalBytes - total)
                return fail("the archive unpacks to more than the allowed size");
            const unsigned char* in = mapped.data + at;
            const auto size = std::size_t(info.uncompressed_size);
            const char* bytes = reinterpret_cast<const char*>(in);
            if (info.compression_method == kStored) {
                // Only the compressed size was checked against the mapping, but size bytes are
                // about to be read from it. The two must be equal, or the read could run past the
                // end.
                if (info.compressed_size != info.uncompressed_size) return fail("damaged data in \"" + name + "\"");
            } else {
                // The extra byte keeps the buffer non-empty for an entry of length zero.
                if (data.size() < size + 1) data.resize(size + 1);
                std::size_t got = 0;
                // Output longer than the stated size makes the call fail for lack of room. Shorter
                // output is reported through got, which is why that is compared as well.
                if (libdeflate_deflate_decompress(inflater.d, in, std::size_t(info.compressed_size), data.data(), size,
                                                  &got) != LIBDEFLATE_SUCCESS ||
                    got != size)
                    return fail("damaged data in \"" + name + "\"");
                bytes = data.data();
            }
            if (libdeflate_crc32(0, bytes, size) != info.crc) return fail("checksum mismatch in \"" + name + "\"");
            total += info.uncompressed_size;
            if (!writeWhole(target, bytes, size)) return fail("cannot write \"" + name + "\"");
            files.insert(name);
            continue;
        }
        // The entry is read whole into one buffer (its stated size only a first guess) and
        // written with one call; the checksum is checked as it is read.
        const std::size_t guess = std::size_t(std::min<std::uint64_t>(info.uncompressed_size, 1u << 20)) + 1;
        if (data.size() < guess) data.resize(guess);  // +1: the end is seen in the same read
        std::size_t got = 0;
        int n;
        do {
            // A full buffer doubles, so a large entry costs few reallocations: from 1048577 bytes
            // to 2097154 and so on. Growth follows the bytes that really arrived, not the stated
            // size.
            if (got == data.size()) data.resize(data.size() * 2);
            n = unzReadCurrentFile(zip.f, data.data() + got, unsigned(std::min<std::size_t>(data.size() - got, 1u << 30)));
            if (n <= 0) break;
            got += std::size_t(n);
            total += static_cast<std::uint64_t>(n);
            // Checked after each read, so an entry that inflates far beyond its stated size is
            // stopped while it is being read.
            if (total > limits.maxTotalBytes) {
                unzCloseCurrentFile(zip.f);
                return fail("the archive unpacks to more than the allowed size");
            }
        } while (true);
        // minizip compares the checksum on closing, once the entry has been read to its end. The
        // result is kept, and a read error is reported ahead of it.
        const int closed = unzCloseCurrentFile(zip.f);
        if (n < 0) return fail("damaged data in \"" + name + "\"");
        if (closed == UNZ_CRCERROR) return fail("checksum mismatch in \"" + name + "\"");
        if (closed != UNZ_OK) return fail("damaged data in \"" + name + "\"");
        if (!writeWhole(target, data.data(), got)) return fail("cannot write \"" + name + "\"");
        files.insert(name);
    }
    // The loop also ends when moving to the next entry fails. Only the end-of-list code shows that
    // the directory was walked completely.
    if (rc != UNZ_END_OF_LIST_OF_FILE) return fail("damaged archive directory");
    if (check) {
        // The caller sees the complete unpacked folder and the sorted names before the destination
        // is filled. A non-empty text refuses the archive and becomes the error.
        if (std::string refused = check(temp.path.string(), {files.begin(), files.end()}); !refused.empty())
            return fail(std::move(refused));
    }

    // Whole: into place with renames on the same file system; into a new (or empty) folder the
    // unpacked folder itself is renamed, one call instead of one a file.
    // (Not when a folder entry stayed empty: only files are moved into a folder that is there.)
    const bool everyFolderHasFiles = std::all_of(folderEntries.begin(), folderEntries.end(), [&](const std::string& d) {
        // In the sorted set, files of folder "b/" would start at the first name not below "b/".
        // With only "a/x" and "c" present that is "c", which lacks the prefix, so "b/" is empty.
        auto it = files.lower_bound(d);
        return it != files.end() && it->compare(0, d.size(), d) == 0;
    });
    if (everyFolderHasFiles && isEmptyFolderOrMissing(dest)) {
        const auto there = fs::status(dest, ec);
        // Done before the rename, so the folder never appears in place with other permissions than
        // the one it replaces.
        if (fs::is_directory(there)) fs::permissions(temp.path, there.permissions(), ec);  // the folder's own access
        ec.clear();
        // On POSIX a folder may be renamed over an empty one. If it fails all the same, the files
        // are moved singly below.
        fs::rename(temp.path, dest, ec);
        if (!ec) {
            result.files.assign(files.begin(), files.end());
            result.ok = true;
            return result;
        }
        ec.clear();
    }
    fs::create_directories(dest, ec);
    if (ec || !fs::is_directory(dest)) return fail("cannot create " + destination);
    std::set<fs::path> checkedFolders;
    // Files already in the destination stay unless the archive holds one of the same name.
    for (const std::string& name : files) {
        const fs::path to = dest / fs::path(name);
        // A link or non-folder already sitting in the way is not followed.
        if (checkedFolders.insert(to.parent_path()).second) {
            // Climbs from the file's folder up to the destination: for "a/b/f" it looks at "a/b",
            // then "a". Each parent folder is checked once, before anything is created in it.
            for (fs::path p = to.parent_path(); p != dest && p.has_relative_path(); p = p.parent_path())
                if (fs::is_symlink(fs::symlink_status(p, ec))) return fail("a link in the way of \"" + name + "\"");
            fs::create_directories(to.parent_path(), ec);
            if (ec) return fail("cannot create the folder of \"" + name + "\"");
        }
        const auto there = fs::symlink_status(to, ec);
        // A link is removed itself, not what it points to. A plain file needs no removal, since
        // the rename replaces it.
        if (fs::is_symlink(there) || fs::is_directory(there)) fs::remove_all(to, ec);
        fs::rename(temp.path / fs::path(name), to, ec);
        if (ec) return fail("cannot move \"" + name + "\" into place");
        result.files.push_back(name);
    }
    result.ok = true;
    result.error.clear();
    return result;
}

}  // namespace platform::zip
