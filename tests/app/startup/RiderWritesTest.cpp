// Every write a rider starts, on a small real file system that is full or read-only: stored, or
// the rider is told the system's reason, never shown as done. One case of the table per write
// and disk; the rows are kept by area (RiderWrites*.cpp).
#include "RiderWrites.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <utility>

#include "StartUpTestState.h"
#include "app/database/DBModule.h"
#include "app/database/ThreadsafeDBModule.h"
#include "app/login/KVLoginModuleViewController.h"
#include "app/login/KVLoginStartViewController.h"
#include "app/login/TermsOfServiceViewController.h"
#include "app/ride/MainViewController.h"
#include "app/ride/SwitchViewController.h"
#include "app/startup/StartUpLoadingViewController.h"
#include "app/startup/fennowlarkAppDelegate.h"
#include "app/stats/AnalyticsEventSink.h"
#include "framework/core/KVFramework.h"
#include "framework/session/SessionModule.h"
#include "platform/MainLoop.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "support/CannotRunHere.h"
#include "support/WindowTouches.h"
#include "support/framework/EndFrameworkWork.h"
#include "ui/AlertView.h"
#include "ui/NavigationController.h"
#include "ui/TabBar.h"
#include "ui/TabBarController.h"

namespace fs = std::filesystem;

