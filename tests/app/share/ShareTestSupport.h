/*
 * Stands up the two fake services, points the framework's settings at them and signs a rider in,
 * so that a test only has to start the modules and drive a screen. What the code under test does
 * outwards is caught in three logs: opened takes the URLs handed to the opener, changes the
 * setting changes, and posted the share notifications. SetUp comes first, then start(), which
 * fills the module pointers, and then connectFacebook(), which uses them. TearDown lets go of the
 * window, the observers and the modules before the fakes stop.
 */
#pragma once
// The share screens against the stand-ins: the web service (uploads, prepared posts), the
// social network and the microblogging service, with a signed-in rider, a window to show
// screens in, and a settings object that takes "kAppSettingChanged" as the application's does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/KVFramework.h"
#include "framework/core/KVNotifications.h"
#include "framework/server/KVFInternetReachabilityModule.h"
#include "framework/server/KVServerModule.h"
#include "framework/server/RideTestSupport.h"
#include "framework/server/ServerTestSupport.h"
#include "framework/social/FacebookModule.h"
#include "framework/social/TwitterModule.h"
#include "platform/MainLoop.h"
#include "platform/analytics/Analytics.h"
#include "support/social/FakeMicroblogService.h"
#include "support/social/FakeSocialNetwork.h"
#include "ui/ActivityOverlayView.h"
#include "ui/Animation.h"
#include "ui/NavigationController.h"
#include "ui/TextMeasurer.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

namespace sharetest {

class ShareTest : public servertest::ServerTest {
protected:
    // Members are already built when this body runs, so storage is in place before SetUp starts
    // the service. Both pointers name one object: a ride added through rides is found through
    // storage.
    ShareTest() { storage = rides; }

    void SetUp() override {
        startService();
        // A fatal assertion inside startService() leaves only that function, so the failure has to
        // be looked up here to stop SetUp as well.
        if (HasFatalFailure()) return;
        ui::Animation::resetAll();
        ui::TextMeasurer::install(nullptr);
        ASSERT_NE(network.start(), 0);
        ASSERT_NE(microblog.start(), 0);
        signIn();
        auto f = KVFramework::sharedKVFramework();
        f->setFacebookAppId("4711");
        f->setFacebookUrlSchemeSuffix("fennowlark");
        // The fakes' addresses are read after both have started; the assertions above end SetUp if
        // either did not.
        f->setFacebookDialogBaseUrl(network.dialogUrl());
        f->setFacebookGraphBaseUrl(network.baseUrl());
        const auto& account = microblog.account();
        f->setTwitterConsumerKey(account.consumerKey);
        f->setTwitterConsumerSecret(account.consumerSecret);
        f->setBitlyApiKey(account.bitlyApiKey);
        f->setBitlyApiLogin(account.bitlyLogin);
        f->setTwitterApiBaseUrl(microblog.baseUrl());
        f->setBitlyApiBaseUrl(microblog.baseUrl());
        f->setProductHomepageUrl("http://www.example.com");
        // The opener is static and captures this, which is why TearDown has to take it out again.
        // Returning true tells the caller that the URL was opened, and the stored URL lets a test
        // play the login page.
        platform::social::SocialGraphSession::setURLOpener([this](const std::string& a) {
            opened.push_back(a);
            return true;
        });
        auto& center = platform::NotificationCenter::defaultCenter();
        // The application's settings object applies a change at once, while it is posted.
        center.observe(bag, kAppSettingChanged, nullptr, [this](const platform::Notification& n) {
            // Logged before the type check, so a payload that is no dictionary still shows up in
            // changes.
            changes.push_back(n.userInfo);
            const auto* changed = n.userInfo.asDictionary();
            if (!changed) return;
            for (const auto& [key, value] : *changed) {
                // These four keys reach the settings; another key is logged but alters nothing.
                // {"facebookPostMode": 2} ends in setFacebookPostMode(2) before the poster gets
                // control back.
                if (key == "twitterUsername") settings->setTwitterUsername(value.toString());
                else if (key == "twitterPassword") settings->setTwitterPassword(value.toString());
                else if (key == "twitterPostMode") settings->setTwitterPostMode(static_cast<std::int32_t>(value.toInt()));
                else if (key == "facebookPostMode") settings->setFacebookPostMode(static_cast<std::int32_t>(value.toInt()));
            }
        });
        // Kept whole and in the order of posting, so a test can check payloads as well as names.
        // Setting changes are not in this list and go to changes alone.
        for (const char* name : {kNotifyShareSessionActionDone, kNotifyReloadShareSessionTable, kNotifyUploadProgressWithObject,
                                 kNotifySessionTransfered, kNotifyFacebookUpdateWithSessionObject,
                                 kNotifySendTwitterStatusUpdateWithSessionObject, kNotifyTwitterUpdateDone,
                                 kNotifyFacebookStatusUpdateDone})
            center.observe(bag, name, nullptr, [this](const platform::Notification& n) { posted.push_back(n); });
        rides->addRide(ride->lokalSessionID());
    }
    // The framework with the server and both social modules.
    void start() {
        // Until this has run, facebook and twitter are null.
        startFramework({KVFInternetReachabilityModule::moduleClass(), KVServerModule::moduleClass(),
                        FacebookModule::moduleClass(), TwitterModule::moduleClass()});
        facebook = FacebookModule::sharedFacebookModule();
        twitter = TwitterModule::sharedTwitterModule();
    }
    void TearDown() override {
        // The window is null when the test never called show().
        if (window) window->setRootViewController(nullptr);
        window.reset();
        // The callbacks capture this, so the subscriptions must end before the fixture does.
        bag.clear();
        facebook.reset();
        twitter.reset();
        platform::social::SocialGraphSession::setURLOpener(nullptr);
        ui::Animation::resetAll();
        ServerTest::TearDown();
        network.stop();
        microblog.stop();
    }

