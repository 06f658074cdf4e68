#pragma once
// Carries out an automatic pause: pauses the ride with trigger 3, shows the "Pause Detected"
// overlay (through a presenter the application installs; the framework has no views), and
// resumes the ride when movement returns or the rider taps the overlay. Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "platform/NotificationCenter.h"

// Where the overlay goes. The framework has no views: the application wraps a screen of its own
// in one of these and hands it to the module; its presenter knows what is inside.
class KVAutoPauseOverlayContainer {
public:
    virtual ~KVAutoPauseOverlayContainer() = default;
};

// What the overlay looks like, for the presenter that draws it: a 220 x 100 point box, black at
// alpha 0.7, corner radius 8, centred horizontally on its container and 96 points below its
// middle, title in bold 22 pt and message in 16 pt, white, faded in and out in 0.3 s; the whole
// box is a button that calls onResume. Without a container it goes on the key window.
class KVAutoPauseOverlayPresenter {
public:
    static constexpr double kWidth = 220, kHeight = 100, kBackgroundAlpha = 0.7, kCornerRadius = 8;
    static constexpr double kCenterYOffset = 96, kFadeSeconds = 0.3;
    virtual ~KVAutoPauseOverlayPresenter() = default;
    virtual void showOverlay(const std::string& title, const std::string& message,
                             const std::shared_ptr<KVAutoPauseOverlayContainer>& container,
                             std::function<void()> onResume) = 0;
    virtual void hideOverlay() = 0;
};

class KVAutoPauseHandler {
public:
    KVAutoPauseHandler();

    static void setOverlayPresenter(std::shared_ptr<KVAutoPauseOverlayPresenter> presenter);
    static std::shared_ptr<KVAutoPauseOverlayPresenter> overlayPresenter();

    bool didPauseSession() const { return didPauseSession_; }
    bool isOverlayShown() const { return overlayShown_; }
    const std::shared_ptr<KVAutoPauseOverlayContainer>& container() const { return container_; }
    void setContainer(std::shared_ptr<KVAutoPauseOverlayContainer> container) { container_ = std::move(container); }

    void pauseSession();
    void resumeSession();
    void showAutoPauseOverlay();
    void hideAutoPauseOverlay();
    // The overlay's button.
    void resumeButtonPressed();

private:
    void onAutopauseEnd();
    void onSessionStop();
    void speak(const char* text);

    bool didPauseSession_ = false;
    bool overlayShown_ = false;
    std::shared_ptr<KVAutoPauseOverlayContainer> container_;
    platform::ObserverBag observers_;
};
