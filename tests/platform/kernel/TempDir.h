#pragma once
#include <string>

#include "support/TempFolder.h"

// A fresh folder under the system temp folder, removed with its contents afterwards.
class TempDir {
public:
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    testsupport::TempFolder folder_{"fw-platform"};
    std::string path_ = folder_.path().string();
};
