#pragma once
// The app-rating prompt of the ride detail: after a ride that has just ended, the occasion
// "rate-app-after-session" counts one event and asks for a rating on the first event, and
// after a decline on every third one (1, 4, 7, ...); never again after the user chose to
// rate, until an update of the application resets the answers. Main thread only.
#include <memory>

#include "framework/rate/KVKudomat.h"
#include "platform/MainLoop.h"

class KVSession;

class SessionRatingPrompt : public KVRateViewPresenterDelegate, public std::enable_shared_from_this<SessionRatingPrompt> {
public:
    static constexpr const char* kIdentifier = "rate-app-after-session";

    static std::shared_ptr<SessionRatingPrompt> create();
    ~SessionRatingPrompt() override;

    // The condition of the occasion, by the answers given and the count including this event.
    static bool shouldAsk(bool declined, bool rated, unsigned int eventsCount);

    // After `seconds` on the main loop, one event of the occasion when the ride is one the
    // rating may follow.
    void showRateMeAfterDelay(double seconds, std::shared_ptr<KVSession> session);

    const std::shared_ptr<KVKudomat>& kudomat() const { return kudomat_; }
    void rateViewPresenterDidDismissWithButton(KVRateViewPresenter& presenter, int button) override;

private:
    SessionRatingPrompt() = default;
    std::shared_ptr<KVKudomat> kudomat_;
};
