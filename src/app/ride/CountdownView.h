#pragma once
// The countdown before a ride: large digits counting down the seconds (spoken when the sound is
// on), a choice of 5, 15 or 30 seconds kept for the next ride, and a tap anywhere above the
// options to start at once. The music is paused from 5 on. It runs position updates of its own
// while it counts, and tells its delegate exactly once that the ride is to start.
#include <cstdint>
#include <memory>

#include "platform/MainLoop.h"
#include "platform/location/LocationManager.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/View.h"

class CountdownView;

class CountdownViewDelegate {
public:
    virtual ~CountdownViewDelegate() = default;
    virtual void countdownFinished(CountdownView& view) = 0;
};

class CountdownView : public ui::View {
public:
    static constexpr double kTickInterval = 1.0;
    static constexpr double kNumberAnimation = 0.9;

    // Builds the overlay; the count starts with start() (a shared_ptr must own the view first).
    explicit CountdownView(const ui::Rect& frame);
    static std::shared_ptr<CountdownView> make(const ui::Rect& frame, CountdownViewDelegate* delegate);
    ~CountdownView() override;
    std::string className() const override { return "CountdownView"; }
    void start();

    float addCountdownOptionAtX(int seconds, float x);
    void changeCountdownOption(ui::Button& option);
    void updateCountdownFinished();
    void updateCountdown();
    void sayCountdownVoiceFeedback(const std::string& text);
    void toggleVoiceFeedbackEnabled(ui::Button& sound);
    void startNow();

    CountdownViewDelegate* delegate() const { return delegate_; }
    void setDelegate(CountdownViewDelegate* d) { delegate_ = d; }
    const std::shared_ptr<platform::LocationManager>& locationManager() const { return locationManager_; }

    std::int32_t currentTime() const { return currentTime_; }
    bool countdownInterrupted() const { return countdownInterrupted_; }
    ui::Label& timeLabel() { return *timeLabel_; }
    ui::Button* optionButton(int seconds) const;
    ui::Button& soundButton() { return *soundButton_; }
    ui::Button& startNowButton() { return *startNowButton_; }

private:
    void stopLocationUpdates();
    std::int32_t currentTime_ = 0;
    std::shared_ptr<ui::Label> timeLabel_;
    bool musicPlayerWasPausedForVoiceFeedback_ = false;
    bool countdownInterrupted_ = false;
    std::shared_ptr<platform::LocationManager> locationManager_;
    CountdownViewDelegate* delegate_ = nullptr;
    std::shared_ptr<ui::Button> soundButton_, startNowButton_;
    std::shared_ptr<platform::Timer> tick_;
};
