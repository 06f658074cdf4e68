#include "platform/zip/ZipArchive.h"

#include <minizip/unzip.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>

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

struct TempDir {
    fs::path path;
    ~TempDir() {
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
};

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

UnpackResult unpack(const std::string& archivePath, const std::string& destination, UnpackLimits limits) {
    UnpackResult result;
    auto fail = [&](std::string why) {
        result.ok = false;
        result.error = std::move(why);
        result.files.clear();
        return result;
    };

    Unz zip;
    zip.f = unzOpen64(archivePath.c_str());
    if (!zip.f) return fail("not a readable zip archive");

    std::error_code ec;
    const fs::path dest(destination);
    fs::create_directories(dest.parent_path().empty() ? fs::path(".") : dest.parent_path(), ec);
    TempDir temp;
    std::random_device rd;
    temp.path = dest.parent_path() / (dest.filename().string() + ".unpacking-" + std::to_string(rd()));
    if (!fs::create_directory(temp.path, ec)) return fail("cannot create a folder beside " + destination);

    std::uint64_t total = 0;
    std::size_t entries = 0;
    std::set<std::string> files;
    int rc = unzGoToFirstFile(zip.f);
    if (rc == UNZ_END_OF_LIST_OF_FILE) return fail("the archive is empty");
    for (; rc == UNZ_OK; rc = unzGoToNextFile(zip.f)) {
        if (++entries > limits.maxEntries) return fail("too many entries");
        unz_file_info64 info{};
        char nameBuf[1025];
        if (unzGetCurrentFileInfo64(zip.f, &info, nameBuf, sizeof nameBuf, nullptr, 0, nullptr, 0) != UNZ_OK)
            return fail("damaged entry");
        if (info.size_filename >= sizeof nameBuf) return fail("entry name too long");
        const std::string name(nameBuf, info.size_filename);
        if (!isSafeEntryName(name)) return fail("unsafe entry name \"" + name + "\"");
        if (info.flag & 1) return fail("encrypted entry \"" + name + "\"");
        const bool isDir = name.back() == '/';
        if ((info.version >> 8) == kHostUnix) {
            const unsigned mode = static_cast<unsigned>(info.external_fa >> 16) & 0170000u;
            if (mode != 0 && mode != (isDir ? 0040000u : 0100000u))
                return fail("entry \"" + name + "\" is not a plain file or folder");
        }
        const fs::path target = temp.path / fs::path(name);
        if (isDir) {
            fs::create_directories(target, ec);
            if (ec) return fail("cannot create folder \"" + name + "\"");
            continue;
        }
        if (files.count(name)) return fail("entry \"" + name + "\" appears twice");
        fs::create_directories(target.parent_path(), ec);
        if (ec) return fail("cannot create the folder of \"" + name + "\"");
        if (unzOpenCurrentFile(zip.f) != UNZ_OK) return fail("cannot read entry \"" + name + "\"");
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        if (!out) {
            unzCloseCurrentFile(zip.f);
            return fail("cannot write \"" + name + "\"");
        }
        char buf[16384];
        int n;
        while ((n = unzReadCurrentFile(zip.f, buf, sizeof buf)) > 0) {
            total += static_cast<std::uint64_t>(n);
            if (total > limits.maxTotalBytes) {
                unzCloseCurrentFile(zip.f);
                return fail("the archive unpacks to more than the allowed size");
            }
            out.write(buf, n);
        }
        out.close();
        const int closed = unzCloseCurrentFile(zip.f);
        if (n < 0) return fail("damaged data in \"" + name + "\"");
        if (closed == UNZ_CRCERROR) return fail("checksum mismatch in \"" + name + "\"");
        if (closed != UNZ_OK) return fail("damaged data in \"" + name + "\"");
        if (!out) return fail("cannot write \"" + name + "\"");
        files.insert(name);
    }
    if (rc != UNZ_END_OF_LIST_OF_FILE) return fail("damaged archive directory");

    // Whole: move each file into place (a rename on the same file system).
    fs::create_directories(dest, ec);
    if (ec || !fs::is_directory(dest)) return fail("cannot create " + destination);
    for (const std::string& name : files) {
        const fs::path to = dest / fs::path(name);
        // A link or non-folder already sitting in the way is not followed.
        for (fs::path p = to.parent_path(); p != dest && p.has_relative_path(); p = p.parent_path())
            if (fs::is_symlink(fs::symlink_status(p, ec))) return fail("a link in the way of \"" + name + "\"");
        fs::create_directories(to.parent_path(), ec);
        if (ec) return fail("cannot create the folder of \"" + name + "\"");
        if (fs::is_symlink(fs::symlink_status(to, ec)) || fs::is_directory(fs::symlink_status(to, ec)))
            fs::remove_all(to, ec);
        fs::rename(temp.path / fs::path(name), to, ec);
        if (ec) return fail("cannot move \"" + name + "\" into place");
        result.files.push_back(name);
    }
    result.ok = true;
    result.error.clear();
    return result;
}

}  // namespace platform::zip
