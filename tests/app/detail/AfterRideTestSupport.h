#pragma once
// A replayed ride started and stopped through the ride tab and saved into the application's
// database, with the rider signed in at the stand-in web service; the History list then opens
// the ride's detail screen. Shared by the tests of the road after a ride and its picture.
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <filesystem>
#include <optional>

#include "app/database/DBTestSupport.h"
#include "app/detail/AdditionalInfosCell.h"
#include "app/detail/AdditionalSessionInfoViewController.h"
#include "app/detail/SessionDetailViewController.h"
#include "app/elements/VisualOptionView.h"
#include "app/promo/CrossPromoViewController.h"
#include "app/ride/RideTabTestSupport.h"
#include "support/WindowTouches.h"
#include "app/share/SessionDetailSharing.h"
#include "app/share/ShareSessionViewController.h"
#include "app/stats/AppStatistics.h"
#include "framework/distance/KVDistanceModule.h"
#include "framework/gps/GPSModule.h"
#include "framework/rate/KVKudomat.h"
#include "framework/speed/KVSpeedModule.h"
#include "framework/server/KVFInternetReachabilityModule.h"
#include "framework/server/KVServerModule.h"
#include "framework/server/KVServerOperation.h"
#include "platform/UserDefaults.h"
#include "platform/analytics/Analytics.h"
#include "platform/location/ReplayLocationSource.h"
#include "platform/net/HttpCookieJar.h"
#include "support/webservice/FakeWebService.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"

namespace after_ride_test {

using testsupport::FakeWebService;

// Seven minutes northwards at about 5 m/s, a point every 5 s: a valid ride of some 2 km.
platform::Track northwardRide() {
    platform::Track track;
    track.name = "north";
    for (int i = 0; i <= 84; ++i) {
        platform::TrackPoint p;
        p.latitude = 48.2 + i * 0.000225;
        p.longitude = 16.37;
        p.time = 1'600'000'100.0 + i * 5.0;
        p.elevation = 170.0 + 3.0 * std::sin(i / 10.0);
        track.points.push_back(p);
    }
    return track;
}

// Shows alerts by remembering them (the app-rating prompt).
struct Alerts : KVAlertPresenter {
    std::vector<std::shared_ptr<KVAlertView>> shown;
    void presentAlert(const std::shared_ptr<KVAlertView>& alert) override { shown.push_back(alert); }
    void dismissAlert(const std::shared_ptr<KVAlertView>&, bool) override {}
};

class AfterRide : public ridetab::RideTabTest {
protected:
    void SetUp() override {
        RideTabTest::SetUp();
        if (HasFatalFailure()) return;
        platform::HttpCookieJar::shared()->clear();
        KVServerOperation::setTimeoutForTesting(5.0);
        FakeWebService::Options options;
        options.appSecret = delegate->getAppSecret();  // the application's signing secret
        web = std::make_unique<FakeWebService>(options);
        ASSERT_NE(web->start(), 0);
        // The application's database, with the signed-in rider of the stand-in as its user.
        db = openTestDB(folder.path());
        const std::int32_t localUser = db->createUserLocal(false);
        db->setStdUser(localUser);
        auto user = std::make_shared<KVUser>();
        user->setIsLocal(false);
        user->setUserId(localUser);
        user->setGlobalId(web->addUser(FakeWebService::User::withLogin("rider@example.org", "pw")));
        user->setEmail("rider@example.org");
        user->setPassword("pw");
        delegate->setCurrentUser(user);
        settings->setShowRateDialog(true);
        KVAlertView::setPresenter(alerts);
        for (const char* key : {SessionDetailSharing::kShareIconAlreadyPressed, SessionDetailViewController::kCrossPromoAlreadyShown,
                                AppStatistics::kValidSessionCounter})
            platform::UserDefaults::standard().remove(key);
        SessionDetailViewController::resetSessionSummaryGuardForTesting();

        replay = platform::ReplayLocationSource::make(northwardRide());
        replay->installAsFactory();
        KVFramework::resetForTesting();
        auto framework = KVFramework::sharedKVFramework();
        framework->setServerBaseUrl(web->baseUrl());
        framework->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(
            delegate, settings, db,
            {KVDistanceModule::moduleClass(), KVSpeedModule::moduleClass(), GPSModule::moduleClass(), SessionModule::moduleClass(), KVFInternetReachabilityModule::moduleClass(),
             KVServerModule::moduleClass()});
        sessions = SessionModule::sharedSessionModule();
        ASSERT_TRUE(sessions);
    }
    void TearDown() override {
        if (detail && detail->presentedViewController()) detail->dismissViewController(false);
        detail.reset();
        if (replay) replay->stop();
        platform::LocationManager::setFactory({});
        RideTabTest::TearDown();
        replay.reset();
        KVServerOperation::setTimeoutForTesting(0);
        db.reset();
        if (web) web->stop();
    }

