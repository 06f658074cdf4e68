#pragma once
// The application's side of the framework: record factories, the current user, request
// signing, saving the settings, logout and activity display. The framework holds the delegate
// it was started with (KVFramework::delegate()); modules receive it before their set-up.
//
// The factories are the only way the framework makes records, so the application decides
// the concrete classes.
#include <memory>
#include <string>

class KVCadence;
class KVElevation;
class KVFRouteProtocol;
class KVFSplitCalculator;
class KVHeartrate;
class KVLocation;
class KVMessageEditingViewDelegate;
class KVSession;
class KVSpeed;
class KVStep;
class KVUser;

class KVFrameworkDelegate {
public:
    virtual ~KVFrameworkDelegate() = default;

    // The user the application runs for; used, for example, when a ride is stored.
    virtual std::shared_ptr<KVUser> currentUser() = 0;
    // Persist the settings object now.
    virtual void saveSettings() = 0;
    // Let the user edit a post before it is sent; the editor answers the (weakly held) delegate.
    virtual void showMessageEditingViewForMessageDelegate(
        const std::string& message, std::weak_ptr<KVMessageEditingViewDelegate> delegate) = 0;
    // The application's secret for request signing.
    virtual std::string getAppSecret() = 0;
    virtual void logout() = 0;
    // The request token (a hex digest) for an application key and the request's date text.
    // Called on the web request queue.
    virtual std::string getAppAuthTokenDateString(const std::string& appKey,
                                                  const std::string& dateString) = 0;
    virtual void displayActivityWithText(const std::string& text) = 0;
    virtual void displayErrorWithText(const std::string& text) = 0;
    virtual void hideActivity() = 0;

    // New, empty records.
    virtual std::shared_ptr<KVSession> newSession() = 0;
    virtual std::shared_ptr<KVLocation> newLocation() = 0;
    virtual std::shared_ptr<KVHeartrate> newHeartrate() = 0;
    virtual std::shared_ptr<KVCadence> newCadence() = 0;
    virtual std::shared_ptr<KVStep> newStep() = 0;  // this application answers null
    virtual std::shared_ptr<KVSpeed> newSpeed() = 0;
    virtual std::shared_ptr<KVElevation> newElevation() = 0;
    virtual std::shared_ptr<KVFRouteProtocol> newRoute() = 0;
    // A split engine set up with the application's split length and calculations.
    virtual std::shared_ptr<KVFSplitCalculator> newSplitCalculator() = 0;

    // The user's record changed from a server answer.
    virtual void userUpdatedWithDataFromServer(const std::shared_ptr<KVUser>& user) = 0;
    // The platform refused location access. Optional: does nothing unless overridden.
    virtual void userDeniedAccessToGPSLocation() {}
};
