/*
 * Pauses and resumes the ride when the detector announces the start and end of a standstill, and
 * keeps the overlay and the spoken feedback in step. didPauseSession_ records whether the ride was
 * really paused from here; the end and the button do nothing unless it is set. A tap takes the
 * same path as returning movement and then also announces the manual end.
 */
#include "framework/autopause/KVAutoPauseHandler.h"

#include "framework/core/KVNotifications.h"
#include "framework/formatter/KVLocalizedText.h"
#include "framework/records/KVSession.h"
#include "framework/records/KVSessionPause.h"
#include "framework/session/SessionModule.h"

namespace {
std::shared_ptr<KVAutoPauseOverlayPresenter>& presenterSlot() {
    // Shared by all handlers, since the application installs the presenter through a static call
    // that needs no handler.
    static std::shared_ptr<KVAutoPauseOverlayPresenter> p;
    return p;
}
}  // namespace

void KVAutoPauseHandler::setOverlayPresenter(std::shared_ptr<KVAutoPauseOverlayPresenter> p) { presenterSlot() = std::move(p); }
std::shared_ptr<KVAutoPauseOverlayPresenter> KVAutoPauseHandler::overlayPresenter() { return presenterSlot(); }

KVAutoPauseHandler::KVAutoPauseHandler() {
    auto& nc = platform::NotificationCenter::defaultCenter();
    observers_.add(nc.addObserver(kNotifyAutoPauseDidStart, nullptr, [this](const auto&) { pauseSession(); }));
    observers_.add(nc.addObserver(kNotifyAutoPauseDidEnd, nullptr, [this](const auto&) { onAutopauseEnd(); }));
    observers_.add(nc.addObserver(kNotifySessionDidStop, nullptr, [this](const auto&) { onSessionStop(); }));
    observers_.add(nc.addObserver(kNotifySessionReset, nullptr, [this](const auto&) { onSessionStop(); }));
    observers_.add(nc.addObserver(kNotifySessionResumed, nullptr, [this](const platform::Notification& n) {
        // A resume without a pause object or with another trigger takes the overlay down here; for
        // the automatic trigger onAutopauseEnd does that itself.
        auto pause = n.userObjectAs<KVSessionPause>();
        if (!pause || pause->pauseTrigger() != KVSessionPause::kTriggerPositionAutoPause) hideAutoPauseOverlay();
    }));
}

void KVAutoPauseHandler::speak(const char* text) {
    postNotificationNameObjectUserObject(kNotifyVoiceFeedbackTextWithObject, this, platform::Value(text));
}

void KVAutoPauseHandler::pauseSession() {
    auto sessions = SessionModule::sharedSessionModule();
    // False without a session module or when it reports no pause, so a later end does not resume a
    // ride that was not paused from here.
    didPauseSession_ = sessions && sessions->pauseSessionByTrigger(KVSessionPause::kTriggerPositionAutoPause);
    showAutoPauseOverlay();
    if (auto ride = sessions ? sessions->curSession() : nullptr) ride->setCurSpeedInMeterPerSecond(0);
    speak("automaticallyPaused");
}

void KVAutoPauseHandler::resumeSession() {
    didPauseSession_ = false;
    if (auto sessions = SessionModule::sharedSessionModule())
        sessions->resumeSessionByTrigger(KVSessionPause::kTriggerPositionAutoPause);
}

void KVAutoPauseHandler::onAutopauseEnd() {
    if (!didPauseSession_) return;
    resumeSession();
    hideAutoPauseOverlay();
    speak("sessionResumed");
}

void KVAutoPauseHandler::resumeButtonPressed() {
    // Checked here too because onAutopauseEnd returns nothing: without this the manual end would
    // be announced with no pause to end.
    if (!didPauseSession_) return;
    onAutopauseEnd();
    postNotificationNameObjectUserObject(kNotifyAutoPauseManuallyEnded, this);
}

void KVAutoPauseHandler::onSessionStop() {
    if (didPauseSession_) hideAutoPauseOverlay();
    didPauseSession_ = false;
}

void KVAutoPauseHandler::showAutoPauseOverlay() {
    overlayShown_ = true;
    if (auto p = overlayPresenter())
        p->showOverlay(KVLocalizedString("Pause Detected", "Pause Detected"),
                       KVLocalizedString("Tap to Resume", "Tap to Resume"), container_,
                       [this] { resumeButtonPressed(); });
}

void KVAutoPauseHandler::hideAutoPauseOverlay() {
    // A second call does nothing, so several notifications may ask for the overlay to go.
    if (!overlayShown_) return;
    overlayShown_ = false;
    if (auto p = overlayPresenter()) p->hideOverlay();
}
