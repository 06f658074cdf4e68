#pragma once
// The application's screens for the framework's questions: each KVAlertView is shown as a
// ui::AlertView with the same title, message and buttons (in the same order, so the indexes
// match), its title follows the framework's changes (the resume countdown), and a tap is handed
// back through clickButtonAtIndex. Main thread only.
#include <map>
#include <memory>

#include "framework/autopause/KVAutoPauseHandler.h"
#include "framework/session/KVAlertView.h"
#include "ui/AlertView.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/ViewController.h"

class KVAlertViewPresenter : public KVAlertPresenter {
public:
    void presentAlert(const std::shared_ptr<KVAlertView>& alert) override;
    void alertTitleChanged(const std::shared_ptr<KVAlertView>& alert) override;
    void dismissAlert(const std::shared_ptr<KVAlertView>& alert, bool animated) override;

    // The ui alert showing `alert`, null when it is not shown (tests).
    std::shared_ptr<ui::AlertView> alertViewFor(const KVAlertView* alert) const;

private:
    std::map<const KVAlertView*, std::shared_ptr<ui::AlertView>> shown_;
};

// A screen that takes the automatic-pause overlay; the screen itself is not kept alive by it.
class KVAutoPauseOverlayViewContainer : public KVAutoPauseOverlayContainer {
public:
    explicit KVAutoPauseOverlayViewContainer(std::weak_ptr<ui::ViewController> screen) : screen_(std::move(screen)) {}
    std::shared_ptr<ui::ViewController> screen() const { return screen_.lock(); }

private:
    std::weak_ptr<ui::ViewController> screen_;
};

// The "Pause Detected" box over its container's view, or the key window without one (or when
// that screen is gone); a tap anywhere on it resumes the ride.
class KVAutoPauseOverlayViewPresenter : public KVAutoPauseOverlayPresenter {
public:
    void showOverlay(const std::string& title, const std::string& message,
                     const std::shared_ptr<KVAutoPauseOverlayContainer>& container,
                     std::function<void()> onResume) override;
    void hideOverlay() override;

    const std::shared_ptr<ui::Button>& overlay() const { return overlay_; }

private:
    std::shared_ptr<ui::Button> overlay_;
};
