/*
 * Runs the banner slot and the full-screen rich-media layer against an ad service whose answers
 * the tests choose, and checks which network is asked, what it is told and what is shown after
 * success or failure. The region in the stored locale decides the network. A request is recorded
 * as soon as a view asks, but its answer comes only when the main loop moves on, so locale and
 * outcomes are set first and answers are let through step by step. The ad service, the loop and
 * the user defaults are shared by the process and are reset around tests.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/promo/KVAdView.h"
#include "app/promo/KVRichMediaAdView.h"
#include "app/promo/PromoLinks.h"
#include "framework/core/KVDefaultFrameworkSettings.h"
#include "framework/core/KVFramework.h"
#include "framework/gps/GPSModule.h"
#include "framework/records/KVUser.h"
#include "framework/storage/KVMemoryStorage.h"
#include "platform/location/Location.h"
#include "platform/location/LocationManager.h"
#include "platform/Config.h"
#include "platform/MainLoop.h"
#include "platform/UserDefaults.h"
#include "support/framework/FakeFrameworkDelegate.h"
#include "support/TempFolder.h"
#include "support/framework/FrameworkTestEnvironment.h"
#include "ui/Application.h"

using platform::ads::AdService;
using platform::ads::Network;
using platform::ads::Outcome;

namespace {

class Ads : public ::testing::Test {
protected:
    void SetUp() override {
        platform::MainLoop::main().reset();
        platform::MainLoop::main().adoptCurrentThreadAsMain();
        AdService::shared().reset();
        AdService::shared().startFirstNetwork("3D71A0C9-E58F-4B26-A1D3-7E04C92F6B5A");
        ui::Application::shared().clearOpenedURLs();
        // With this region the third network is asked first. Tests about the second network switch
        // to an Italian or Swiss locale before they create a view.
        setLocale("de_DE");
    }
    void TearDown() override {
        // The locale lies in the shared defaults, so it is emptied to keep it from reaching later
        // tests.
        platform::UserDefaults::standard().setObject("AppleLocale", platform::Value());
        AdService::shared().reset();
        platform::MainLoop::main().reset();
    }
    static void setLocale(const std::string& id) { platform::UserDefaults::standard().setString("AppleLocale", id); }
    // Lets one round of answers through. A fallback network asked while a failure is handled needs
    // another call before it answers.
    static void answer() { platform::MainLoop::main().advance(1); }

    // Activating the slot sends its first request before this returns, so the locale and the
    // outcomes must be set beforehand. The house banner is already there at that moment.
    static std::shared_ptr<KVAdView> activeSlot() {
        auto slot = std::make_shared<KVAdView>(ui::Rect(0, 358, 320, 53));
        slot->enableAds();
        slot->setActive();
        return slot;
    }
};

TEST_F(Ads, RegionCodesAndNetworkChoice) {
    // The region is whatever follows the first underscore, in lower case, or "int" without one.
    // Language plays no part: "de_CH" and "fr_CH" both give "ch" and the second network, while
    // plain "it" has no region and goes to the third.
    struct Case { const char* id; const char* region; KVAdView::Provider first; } cases[] = {
        {"it_IT", "it", KVAdView::Provider::Second},  {"de_CH", "ch", KVAdView::Provider::Second},
        {"fr_CH", "ch", KVAdView::Provider::Second},  {"it", "int", KVAdView::Provider::Third},
        {"de", "int", KVAdView::Provider::Third},     {"de_AT", "at", KVAdView::Provider::Third},
        {"en_US_POSIX", "us_posix", KVAdView::Provider::Third},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        setLocale(c.id);
        EXPECT_EQ(promo::currentRegionCode(), c.region);
        EXPECT_EQ(KVAdView::chooseAdProviderForPriority1(), c.first);
    }
    // Script and country stay together, since only the part before the first underscore is cut
    // off.
    EXPECT_EQ(promo::regionCodeForLocaleIdentifier("zh_Hans_CN"), "hans_cn");
    setLocale("de_AT");
    EXPECT_EQ(promo::adIdForCurrentCountry(), "d6a13f8c0e59b27a4d81c6f30e7b952a8c1d4e60");
    setLocale("en_US_POSIX");
    EXPECT_EQ(promo::richmediaAdIdForCurrentCountry(), "7f4e1c0a9d5b3e68f2a0c71d4e9b52f8a36c0e1d");
}

TEST_F(Ads, SlotAsksTheThirdNetworkOnceThenFallsBackToTheFirst) {
    // Without a frame the slot takes the banner size at the origin, and it stays hidden until it
    // is put to use.
    KVAdView fresh;
    EXPECT_TRUE(fresh.isHidden());
    EXPECT_EQ(fresh.frame(), ui::Rect(0, 0, 320, 53));

    AdService::shared().setOutcome(Network::Third, "banner", Outcome::NoAd);
    auto slot = activeSlot();
    EXPECT_FALSE(slot->isHidden());
    // The house banner starts 5 points down and is 48 high, so it ends at the slot's lower edge,
    // 53.
    EXPECT_EQ(slot->proAdView()->frame(), ui::Rect(0, 5, 320, 48));
    ASSERT_NE(slot->thirdNetworkAdView(), nullptr);
    slot->setActive();  // a network view exists: nothing new
    auto third = AdService::shared().requests(Network::Third);
    ASSERT_EQ(third.size(), 1u);
    EXPECT_EQ(third[0].unitId, "5f2b8e14a0d73c96f1e28b05d4a67c39e2f08d1b");  // DE
    EXPECT_EQ(third[0].parameters.at("device.model"), "iPhone");

    // The third network's refusal arrives, its view is dropped and the first network is asked in
    // the same step. That one's banner comes with the next answer.
    answer();
    EXPECT_EQ(slot->thirdNetworkAdView(), nullptr);
    ASSERT_NE(slot->adView(), nullptr);
    EXPECT_EQ(slot->adView()->frame(), ui::Rect(0, 3, 320, 53));
    EXPECT_TRUE(slot->adView()->isRefreshing());
    answer();
    EXPECT_TRUE(slot->proAdView()->isHidden());  // the first network's banner loaded

    // Leaving the screen keeps the loaded banner and only stops its refreshing, so coming back
    // resumes it without a new request.
    slot->setInactive();
    EXPECT_FALSE(slot->adView()->isRefreshing());
    slot->setActive();
    EXPECT_TRUE(slot->adView()->isRefreshing());
    EXPECT_EQ(AdService::shared().requests(Network::Third).size(), 1u);  // never asked again
}

TEST_F(Ads, HouseBannerStaysWhenTheFirstNetworkFails) {
    AdService::shared().setOutcome(Network::Third, "banner", Outcome::NoAd);
    AdService::shared().setOutcome(Network::First, "banner", Outcome::NoAd);
    auto slot = activeSlot();
    // Two rounds: the third network refuses, then the first.
    answer();
    answer();
    // The refused view stays in place, but the house banner remains visible because nothing was
    // loaded to cover it.
    EXPECT_NE(slot->adView(), nullptr);
    EXPECT_FALSE(slot->proAdView()->isHidden());
    ui::Button& house = *slot->proAdView();
    house.simulateTap();
    ASSERT_EQ(ui::Application::shared().openedURLs().size(), 1u);
    EXPECT_EQ(ui::Application::shared().openedURLs()[0], promo::appStoreURLString());
}

TEST_F(Ads, SecondNetworkFailureTouchesOnlyItsOwnSlot) {
    setLocale("it_IT");
    auto failing = activeSlot();
    auto other = activeSlot();
    ASSERT_NE(failing->secondNetworkView(), nullptr);
    EXPECT_TRUE(failing->secondNetworkView()->delegate() == failing.get());
    // A failure from one slot's banner.
    platform::NotificationCenter::defaultCenter().post(platform::ads::kSecondNetworkAdLoadFailed,
                                                       failing->secondNetworkView().get());
    // The posted object tells whose banner failed. The slot that owns it drops the view and turns
    // to the first network at once, and the other slot ignores the notice.
    EXPECT_EQ(failing->secondNetworkView(), nullptr);
    EXPECT_NE(failing->adView(), nullptr);
    EXPECT_NE(other->secondNetworkView(), nullptr);
    EXPECT_EQ(other->adView(), nullptr);

    // While the network shows modal content its failures are ignored.
    platform::NotificationCenter::defaultCenter().post(platform::ads::kSecondNetworkShouldSuspend,
                                                       other->secondNetworkView().get());
    // Only the sender's slot is suspended. The same notice that removed the first slot's banner
    // must now leave this one in place.
    EXPECT_TRUE(other->secondNetworkViewSuspended());
    platform::NotificationCenter::defaultCenter().post(platform::ads::kSecondNetworkAdLoadFailed,
                                                       other->secondNetworkView().get());
    EXPECT_NE(other->secondNetworkView(), nullptr);
    other->setInactive();
    // An inactive slot keeps its second-network view and tells it to ignore automatic refreshes.
    EXPECT_TRUE(other->secondNetworkView()->ignoresAutoRefresh());
}

TEST_F(Ads, SecondNetworkAnswersOfTheSlotAndTheLayer) {
    setLocale("it_IT");
    auto slot = activeSlot();
    KVRichMediaAdView layer(ui::Rect(0, 0, 320, 480), {});
    // Requests are listed in the order they were made: the slot's first, then the layer's.
    auto second = AdService::shared().requests(Network::Second);
    ASSERT_EQ(second.size(), 2u);
    for (const auto& r : second) {
        EXPECT_EQ(r.unitId, "kT3mWq7R");
        EXPECT_EQ(r.parameters.at("downloadTracker"), "1");
    }
    EXPECT_EQ(second[0].parameters.at("mraidDisabled"), "1");  // the banner
    EXPECT_EQ(second[0].parameters.at("refreshSeconds"), "30");
    EXPECT_EQ(second[0].parameters.at("debug"), "0");
    EXPECT_EQ(second[0].parameters.at("animationDuration"), "1");
    EXPECT_EQ(second[0].parameters.at("animationType"), "3");
    EXPECT_EQ(second[1].parameters.at("mraidDisabled"), "0");  // the rich-media layer
    EXPECT_EQ(second[1].parameters.at("closeAfterSeconds"), "-1");
    // Counted and not looked up, because at() throws for a missing key.
    EXPECT_EQ(second[1].parameters.count("debug"), 0u);
}

// The second network is told the rider's last position, age and gender by both views.
class AdAudience : public testsupport::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        AdService::shared().reset();
        // Switzerland leads to the second network in both views, the one that receives the rider's
        // data.
        platform::UserDefaults::standard().setString("AppleLocale", "de_CH");
        // The GPS module is needed for the position, and the delegate supplies the current rider.
        KVFramework::sharedKVFramework()->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(
            delegate, std::make_shared<KVDefaultFrameworkSettings>(), std::make_shared<KVMemoryStorage>(),
            {GPSModule::moduleClass()});
    }
    void TearDown() override {
        platform::UserDefaults::standard().setObject("AppleLocale", platform::Value());
        AdService::shared().reset();
        FrameworkTest::TearDown();
    }
    // What the slot's and the layer's requests handed over, as "latitude longitude age gender".
    std::vector<std::string> asked() {
        // Clears earlier requests so that the list holds only the two made below, the slot's and
        // then the layer's. New views are built each time, because a slot that already has a
        // network view does not ask again.
        AdService::shared().reset();
        auto slot = std::make_shared<KVAdView>(ui::Rect(0, 358, 320, 53));
        slot->enableAds();
        slot->setActive();
        KVRichMediaAdView layer(ui::Rect(0, 0, 320, 480), {});
        std::vector<std::string> out;
        for (const auto& r : AdService::shared().requests(Network::Second))
            out.push_back(r.parameters.at("latitude") + " " + r.parameters.at("longitude") + " " +
                          r.parameters.at("age") + " " + r.parameters.at("gender"));
        return out;
    }
    std::shared_ptr<testsupport::FakeFrameworkDelegate> delegate = std::make_shared<testsupport::FakeFrameworkDelegate>();
};

TEST_F(AdAudience, PositionAgeAndGenderOfTheCurrentRider) {
    const double now = platform::MainLoop::main().now();
    // The extra 100 days put the birthday well past, so the age is 30 whatever the leap days do,
    // and the next one is months away.
    const platform::Date thirtyYearsAgo{now - (30 * 365.25 + 100) * 86400};
    auto user = [&](bool local, bool male, std::optional<platform::Date> birthday) {
        auto u = std::make_shared<KVUser>();
        u->setIsLocal(local);
        u->setGenderIsMale(male);
        u->setBirthday(birthday);
        return u;
    };
    // Missing values are empty strings between the spaces: "0 0  " is position 0 0 with neither
    // age nor gender. The local user's age is sent but his gender is left out, though it is set.
    // Without a fix the position is 0 0.
    struct Case {
        const char* name;
        std::shared_ptr<KVUser> user;
        const char* expected;
    } cases[] = {
        {"no user", nullptr, "0 0  "},
        {"the local user", user(true, true, thirtyYearsAgo), "0 0 30 "},
        {"a rider without a birthday", user(false, false, std::nullopt), "0 0  F"},
        {"a rider", user(false, true, thirtyYearsAgo), "0 0 30 M"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both views read the rider when they ask, so he is changed before asked() builds them.
        delegate->user = c.user;
        EXPECT_EQ(asked(), (std::vector<std::string>{c.expected, c.expected}));
    }

    auto fix = std::make_shared<platform::Location>();
    fix->latitude = 47.8;
    fix->longitude = 13.04;
    fix->horizontalAccuracy = 5;
    fix->timestamp = now;
    auto gps = GPSModule::sharedGPSModule();
    ASSERT_TRUE(gps);
    // The fix is handed straight to the module's callback, as the location manager would do. From
    // then on both requests carry it, even without a rider.
    gps->locationManagerDidUpdateToLocationFromLocation(*gps->locationManager(), fix, nullptr);
    delegate->user = nullptr;
    EXPECT_EQ(asked(), (std::vector<std::string>{"47.8 13.04  ", "47.8 13.04  "}));
}

// Counts what the layer reports. With answersOpened off it claims not to handle the opening call,
// which the layer must respect; the other operations keep their usual answer.
struct Host : KVRichMediaAdViewDelegate {
    int opened = 0, closed = 0, none = 0;
    bool answersOpened = true;
    void kvRichMediaViewClosed(KVRichMediaAdView&) override { ++closed; }
    void kvRichMediaViewDidOpened(KVRichMediaAdView&) override { ++opened; }
    void kvRichMediaViewNoAdsFound(KVRichMediaAdView&) override { ++none; }
    bool respondsTo(Operation op) const override {
        return op == Operation::DidOpened ? answersOpened : KVRichMediaAdViewDelegate::respondsTo(op);
    }
};

TEST_F(Ads, RichMediaSecondNetworkTriesTwiceThenGivesUp) {
    setLocale("de_CH");
    // Both kinds of request are refused, so neither the first try nor the second can succeed.
    AdService::shared().setOutcome(Network::Second, "preloader", Outcome::NoAd);
    AdService::shared().setOutcome(Network::Second, "richmedia", Outcome::NoAd);
    auto host = std::make_shared<Host>();
    auto layer = std::make_shared<KVRichMediaAdView>(ui::Rect(0, 0, 320, 480), std::weak_ptr<ui::ViewController>());
    // The layer has already asked in its constructor, but no answer arrives before the loop moves,
    // so the delegate is still set in time.
    layer->setDelegate(host);
    ASSERT_NE(layer->secondNetworkView(), nullptr);
    answer();
    EXPECT_TRUE(layer->closeViewAfterSecondNetworkRichMedia());
    // Two more rounds leave room for the second try and for a third that must not come. The count
    // stays at 2, and the host hears of the failure once, not after each try.
    answer();
    answer();
    EXPECT_EQ(AdService::shared().requests(Network::Second).size(), 2u);
    EXPECT_EQ(host->none, 1);
}

TEST_F(Ads, RichMediaThirdNetworkOpensAndCloses) {
    auto host = std::make_shared<Host>();
    auto layer = std::make_shared<KVRichMediaAdView>(ui::Rect(0, 0, 320, 480), std::weak_ptr<ui::ViewController>());
    layer->setDelegate(host);
    answer();
    EXPECT_EQ(host->opened, 1);
    ASSERT_TRUE(layer->backgroundColor().has_value());
    // Once the ad has opened, the layer darkens what lies behind it at 70 percent.
    EXPECT_FLOAT_EQ(layer->backgroundColor()->a, 0.7f);
    layer->thirdNetworkAdView()->userClose();
    EXPECT_EQ(host->closed, 1);

    auto quiet = std::make_shared<Host>();
    // This host does not take the opening call, so the layer must neither make it nor darken the
    // background.
    quiet->answersOpened = false;
    auto plain = std::make_shared<KVRichMediaAdView>(ui::Rect(0, 0, 320, 480), std::weak_ptr<ui::ViewController>());
    plain->setDelegate(quiet);
    answer();
    EXPECT_EQ(quiet->opened, 0);
    // No colour at all and a fully transparent one both count as not darkened.
    EXPECT_FALSE(plain->backgroundColor().has_value() && plain->backgroundColor()->a > 0);

    AdService::shared().setOutcome(Network::Third, "interstitial", Outcome::NoAd);
    auto failing = std::make_shared<KVRichMediaAdView>(ui::Rect(0, 0, 320, 480), std::weak_ptr<ui::ViewController>());
    // The first host is used again. It had no failure so far, so one is expected.
    failing->setDelegate(host);
    answer();
    EXPECT_EQ(host->none, 1);
}

}  // namespace

TEST_F(Ads, AdIdsComeFromTheConfiguration) {
    {  // the built-in values
        KVAdView slot(ui::Rect(0, 358, 320, 53));
        EXPECT_EQ(slot.secondNetworkApplicationId(), "kT3mWq7R");
        EXPECT_EQ(slot.firstNetworkPublisherKeyForSubAllocationRequest(), "3c07e9b25fd1a6e");
    }
    const testsupport::TempFolder folder;
    const auto file = folder / "config.json";
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before it is read.
    std::ofstream(file) << R"({"adNetwork2AppId": "other-unit", "adNetwork3PublisherKey": "other-key"})";
    ::setenv("FENNOWLARK_CONFIG", file.c_str(), 1);
    // The configuration is read again only on request, so the new path has no effect before this
    // call. The views below are made after it.
    platform::Config::reloadShared();
    KVAdView slot(ui::Rect(0, 358, 320, 53));
    KVRichMediaAdView layer(ui::Rect(0, 0, 320, 480), {});
    // Copied while the other file is in force. The checks come after the built-in values are back,
    // so later tests do not see the changed ids.
    const std::string unit = slot.secondNetworkApplicationId(), key = slot.firstNetworkPublisherKeyForSubAllocationRequest(),
                      richUnit = layer.secondNetworkApplicationId();
    ::unsetenv("FENNOWLARK_CONFIG");
    // Removing the variable alone would leave the loaded values in place.
    platform::Config::reloadShared();
    EXPECT_EQ(unit, "other-unit");
    EXPECT_EQ(key, "other-key");
    EXPECT_EQ(richUnit, "other-unit");
}
