/*
 * Gives style-sheet tests a scratch folder, points resource lookup at it and records the log
 * lines. Derived fixtures call the base set-up before they write files, and the base tear-down
 * after their own cleanup.
 */
#pragma once
// A scratch folder of style-sheet files that is also the resource folder ("bundle").
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/stylesheet/KVStyleSheetLogger.h"
#include "app/stylesheet/KVStyleSheetTools.h"
#include "support/TempFolder.h"

class StyleSheetFolder : public ::testing::Test {
protected:
    void SetUp() override {
        folder_.emplace("stylesheet");
        dir_ = folder_->path();
        KVStyleSheetTools::setBundleDirectories({dir_.string()});
        // The sink holds a pointer to this fixture, so the tear-down must remove it before the
        // object is destroyed.
        KVStyleSheetLogger::defaultLogger().setSink([this](const std::string& line) { log_.push_back(line); });
    }
    void TearDown() override {
        KVStyleSheetLogger::defaultLogger().setSink(nullptr);
        KVStyleSheetTools::setBundleDirectories({std::string(FENNOWLARK_RESOURCES_DIR),
                                                 std::string(FENNOWLARK_RESOURCES_DIR) + "/styles"});
        folder_.reset();
    }
    // Writes <name>.yaml and answers its path.
    std::string write(const std::string& name, const std::string& text) {
        auto path = dir_ / (name + ".yaml");
        // An existing file is truncated, which lets a test rewrite a sheet under the same name.
        // The temporary stream closes here, so the content can be read at once.
        std::ofstream(path) << text;
        return path.string();
    }
    // Matches part of a line, so tests need not know timings or prefixes.
    bool logged(const std::string& part) const {
        for (const auto& l : log_)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }

    std::optional<testsupport::TempFolder> folder_;
    std::filesystem::path dir_;
    std::vector<std::string> log_;
};
