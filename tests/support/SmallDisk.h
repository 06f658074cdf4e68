#pragma once
// A small file system (tmpfs, with mount options such as "size=256k" or "nr_inodes=64") on a
// fresh folder, for as long as this lives, and what fills it: data written until there is no
// room, or empty files made until there is no inode left, both under "filler"; makeRoom() takes
// them away. Where this machine allows no mounting, mounted() is false and why() says why.
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/TempFolder.h"

namespace testsupport {

class SmallDisk {
public:
    explicit SmallDisk(const std::string& options) : folder_("small-disk"), path_(folder_.path().string()) {
        if (::mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) == 0) mounted_ = true;
        else why_ = std::strerror(errno);
    }
    // The folder goes after the disk, with what was written in it where no disk could be mounted.
    ~SmallDisk() {
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

    // New mount options on the same files ("size=4m": room again).
    bool remount(const std::string& options) {
        return ::mount("tmpfs", path_.c_str(), "tmpfs", MS_REMOUNT, options.c_str()) == 0;
    }
    void fillWithData() {
        std::filesystem::create_directories(file("filler"));
        std::ofstream filler(file("filler/data"), std::ios::binary);
        const std::string block(4096, 'x');
        while (filler.write(block.data(), block.size()) && filler.flush()) {
        }
    }
    // The folder of the files is made first: it takes an inode too.
    void fillWithFiles() {
        std::error_code ec;
        std::filesystem::create_directories(file("filler"), ec);
        for (int n = 0; n < 100000; ++n) {
            std::ofstream f(file("filler/" + std::to_string(n)));
            if (!f) break;
        }
    }
    void makeRoom() {
        std::error_code ec;
        std::filesystem::remove_all(file("filler"), ec);
    }
    // `bytes` of what fillWithData took given back.
    void giveBack(long long bytes) {
        std::error_code ec;
        const auto size = static_cast<long long>(std::filesystem::file_size(file("filler/data"), ec));
        if (!ec) std::filesystem::resize_file(file("filler/data"), static_cast<std::uintmax_t>(size > bytes ? size - bytes : 0), ec);
    }

private:
    TempFolder folder_;
    std::string path_;
    bool mounted_ = false;
    std::string why_;
};

// The same files seen through a read-only mount (a bind mount), for as long as this lives: a
// program started on path() meets a read-only file system, whatever else has the files open.
class ReadOnlyView {
public:
    explicit ReadOnlyView(const std::string& of) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "read-only-view-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) {
            why_ = std::strerror(errno);
            return;
        }
        path_ = tmpl;
        if (::mount(of.c_str(), path_.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            why_ = std::strerror(errno);
            return;
        }
        mounted_ = true;
        if (::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) why_ = std::strerror(errno);
    }
    ~ReadOnlyView() {
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
        if (!path_.empty()) ::rmdir(path_.c_str());
    }
    ReadOnlyView(const ReadOnlyView&) = delete;
    ReadOnlyView& operator=(const ReadOnlyView&) = delete;

    bool made() const { return mounted_ && why_.empty(); }
    const std::string& why() const { return why_; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    bool mounted_ = false;
    std::string why_;
};

}  // namespace testsupport
