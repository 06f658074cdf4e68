#pragma once
// Puts the process in a clean state for a framework test: a virtual-clock main loop owned by
// this thread, the framework and every module class reset, and a fresh data folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include "framework/core/KVFramework.h"
#include "platform/MainLoop.h"
#include "platform/Paths.h"
#include "platform/reachability/NetworkReachability.h"
#include "support/TempFolder.h"

namespace testsupport {

class FrameworkTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& loop = platform::MainLoop::main();
        loop.reset();
        loop.adoptCurrentThreadAsMain();
        KVFramework::resetForTesting();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // One folder, also for a parameterised test, whose names hold slashes.
        std::string name = "fw-test-" + std::string(info->test_suite_name()) + "-" + info->name();
        std::replace(name.begin(), name.end(), '/', '_');
        folder_.emplace(name);
        dataDir_ = folder_->path();
        platform::Paths::setDataDir(dataDir_.string());
        // The machine's network state stays out of framework tests: reachable through Wi-Fi
        // unless a test installs another watcher.
        platform::NetworkReachability::setFactory(
            [] { return std::make_shared<platform::ScriptedReachability>(platform::ReachabilityStatus::ViaWiFi); });
    }

    void TearDown() override {
        KVFramework::resetForTesting();
        platform::MainLoop::main().reset();
        platform::Paths::setDataDir("");
        platform::NetworkReachability::setFactory(nullptr);
        folder_.reset();
    }

    const std::filesystem::path& dataDir() const { return dataDir_; }

private:
    std::optional<TempFolder> folder_;
    std::filesystem::path dataDir_;
};

}  // namespace testsupport
