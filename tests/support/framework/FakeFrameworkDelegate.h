/*
 * Answers the framework's delegate calls with real record objects and plain public fields that a
 * test sets beforehand or reads afterwards. Calls for settings, logout and denied GPS access raise
 * counters, error texts are collected in order, and the remaining display calls do nothing. The
 * user a test puts in `user` is the one handed out, until the framework reports an updated one.
 * There is no locking, so the fields are not meant for use from several threads at once.
 */
#pragma once
// A framework delegate for tests: factories make the framework's own records, the current user
// is settable, and the calls that have effects are counted.
#include <memory>
#include <string>
#include <vector>

#include "framework/core/KVFrameworkDelegate.h"
#include "framework/records/KVCadence.h"
#include "framework/records/KVElevation.h"
#include "framework/records/KVFRoute.h"
#include "framework/records/KVHeartrate.h"
#include "framework/records/KVLocation.h"
#include "framework/records/KVSession.h"
#include "framework/records/KVSpeed.h"
#include "framework/records/KVUser.h"
#include "platform/Crypto.h"

namespace testsupport {

class FakeFrameworkDelegate : public KVFrameworkDelegate {
public:
    // Starts as an empty user rather than null; a test sets it to null to act as if nobody were
    // logged in.
    std::shared_ptr<KVUser> user = std::make_shared<KVUser>();
    int saveSettingsCalls = 0;
    int logoutCalls = 0;
    int deniedGpsCalls = 0;
    std::vector<std::string> errors;
    std::string appSecret = "test-secret";

    std::shared_ptr<KVUser> currentUser() override { return user; }
    void saveSettings() override { ++saveSettingsCalls; }
    void showMessageEditingViewForMessageDelegate(const std::string&,
                                                  std::weak_ptr<KVMessageEditingViewDelegate>) override {}
    std::string getAppSecret() override { return appSecret; }
    void logout() override { ++logoutCalls; }
    // The application's signature, so that stand-in services accept the requests.
    std::string getAppAuthTokenDateString(const std::string& appKey, const std::string& date) override {
        // With key "k", date "d" and the default secret, the text hashed is
        // "--k--test-secret--d--". Changing appSecret changes the signatures made from then on.
        return platform::crypto::sha1Hex("--" + appKey + "--" + getAppSecret() + "--" + date + "--");
    }
    void displayActivityWithText(const std::string&) override {}
    void displayErrorWithText(const std::string& text) override { errors.push_back(text); }
    void hideActivity() override {}

    std::shared_ptr<KVSession> newSession() override { return std::make_shared<KVSession>(); }
    std::shared_ptr<KVLocation> newLocation() override { return std::make_shared<KVLocation>(); }
    std::shared_ptr<KVHeartrate> newHeartrate() override { return std::make_shared<KVHeartrate>(); }
    std::shared_ptr<KVCadence> newCadence() override { return std::make_shared<KVCadence>(); }
    // No step record is made: code under test that asks for one gets null, as it does for a split
    // calculator.
    std::shared_ptr<KVStep> newStep() override { return nullptr; }
    std::shared_ptr<KVSpeed> newSpeed() override { return std::make_shared<KVSpeed>(); }
    std::shared_ptr<KVElevation> newElevation() override { return std::make_shared<KVElevation>(); }
    std::shared_ptr<KVFRouteProtocol> newRoute() override { return std::make_shared<KVFRoute>(); }
    std::shared_ptr<KVFSplitCalculator> newSplitCalculator() override { return nullptr; }
    // Replaces the current user with the very object passed in, so currentUser() returns that one
    // afterwards.
    void userUpdatedWithDataFromServer(const std::shared_ptr<KVUser>& u) override { user = u; }
    void userDeniedAccessToGPSLocation() override { ++deniedGpsCalls; }
};

}  // namespace testsupport
