#pragma once
// A scratch folder of style-sheet files that is also the resource folder ("bundle").
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/stylesheet/KVStyleSheetLogger.h"
#include "app/stylesheet/KVStyleSheetTools.h"

class StyleSheetFolder : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("stylesheet-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        KVStyleSheetTools::setBundleDirectories({dir_.string()});
        KVStyleSheetLogger::defaultLogger().setSink([this](const std::string& line) { log_.push_back(line); });
    }
    void TearDown() override {
        KVStyleSheetLogger::defaultLogger().setSink(nullptr);
        KVStyleSheetTools::setBundleDirectories({std::string(FENNOWLARK_RESOURCES_DIR),
                                                 std::string(FENNOWLARK_RESOURCES_DIR) + "/styles"});
        std::filesystem::remove_all(dir_);
    }
    // Writes <name>.yaml and answers its path.
    std::string write(const std::string& name, const std::string& text) {
        auto path = dir_ / (name + ".yaml");
        std::ofstream(path) << text;
        return path.string();
    }
    bool logged(const std::string& part) const {
        for (const auto& l : log_)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }

    std::filesystem::path dir_;
    std::vector<std::string> log_;
};