namespace riderwrites {

std::string RiderWrites::reason(Disk disk) {
    return std::strerror(disk == Disk::Full ? ENOSPC : EROFS);
}

std::string RiderWrites::begin() {
    disk_ = std::make_unique<testsupport::SmallDisk>("size=16m,nr_inodes=8192");
    if (!disk_->mounted()) return "no small file system can be mounted here: " + disk_->why();
    data_ = fs::path(disk_->path()) / "data";
    fs::create_directories(data_);
    fs::permissions(data_, fs::perms::owner_all);
    startOn(data_);
    return {};
}

void RiderWrites::beginInAFolder() {
    ownFolder_.emplace("every-screen");
    data_ = ownFolder_->path();
    startOn(data_);
}

void RiderWrites::startOn(const fs::path& dataFolder) {
    current_ = dataFolder;
    platform::Paths::setDataDir(dataFolder.string());
    platform::UserDefaults::standard().reload();
    auto db = std::make_shared<ThreadsafeDBModule>((dataFolder / "Documents").string(), std::make_shared<AnalyticsEventSink>());
    auto before = DBModule::replaceGlobalForTesting(db);
    if (!replaced_) replaced_ = before;
    window_ = std::make_shared<ui::Window>();
    fennowlarkAppDelegate::shared()->applicationDidFinishLaunchingWithOptions(window_);
    settle(StartUpLoadingViewController::kLogoDuration + 1);
}

void RiderWrites::stopApplication() {
    dismissAlerts();
    testsupport::endFrameworkWork();
    if (auto db = DBModule::globalDBModule()) db->flushPendingWrites();
    platform::UserDefaults::standard().synchronize();
    resetStartUpState();
    KVFramework::resetForTesting();
    window_.reset();
    platform::MainLoop::main().runUntilIdle();
}

void RiderWrites::makeFull() {
    if (auto db = DBModule::globalDBModule()) db->flushPendingWrites();
    platform::UserDefaults::standard().synchronize();
    disk_->fillWithData();
    disk_->fillWithFiles();
}

std::string RiderWrites::makeReadOnly() {
    stopApplication();
    view_ = std::make_unique<testsupport::ReadOnlyView>(disk_->path());
    if (!view_->made()) return "no read-only mount can be made here: " + view_->why();
    startOn(fs::path(view_->path()) / "data");
    // The start says no ride can be recorded here; the rider has read it.
    dismissAlerts();
    return {};
}

void RiderWrites::expectTheRideLeftOpenStaysOpen() {
    auto sessions = SessionModule::sharedSessionModule();
    ASSERT_TRUE(sessions);
    settle(12);  // longer than the question's countdown
    EXPECT_TRUE(alertTexts().empty()) << ::testing::PrintToString(alertTexts());
    EXPECT_FALSE(sessions->sessionValid());
    EXPECT_GE(db()->getActiveSessionId(), 0);
    auto* tab = rideTab();
    ASSERT_TRUE(tab);
    touches::tapView(*window_, tab->startButton());
    settle();
    EXPECT_TRUE(told(Disk::ReadOnly)) << ::testing::PrintToString(alertTexts());
    EXPECT_FALSE(sessions->sessionValid());
}

void RiderWrites::makeRoom() { disk_->makeRoom(); }
void RiderWrites::giveBack(long long bytes) { disk_->giveBack(bytes); }

void RiderWrites::startAgain() {
    stopApplication();
    startOn(current_);
}

void RiderWrites::end() {
    stopApplication();
    if (replaced_) DBModule::replaceGlobalForTesting(replaced_);
    replaced_.reset();
    platform::Paths::setDataDir("");
    platform::UserDefaults::standard().reload();
    view_.reset();
    disk_.reset();
    ownFolder_.reset();
}

void RiderWrites::TearDown() {
    if (disk_ || ownFolder_) end();
    outside_.reset();
    FrameworkTest::TearDown();
}

SwitchViewController* RiderWrites::root() {
    return window_ ? dynamic_cast<SwitchViewController*>(window_->rootViewController().get()) : nullptr;
}

MainViewController* RiderWrites::rideTab() {
    window_->layoutIfNeeded();
    if (auto* login = dynamic_cast<KVLoginModuleViewController*>(window_->rootViewController().get())) {
        touches::tapView(*window_, *login->startViewController()->ltButton());
        settle();
        // A new rider is shown the terms of service first, and accepts them.
        auto* nav = dynamic_cast<ui::NavigationController*>(window_->topMostViewController());
        if (auto* terms = nav ? dynamic_cast<TermsOfServiceViewController*>(nav->topViewController()) : nullptr) {
            window_->layoutIfNeeded();
            touches::tapView(*window_, *terms->acceptButton());
            settle();
        }
    }
    auto* r = root();
    return r ? r->mainViewController().get() : nullptr;
}

void RiderWrites::openTab(int index) {
    auto* r = root();
    if (!r) {
        ADD_FAILURE() << "the root screen is not shown: "
                      << (window_ && window_->rootViewController() ? window_->rootViewController()->className() : "nothing");
        return;
    }
    ui::TabBar& bar = r->mainTabBarController().tabBar();
    const ui::Rect item = bar.convertRectTo(bar.itemRect(index), nullptr);
    window_->tap({item.midX(), item.midY()});
    settle();
}

std::shared_ptr<DBModule> RiderWrites::db() { return DBModule::globalDBModule(); }

void RiderWrites::settle(double seconds) {
    platform::MainLoop::main().runUntilIdle();
    platform::MainLoop::main().advance(seconds);
}

std::vector<std::string> RiderWrites::alertTexts() {
    std::vector<std::string> texts;
    for (const auto& a : ui::AlertView::visibleAlerts()) texts.push_back(a->title() + ": " + a->message());
    return texts;
}

bool RiderWrites::told(Disk disk) {
    for (const std::string& text : alertTexts())
        if (text.find(reason(disk)) != std::string::npos) return true;
    return false;
}

void RiderWrites::dismissAlerts() {
    for (int n = 0; n < 20; ++n) {
        auto alert = ui::AlertView::topAlert();
        if (!alert) break;
        touches::tapAlertButton(*alert, alert->buttonTitleAtIndex(0));
        platform::MainLoop::main().runUntilIdle();
    }
}

namespace {

struct Row {
    Case write;
    Disk disk;
};

void PrintTo(const Row& row, std::ostream* os) {
    *os << row.write.what << (row.disk == Disk::Full ? " on a full disk" : " on a read-only disk");
}

std::vector<Row> rows() {
    std::vector<Row> all;
    for (auto cases : {rideCases(), accountCases(), mapCases()})
        for (const Case& c : cases)
            for (Disk d : {Disk::Full, Disk::ReadOnly})
                if (d == Disk::Full || c.readOnlyToo) all.push_back({c, d});
    return all;
}

std::string rowName(const ::testing::TestParamInfo<Row>& info) {
    std::string name = info.param.write.what;
    name.erase(std::remove_if(name.begin(), name.end(), [](unsigned char ch) { return !std::isalnum(ch); }), name.end());
    return name + (info.param.disk == Disk::Full ? "OnAFullDisk" : "OnAReadOnlyDisk");
}

class EveryWrite : public RiderWrites, public ::testing::WithParamInterface<Row> {};

}  // namespace

TEST_P(EveryWrite, IsStoredOrToldWithTheSystemsReason) {
    const Row& row = GetParam();
    if (row.write.outside) outside_ = row.write.outside();
    if (const std::string why = begin(); !why.empty()) CANNOT_RUN_HERE() << why;
    if (row.write.seed) row.write.seed(*this);
    if (HasFatalFailure()) return;
    if (row.disk == Disk::Full) makeFull();
    else if (const std::string why = makeReadOnly(); !why.empty()) CANNOT_RUN_HERE() << why;
    row.write.act(*this, row.disk);
}

INSTANTIATE_TEST_SUITE_P(RiderWrites, EveryWrite, ::testing::ValuesIn(rows()), rowName);

}  // namespace riderwrites
