#pragma once
// A small real ext4 file system (or ext2, ext3: files without extents, which have no fallocate)
// for as long as this lives: an image file made with mkfs (1 KiB blocks by default, as mkfs
// makes them on a small partition or card, and no blocks kept for root), attached to a loop
// device and mounted on a fresh folder. Or a btrfs one (`type` "btrfs", of kBtrfsBytes: mkfs.btrfs
// makes none smaller; its blocks are its own), whose files stat gives a device of their
// subvolume's where the system's lists of locks give the file system's. fill() takes every block
// left, as `dd bs=1k` does; giveBack(n) frees n bytes of that; makeRoom() frees it all. Where
// this machine cannot make or mount one, mounted() is false and why() says why.
#include <fcntl.h>
#include <linux/loop.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace testsupport {

class Ext4Image {
public:
    static constexpr long long kBtrfsBytes = 128LL << 20;  // sparse: a few MiB of it are written
    explicit Ext4Image(const std::string& type = "ext4", long long bytes = 4 << 20, int blockSize = 1024) {
        namespace fs = std::filesystem;
        std::string tmpl = (fs::temp_directory_path() / (type + "-image-XXXXXX")).string();
        if (!::mkdtemp(tmpl.data())) {
            why_ = std::strerror(errno);
            return;
        }
        dir_ = tmpl;
        image_ = dir_ + "/disk.img";
        path_ = dir_ + "/mounted";
        ::mkdir(path_.c_str(), 0700);
        const int fd = ::open(image_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0 || ::ftruncate(fd, bytes) != 0) {
            why_ = std::string("the image cannot be made: ") + std::strerror(errno);
            if (fd >= 0) ::close(fd);
            return;
        }
        ::close(fd);
        const std::string mkfs = findMkfs(type);
        if (mkfs.empty()) {
            why_ = "mkfs." + type + " is not installed";
            return;
        }
        const std::vector<std::string> made =
            type == "btrfs" ? std::vector<std::string>{mkfs, "-q", "-f", image_}
                            : std::vector<std::string>{mkfs, "-q", "-F", "-m", "0", "-b", std::to_string(blockSize), image_};
        if (!runQuietly(made)) {
            why_ = "mkfs." + type + " failed";
            return;
        }
        const std::string device = attach();
        if (device.empty()) return;
        if (::mount(device.c_str(), path_.c_str(), type.c_str(), 0, nullptr) != 0) {
            why_ = "the " + type + " image cannot be mounted: " + std::string(std::strerror(errno));
            return;
        }
        mounted_ = true;
    }
    ~Ext4Image() {
        // The loop device lets go of the image with the last unmount (it was attached to clear itself).
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
        if (loop_ >= 0) ::close(loop_);
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }
    Ext4Image(const Ext4Image&) = delete;
    Ext4Image& operator=(const Ext4Image&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

    // Every block left taken, a kibibyte a write, by files under "filler". A write may be refused
    // while ext4 still holds blocks back for data not yet on disk, and it lets go of them once the
    // data is written: so the writing goes on, a new file each round, until a round takes nothing;
    // then folders take what a folder may still have, and the files go on after them.
    void fill() {
        ::mkdir(file("filler").c_str(), 0700);
        for (int round = 0; round < 16; ++round) {
            fillWithFiles();
            bool made = false;
            while (::mkdir(file("filler/folder-" + std::to_string(folders_)).c_str(), 0700) == 0) {
                ++folders_;
                made = true;
            }
            if (!made) return;
        }
    }
    // `bytes` of the filler given back, from the last filler file backwards.
    void giveBack(long long bytes) {
        std::error_code ec;
        for (int i = fillers_ - 1; i >= 0 && bytes > 0; --i) {
            const std::string name = file("filler/" + std::to_string(i));
            const auto size = static_cast<long long>(std::filesystem::file_size(name, ec));
            if (ec) continue;
            const long long cut = size > bytes ? bytes : size;
            std::filesystem::resize_file(name, static_cast<std::uintmax_t>(size - cut), ec);
            if (!ec) bytes -= cut;
        }
        ::sync();
    }
    void makeRoom() {
        std::error_code ec;
        std::filesystem::remove_all(file("filler"), ec);
        fillers_ = 0;
        folders_ = 0;
        ::sync();
    }

private:
    void fillWithFiles() {
        const std::vector<char> block(1024, 'x');
        for (int round = 0; round < 64; ++round) {
            const std::string name = file("filler/" + std::to_string(fillers_));
            const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (fd < 0) return;
            long long written = 0;
            for (ssize_t n; (n = ::write(fd, block.data(), block.size())) > 0;) written += n;
            ::fsync(fd);
            ::close(fd);
            if (written == 0) {
                ::unlink(name.c_str());
                return;
            }
            ++fillers_;
        }
    }
    static std::string findMkfs(const std::string& type) {
        for (const char* dir : {"/usr/sbin/", "/sbin/"})
            if (const std::string p = dir + ("mkfs." + type); ::access(p.c_str(), X_OK) == 0) return p;
        return {};
    }
    static bool runQuietly(const std::vector<std::string>& args) {
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) return false;
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    // A free loop device with the image on it. Tests running side by side may be handed the same
    // free device: the one that loses the race asks again.
    std::string attach() {
        const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
        if (control < 0) {
            why_ = "no loop devices here: " + std::string(std::strerror(errno));
            return {};
        }
        const int backing = ::open(image_.c_str(), O_RDWR | O_CLOEXEC);
        std::string device;
        for (int attempt = 0; attempt < 64 && device.empty() && backing >= 0; ++attempt) {
            const int n = ::ioctl(control, LOOP_CTL_GET_FREE);
            if (n < 0) {
                why_ = "no free loop device: " + std::string(std::strerror(errno));
                break;
            }
            const std::string name = "/dev/loop" + std::to_string(n);
            // A container's /dev may lack the nodes of devices made after it started.
            if (::access(name.c_str(), F_OK) != 0) ::mknod(name.c_str(), S_IFBLK | 0660, makedev(7, static_cast<unsigned>(n)));
            const int loop = ::open(name.c_str(), O_RDWR | O_CLOEXEC);
            if (loop < 0) continue;
            if (::ioctl(loop, LOOP_SET_FD, backing) != 0) {
                ::close(loop);
                continue;  // taken meanwhile
            }
            loop_info64 info{};
            info.lo_flags = LO_FLAGS_AUTOCLEAR;
            std::strncpy(reinterpret_cast<char*>(info.lo_file_name), image_.c_str(), LO_NAME_SIZE - 1);
            ::ioctl(loop, LOOP_SET_STATUS64, &info);
            loop_ = loop;
            device = name;
        }
        if (backing >= 0) ::close(backing);
        ::close(control);
        if (device.empty() && why_.empty()) why_ = "no loop device could be had";
        return device;
    }

    std::string dir_, image_, path_, why_;
    int loop_ = -1;
    int fillers_ = 0;
    int folders_ = 0;
    bool mounted_ = false;
};

}  // namespace testsupport
