#pragma once
// The framework delegate of a run without the application (headless replay, tests): plain
// records from the factories, one local user, no screens. Errors shown to the user go to the
// error stream and are remembered.
#include <string>
#include <vector>

#include "framework/core/KVFrameworkDelegate.h"

class KVHeadlessFrameworkDelegate : public KVFrameworkDelegate {
public:
    KVHeadlessFrameworkDelegate();

    std::shared_ptr<KVUser> currentUser() override { return user_; }
    void setCurrentUser(std::shared_ptr<KVUser> user) { user_ = std::move(user); }
    void saveSettings() override {}
    void showMessageEditingViewForMessageDelegate(const std::string&,
                                                  std::weak_ptr<KVMessageEditingViewDelegate>) override {}
    std::string getAppSecret() override { return {}; }
    void logout() override {}
    std::string getAppAuthTokenDateString(const std::string&, const std::string&) override { return {}; }
    void displayActivityWithText(const std::string&) override {}
    void displayErrorWithText(const std::string& text) override;
    void hideActivity() override {}

    std::shared_ptr<KVSession> newSession() override;
    std::shared_ptr<KVLocation> newLocation() override;
    std::shared_ptr<KVHeartrate> newHeartrate() override;
    std::shared_ptr<KVCadence> newCadence() override;
    std::shared_ptr<KVStep> newStep() override { return nullptr; }
    std::shared_ptr<KVSpeed> newSpeed() override;
    std::shared_ptr<KVElevation> newElevation() override;
    std::shared_ptr<KVFRouteProtocol> newRoute() override { return nullptr; }
    // 100 m splits with every calculation.
    std::shared_ptr<KVFSplitCalculator> newSplitCalculator() override;
    void userUpdatedWithDataFromServer(const std::shared_ptr<KVUser>&) override {}
    void userDeniedAccessToGPSLocation() override { ++locationDeniedCount; }

    std::vector<std::string> errorsShown;
    int locationDeniedCount = 0;
    bool echoErrors = true;  // to std::cerr

private:
    std::shared_ptr<KVUser> user_;
};