    // Granting the social network's post permissions through its login page.
    void connectFacebook() {
        // Plays both sides of the login: the module hands its login URL to the opener, the fake
        // turns that URL into the answer URL with three permissions granted, and the notification
        // brings it back to the module.
        facebook->requestPostPermissions();
        // Guards back() on an empty list. Like the assertion at the end, it leaves only this
        // helper, so the caller runs on.
        ASSERT_FALSE(opened.empty());
        postNotificationNameObjectUserObject(
            kNotifyFacebookWithNewCredentialsWithUrl, nullptr,
            platform::Value(network.approve(opened.back(), {"email", "user_birthday", "publish_actions"})));
        ASSERT_TRUE(facebook->postPermissionsGranted());
    }
    void enableTwitter() {
        settings->setTwitterUsername(microblog.account().username);
        settings->setTwitterPassword(microblog.account().password);
        service.script("POST /socialMedia/twitter/sportSession",
                       testsupport::FakeWebService::Scripted::answered(200, R"({"post": "Rode 4 km"})"));
    }
    // A screen in a navigation controller in the key window.
    std::shared_ptr<ui::NavigationController> show(const std::shared_ptr<ui::ViewController>& screen) {
        // A second call replaces the window, while a controller the test still holds lives on.
        auto nav = std::make_shared<ui::NavigationController>(screen);
        window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        platform::MainLoop::main().runUntilIdle();
        return nav;
    }
    // Pumps until `done` and every request ended; the virtual clock moves on with it.
    bool pumpUntilDone(const std::function<bool()>& done) {
        // The clock moves 0.05 a round, so a delay of 1 is over after about 20 rounds. Waiting for
        // the operation count to reach zero keeps a request from running on into the next step.
        return pumpUntil([&] {
            platform::MainLoop::main().advance(0.05);
            return done() && server->operationCount() == 0;
        });
    }
    std::vector<std::string> postedNames() const {
        std::vector<std::string> names;
        for (const auto& n : posted) names.push_back(n.name);
        return names;
    }
    static std::vector<std::string> usageEvents() {
        std::vector<std::string> names;
        for (const auto& e : platform::Analytics::shared().events()) names.push_back(e.name);
        return names;
    }
    std::size_t count(const std::string& name) const {
        std::size_t c = 0;
        for (const auto& n : posted) c += n.name == name;
        return c;
    }

    testsupport::FakeSocialNetwork network;
    testsupport::FakeMicroblogService microblog;
    std::shared_ptr<ridetest::RideStorage> rides = std::make_shared<ridetest::RideStorage>();
    std::shared_ptr<KVSession> ride = ridetest::makeRide(30);
    std::shared_ptr<FacebookModule> facebook;
    std::shared_ptr<TwitterModule> twitter;
    std::shared_ptr<ui::Window> window;
    std::vector<std::string> opened;
    std::vector<platform::Value> changes;
    std::vector<platform::Notification> posted;
    // Declared last and so destroyed first, before the logs its callbacks write to.
    platform::ObserverBag bag;
};

}  // namespace sharetest
