// The rating prompt: an occasion's bookkeeping in the user defaults across events, updates and
// answers, the dialog's button codes, and the ride detail's occasion after a ride that has just
// ended.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/detail/SessionRatingPrompt.h"
#include "framework/core/KVFramework.h"
#include "framework/rate/KVKudomat.h"
#include "framework/records/KVSession.h"
#include "platform/MainLoop.h"
#include "platform/UserDefaults.h"
#include "platform/analytics/Analytics.h"
#include "support/framework/FakeFrameworkDelegate.h"
#include "support/framework/FakeFrameworkSettings.h"
#include "support/framework/FrameworkTestEnvironment.h"

namespace rating_test {

// Shows alerts by remembering them.
struct Alerts : KVAlertPresenter {
    // Alerts stay in this list after they are answered, because dismissAlert does nothing. Its
    // size therefore counts the alerts presented so far, not those still open, and back() is the
    // latest one.
    std::vector<std::shared_ptr<KVAlertView>> shown;
    void presentAlert(const std::shared_ptr<KVAlertView>& alert) override { shown.push_back(alert); }
    void dismissAlert(const std::shared_ptr<KVAlertView>&, bool) override {}
};

// Each test gets its own alert list and fake settings. The clock and the alert presenter are in
// place before the framework starts, so a prompt raised at any later point lands in the list and
// carries virtual time.
class Rating : public testsupport::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        platform::MainLoop::main().useVirtualClock(1'700'000'000'000);
        KVAlertView::setPresenter(alerts);
        KVFramework::sharedKVFramework()->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(
            std::make_shared<testsupport::FakeFrameworkDelegate>(), settings, nullptr, {});
    }
    void TearDown() override {
        KVAlertView::setPresenter(nullptr);
        // The opener may be a lambda that captures a test's local vector by reference, as in
        // ButtonCodesAndTheRateAnswer. Left installed, it would point at a vector that is gone.
        KVKudomat::setURLOpener(nullptr);
        platform::UserDefaults::standard().synchronize();
        FrameworkTest::TearDown();
    }
    // Without a remind-later title the dialog has two buttons and the later ones move up: "Rate
    // now" is index 2 with the title and index 1 without it.
    static std::shared_ptr<KVRateViewPresenter> presenter(bool remindLater) {
        return std::make_shared<KVRateViewPresenter>("Rate", "Please", "No", remindLater ? std::optional<std::string>("Later")
                                                                                        : std::nullopt,
                                                     "Rate now");
    }
    // Both calls in the update test use the identifier "occasion" and so share one set of stored
    // keys. A second object with another version string thus plays the updated app, reading what
    // the first one wrote.
    static std::shared_ptr<KVKudomat> kudomat(const std::string& version, std::shared_ptr<KVRateViewPresenter> p = presenter(true)) {
        auto k = KVKudomat::kudomatWithIdentifier("occasion", std::move(p), {{"CFBundleShortVersionString", version}});
        k->setResetRateOnUpdate(true);
        k->setResetCancelOnUpdate(true);
        k->setResetRemindMeLaterOnUpdate(true);
        return k;
    }
    std::shared_ptr<Alerts> alerts = std::make_shared<Alerts>();
    std::shared_ptr<testsupport::FakeFrameworkSettings> settings = std::make_shared<testsupport::FakeFrameworkSettings>();
};

TEST_F(Rating, FirstEventAndAnUpdateStartTheCountAgain) {
    auto& d = platform::UserDefaults::standard();
    auto k = kudomat("1.0");
    k->eventHappended();
    EXPECT_TRUE(k->firstEventHappendedDate());
    EXPECT_TRUE(k->currentVersionFirstEventHappendedDate());
    // The identifier is the end of the key, so the version and the event count are kept per
    // occasion.
    EXPECT_EQ(d.stringForKey("kKVKudomatVersionNumberKeyoccasion"), "1.0");
    EXPECT_EQ(d.integerForKey("kKVKudomatNumberOfEventsoccasion"), 1);
    // Without a condition nothing is shown, but the events count.
    k->eventHappended();
    EXPECT_EQ(k->eventsCount(), 2u);
    EXPECT_TRUE(alerts->shown.empty());
    k->presentRateDialog();
    ASSERT_EQ(alerts->shown.size(), 1u);
    // Index 0 is the decline button. The stored refusal is needed below, where the update has to
    // clear it.
    alerts->shown[0]->clickButtonAtIndex(0);
    EXPECT_TRUE(k->userClickedCancel());

    // An hour passes so that the first event of 1.1 gets a later date than that of 1.0. At an
    // equal time the strict comparison at the end would not hold.
    platform::MainLoop::main().advance(3600);
    auto updated = kudomat("1.1");
    updated->eventHappended();
    // Two events were counted under 1.0. The new version clears them before counting its own,
    // which gives 1 and not 3.
    EXPECT_EQ(updated->eventsCount(), 1u);
    EXPECT_FALSE(updated->userClickedCancel());
    EXPECT_EQ(updated->lastVersionNumber(), "1.1");
    // The date of the very first event survives the update, while the date for the current version
    // is taken anew.
    EXPECT_GT(updated->currentVersionFirstEventHappendedDate()->secondsSince1970,
              updated->firstEventHappendedDate()->secondsSince1970);
}