    // The ride recorded from the replay, stopped with the slide and saved from the pause sheet;
    // the History list then opens its detail screen, whose background load is let end.
    void rideAndSave() {
        showRoot();
        recordAndSave();
    }
    // The same on the root already shown.
    void recordAndSave() {
        startRideNow();
        replay->start();
        settle(northwardRide().duration() + 2);
        slideTo(SwitchViewController::kSlideEnd + 0.5f);
        auto sheet = tab->currentActionSheet();
        ASSERT_TRUE(sheet);
        sheet->pressButton(0);  // "Stop and save session"
        loop().runUntilIdle();
        loop().advance(1);
        auto* nav = root->historyViewController()->navigationController();
        ASSERT_TRUE(nav);
        auto top = nav->viewControllers().back();
        detail = std::dynamic_pointer_cast<SessionDetailViewController>(top);
        ASSERT_TRUE(detail) << "the History list opened no ride";
        ASSERT_TRUE(loop().runUntil([&] { return detail->backgroundLoadFinished(); }, 60));
        loop().runUntilIdle();
        // The replay made the ride: some 2 km along its positions.
        EXPECT_NEAR(detail->session()->distanceInMeter(), 2100, 150);
        EXPECT_GT(detail->session()->locationArray().size(), 40u);
    }

    // The table row of a cell of the detail's table model.
    template <class Cell>
    std::optional<ui::IndexPath> rowOf() const {
        const auto& sections = detail->tableModel()->sections();
        for (int s = 0; s < int(sections.size()); ++s)
            for (int r = 0; r < int(sections[s].tableCells().size()); ++r)
                if (std::dynamic_pointer_cast<Cell>(sections[s].tableCells()[r])) return ui::IndexPath{s, r};
        return std::nullopt;
    }
    // A tap in the window on the middle of a view.
    void tapOn(const ui::View& view) {
        window->layoutIfNeeded();
        touches::tapView(*window, view);
        loop().runUntilIdle();
    }
    // The screen a modal navigation controller shows over the detail screen.
    template <class T>
    T* presentedOverDetail() const {
        auto* nav = dynamic_cast<ui::NavigationController*>(detail->presentedViewController());
        return nav ? dynamic_cast<T*>(nav->topViewController()) : nullptr;
    }
    static ui::View& rightBarButton(ui::ViewController& screen) {
        auto& bar = screen.navigationController()->navigationBar();
        bar.layoutIfNeeded();  // the bar makes its buttons' views as it lays out
        auto& views = bar.rightViews();
        EXPECT_FALSE(views.empty());
        return *views.front();
    }
    // Pumps (real time, the virtual clock along) until `done`.
    bool pumpUntil(const std::function<bool()>& done, double seconds = 30) {
        return loop().runUntil([&] {
            loop().advance(0.05);
            return done();
        }, seconds);
    }
    // The share dialog over the detail, its uploading run through and closed with its Done.
    void uploadAndCloseShareDialog() {
        auto* dialog = presentedOverDetail<ShareSessionViewController>();
        ASSERT_TRUE(dialog) << "no share dialog";
        uploadAndClose(*dialog);
        EXPECT_EQ(detail->presentedViewController(), nullptr);
    }
    void uploadAndClose(ShareSessionViewController& dialog) {
        EXPECT_TRUE(dialog.startUploading());
        ASSERT_TRUE(pumpUntil([&] { return dialog.state() == ShareSessionViewController::kStateProcessed; }));
        ASSERT_TRUE(pumpUntil([&] { return KVServerModule::sharedKVServerModule()->operationCount() == 0; }));
        ASSERT_TRUE(dialog.dismissButton()->isEnabled());
        tapOn(rightBarButton(dialog));
        loop().advance(0.5);
    }
    std::size_t uploads() const { return web->requestsTo("/runsessions/v2/upload").size(); }
    unsigned int rateOccasions() const { return detail->ratingPrompt()->kudomat()->eventsCount(); }

    std::unique_ptr<FakeWebService> web;
    TempDir folder;
    std::shared_ptr<ThreadsafeDBModule> db;
    std::shared_ptr<platform::ReplayLocationSource> replay;
    std::shared_ptr<Alerts> alerts = std::make_shared<Alerts>();
    std::shared_ptr<SessionDetailViewController> detail;
};

}  // namespace after_ride_test
