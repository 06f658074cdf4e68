#pragma once
// A file or a folder (with what it holds) that cannot be written, also by root, undone when this
// goes. Root ignores the mode bits, so for root it is the immutable flag, which not every file
// system offers (tmpfs and overlay file systems do not): made() is then false and why() says so.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

class ReadOnlyPlace {
public:
    explicit ReadOnlyPlace(const std::filesystem::path& place) {
        std::error_code ec;
        places_.push_back(place);
        if (std::filesystem::is_directory(place, ec))
            for (const auto& e : std::filesystem::recursive_directory_iterator(place, ec)) places_.push_back(e.path());
        // Contents first, so the folder itself still lets them be changed.
        for (auto it = places_.rbegin(); it != places_.rend() && why_.empty(); ++it) {
            if (::geteuid() == 0) {
                if (!setImmutable(*it, true)) why_ = "root ignores file modes, and the file system of " + it->string() + " has no immutable flag";
            } else {
                std::filesystem::permissions(*it, std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                                      std::filesystem::perms::others_write,
                                             std::filesystem::perm_options::remove, ec);
            }
        }
    }
    ~ReadOnlyPlace() {
        std::error_code ec;
        for (const auto& p : places_) {
            if (::geteuid() == 0) setImmutable(p, false);
            else std::filesystem::permissions(p, std::filesystem::perms::owner_write, std::filesystem::perm_options::add, ec);
        }
    }
    ReadOnlyPlace(const ReadOnlyPlace&) = delete;
    ReadOnlyPlace& operator=(const ReadOnlyPlace&) = delete;

    bool made() const { return why_.empty(); }
    const std::string& why() const { return why_; }

private:
    static bool setImmutable(const std::filesystem::path& p, bool on) {
        const int fd = ::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }
    std::vector<std::filesystem::path> places_;
    std::string why_;
};

}  // namespace testsupport