TEST_F(Rating, ButtonCodesAndTheRateAnswer) {
    // Index to code, with and without a remind-later button.
    EXPECT_EQ(presenter(true)->buttonForIndex(0), KVRateViewPresenter::kButtonDeclined);
    EXPECT_EQ(presenter(true)->buttonForIndex(1), KVRateViewPresenter::kButtonRemindMeLater);
    EXPECT_EQ(presenter(true)->buttonForIndex(2), KVRateViewPresenter::kButtonRate);
    EXPECT_EQ(presenter(false)->buttonForIndex(1), KVRateViewPresenter::kButtonRate);
    // An index beyond the two buttons counts as a refusal.
    EXPECT_EQ(presenter(false)->buttonForIndex(2), KVRateViewPresenter::kButtonDeclined);

    std::vector<std::string> opened;
    KVKudomat::setURLOpener([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    auto k = kudomat("1.0");
    k->setRateURLString("https://store.example/app");
    // The last argument is the event count, so the first event meets the condition and
    // eventHappended shows the dialog itself, with no call to presentRateDialog.
    k->setConditionCheckBlock([](auto, auto, auto, bool, bool, bool, unsigned int n) { return n == 1; });
    k->eventHappended();
    ASSERT_EQ(alerts->shown.size(), 1u);
    // The date is already set when the dialog appears, before any button is pressed.
    EXPECT_TRUE(k->lastReminderDate());
    alerts->shown[0]->clickButtonAtIndex(2);
    auto& d = platform::UserDefaults::standard();
    EXPECT_TRUE(k->userClickedRate());
    // These two keys carry no identifier, unlike the version and the count.
    EXPECT_TRUE(d.boolForKey("kKVKudomatUserClickedRate"));
    EXPECT_TRUE(d.objectForKey("kKVKudomatDateUserClickedRateKey").asDate());
    EXPECT_EQ(opened, std::vector<std::string>{"https://store.example/app"});
    // Back within the time: thanked once.
    EXPECT_TRUE(KVKudomat::presentThankYouForRatingViewIfUserReturnedToAppAfterTimeoutInSeconds(60));
    // The clock has not moved since the first call, so the 60 seconds are not what turns this one
    // down: the thanks were already given.
    EXPECT_FALSE(KVKudomat::presentThankYouForRatingViewIfUserReturnedToAppAfterTimeoutInSeconds(60));
    EXPECT_EQ(alerts->shown.back()->title(), "Thank You");
}

TEST_F(Rating, TheRideDetailAsksOnTheFirstRideAndEveryThirdAfterADecline) {
    struct Case {
        bool declined, rated;
        unsigned int count;
        bool ask;
    };
    // Without a refusal the question comes at count 1. After one it comes at 1, 4, 7 and 10, where
    // the count leaves 1 when divided by 3; 5 leaves 2 and is passed over. A given rating ends the
    // asking at both counts tried.
    for (const Case& c : {Case{false, false, 1, true}, Case{false, false, 2, false}, Case{true, false, 1, true},
                          Case{true, false, 2, false}, Case{true, false, 4, true}, Case{true, false, 7, true},
                          Case{true, false, 10, true}, Case{true, false, 5, false}, Case{false, true, 1, false},
                          Case{true, true, 4, false}})
        EXPECT_EQ(SessionRatingPrompt::shouldAsk(c.declined, c.rated, c.count), c.ask)
            << c.declined << c.rated << " at " << c.count;

    settings->setShowRateDialog(true);
    auto prompt = SessionRatingPrompt::create();
    auto ride = std::make_shared<KVSession>();
    ride->setDistanceInMeter(5000);
    prompt->showRateMeAfterDelay(1.5, ride);
    // 1.4 seconds is just short of the delay of 1.5, and the further 0.2 makes 1.6, just past it.
    platform::MainLoop::main().advance(1.4);
    EXPECT_TRUE(alerts->shown.empty());
    platform::MainLoop::main().advance(0.2);
    ASSERT_EQ(alerts->shown.size(), 1u);
    EXPECT_EQ(alerts->shown[0]->buttonTitles(), (std::vector<std::string>{"No, Thanks", "Rate 5 Stars!"}));
    alerts->shown[0]->clickButtonAtIndex(0);
    std::vector<std::string> events;
    for (const auto& e : platform::Analytics::shared().events()) events.push_back(e.name);
    // The whole list is compared, so showing the dialog logs no event of its own; the refusal
    // does.
    EXPECT_EQ(events, std::vector<std::string>{"Rate app denied"});

    // A short ride is no occasion; the second valid one after a decline asks nothing.
    auto shortRide = std::make_shared<KVSession>();
    shortRide->setDistanceInMeter(200);
    prompt->showRateMeAfterDelay(1.5, shortRide);
    prompt->showRateMeAfterDelay(1.5, ride);
    platform::MainLoop::main().advance(2);
    // The count went from 1 to 2 although two rides were handed in, so the 200 m ride was not
    // counted. At count 2 after a refusal shouldAsk says no, and the number of alerts stays at 1.
    EXPECT_EQ(prompt->kudomat()->eventsCount(), 2u);
    EXPECT_EQ(alerts->shown.size(), 1u);
}

}  // namespace rating_test
