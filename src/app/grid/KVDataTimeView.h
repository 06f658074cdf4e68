#pragma once
// A cell showing a time as "hh:mm:ss": the ride's moving duration ("timeMode" "duration",
// with "hrs", "min" and "sec" captions, refreshed every second by the ride's duration update)
// or the time of day ("clock", refreshed by a one-second timer while the cell is active).
// A new duration is kept and shown at the next layout pass (before the cell is drawn or
// touched), or when the time label is asked for.
#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include "app/grid/KVDataView.h"
#include "platform/MainLoop.h"

class KVDataTimeView : public KVDataView {
public:
    enum Mode : std::int32_t { kModeDuration = 0, kModeClock = 1, kModeNone = -1 };
    static constexpr float kTimeFontSize = 35;
    static constexpr double kClockInterval = 1.0;  // seconds

    explicit KVDataTimeView(const platform::Value& properties);
    KVDataTimeView(const ui::Rect& frame, bool glossy);
    ~KVDataTimeView() override;
    std::string className() const override { return "KVDataTimeView"; }

    // The broken-down local time (the system time zone) of the loop's clock.
    static std::tm localTimeNow();

    void update() override;
    void setTimeValueWithSeconds(float seconds);
    void updateClockTime();
    void registerNotifications();
    void notifyDurationUpdated() { update(); }
    void setFrames() override;
    void layoutSubviews() override;
    // The clock stops while the cell is inactive (replaced or off screen) and resumes after.
    void setInactive() override;
    void setActive() override;

    std::int32_t timeViewMode() const { return mode_; }
    ui::Label& timeLabel() {
        applyPendingSeconds();
        return *timeLabel_;
    }
    const std::shared_ptr<platform::Timer>& timer() const { return timer_; }
    const std::shared_ptr<ui::Label>& hrsLabel() const { return hrsLabel_; }

private:
    void startClock();
    void applyPendingSeconds();
    std::shared_ptr<ui::Label> caption(float x, const std::string& text);

    std::int32_t mode_ = kModeNone;
    std::shared_ptr<ui::Label> timeLabel_, hrsLabel_, minLabel_, secLabel_;
    std::shared_ptr<platform::Timer> timer_;
    platform::ObserverToken durationObserver_;
    std::optional<float> pendingSeconds_;  // the duration waiting for the next layout
};
