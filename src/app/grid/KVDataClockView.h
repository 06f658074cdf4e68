#pragma once
// The time of day as "hh:mm" with a small icon: shown at once, then refreshed one second
// after each full minute by a one-minute timer, which stops when the cell becomes inactive.
#include <memory>

#include "app/grid/KVDataView.h"
#include "platform/MainLoop.h"
#include "ui/ImageView.h"

class KVDataClockView : public KVDataView {
public:
    static constexpr float kTimeFontSize = 35;
    static constexpr double kMinute = 60.0;  // seconds

    explicit KVDataClockView(const platform::Value& properties);
    KVDataClockView(const ui::Rect& frame, bool glossy);
    ~KVDataClockView() override;
    std::string className() const override { return "KVDataClockView"; }

    void showCurrentTimeAndStartUpdating();
    void startTimer();
    void updateClockTime();
    void setFrames() override;
    void setInactive() override;
    void setActive() override;

    ui::Label& timeLabel() { return *timeLabel_; }
    ui::ImageView& iconImageView() { return *iconImageView_; }
    const std::shared_ptr<platform::Timer>& timer() const { return timer_; }
    bool isWaitingForFullMinute() const { return pendingStart_ != 0; }

private:
    void stopUpdating();

    std::shared_ptr<ui::Label> timeLabel_;
    std::shared_ptr<ui::ImageView> iconImageView_;
    std::shared_ptr<platform::Timer> timer_;
    platform::MainLoop::TimerId pendingStart_ = 0;
};
