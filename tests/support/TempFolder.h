#pragma once
// A fresh folder of its own, removed with everything in it when the object goes. Every file a
// test writes goes in one: a fixed name in the temp folder is shared by every run on the
// machine, and two runs at once overwrite each other's files.
//
// Each lies in the test program's own folder under the temp folder (TMPDIR), which goes when the
// program ends: what is still written after its folder went (a background save of the user
// defaults, a save at exit) makes the folder again, and only in there.
#include <errno.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace testsupport {

namespace detail {

// A fresh folder PREFIX-XXXXXX in `in`; the program ends when none can be made.
inline std::filesystem::path makeFreshFolder(const std::filesystem::path& in, const std::string& prefix) {
    std::string pattern = (in / (prefix + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) {
        std::perror(("cannot make a folder like " + pattern).c_str());
        std::abort();
    }
    return pattern;
}

// Made at its first use, so it goes after every save at exit that a test started; a child
// forked by the test leaves it to its parent. Others may pass through it, as through the temp
// folder, to a folder a test opened to them (the program run as another user).
class ProgramFolder {
public:
    ProgramFolder()
        : path_(makeFreshFolder(std::filesystem::temp_directory_path(), std::string("fennowlark-") + program_invocation_short_name)),
          owner_(::getpid()) {
        std::error_code ec;
        std::filesystem::permissions(path_,
                                     std::filesystem::perms::owner_all | std::filesystem::perms::group_exec |
                                         std::filesystem::perms::others_exec,
                                     ec);
    }
    ~ProgramFolder() {
        std::error_code ec;
        if (::getpid() == owner_) std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    pid_t owner_;
};

}  // namespace detail

// The test program's own folder, in which every TempFolder lies; gone when the program ends.
inline const std::filesystem::path& programFolder() {
    static const detail::ProgramFolder folder;
    return folder.path();
}

class TempFolder {
public:
    explicit TempFolder(const std::string& prefix = "fennowlark-test")
        : path_(detail::makeFreshFolder(programFolder(), prefix)), owner_(::getpid()) {}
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
