#pragma once
// A fresh folder of its own under the temp folder (TMPDIR), removed with everything in it when
// the object goes. Every file a test writes goes in one: a fixed name in the temp folder is
// shared by every run on the machine, and two runs at once overwrite each other's files.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace testsupport {

class TempFolder {
public:
    explicit TempFolder(const std::string& prefix = "fennowlark-test") : owner_(::getpid()) {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data())) {
            std::perror(("cannot make a folder like " + pattern).c_str());
            std::abort();
        }
        path_ = pattern;
    }
    // A child forked by the test leaves its parent's folder alone.
    ~TempFolder() {
        std::error_code ec;
        if (::getpid() == owner_) std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
    pid_t owner_;
};

}  // namespace testsupport
