#pragma once
// A folder of the fuzz run's own, made at the first input and removed when the run ends
// normally (libFuzzer's time limit, the corpus replay), so that runs leave nothing behind.
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

class ScratchFolder {
public:
    // `pattern` ends in "XXXXXX", as mkdtemp wants it.
    explicit ScratchFolder(std::string pattern) {
        if (!::mkdtemp(pattern.data())) std::abort();
        path_ = std::move(pattern);
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};
