#pragma once
// The thin strip at the top of the ride tab: from right to left the position-fix indicator, a
// small weather symbol and a compass. It owns the weather panel that slides down below it, and
// while the ride is paused automatically (wheel-speed pause, the camera) it turns into a pulsing
// "Auto Pause Active" banner. Main thread only.
#include <memory>

#include "app/elements/GPSSignalView.h"
#include "app/ride/KVHeaderBarCompassView.h"
#include "app/ride/KVHeaderBarWeatherView.h"
#include "app/ride/KVWeatherOverlayView.h"
#include "framework/server/KVWeatherForecast.h"
#include "platform/NotificationCenter.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

class KVHeaderBarView : public ui::View {
public:
    static constexpr double kWeatherSlideSeconds = 0.3;
    static constexpr double kPulseSeconds = 0.8;
    static constexpr float kPulseAlpha = 0.5f;
    static inline const ui::Rect weatherOverlayViewFrameHidden{97, -149, 223, 150};
    static inline const ui::Rect weatherOverlayViewFrameVisible{97, 21, 223, 150};

    explicit KVHeaderBarView(const ui::Rect& frame, const ui::Image& backgroundImage = {});
    ~KVHeaderBarView() override;
    std::string className() const override { return "KVHeaderBarView"; }

    const std::shared_ptr<KVWeatherForecast>& weather() const { return weather_; }
    void setWeather(std::shared_ptr<KVWeatherForecast> forecast);
    bool hasWeather() const { return weather_ != nullptr; }

    void showWeatherOverlayViewAnimated(bool animated);
    void hideWeatherOverlayViewAnimated(bool animated);
    void showWeatherOverlayWithAnimation() { showWeatherOverlayViewAnimated(true); }
    void restoreGPSSignalViewToAccuracy(double accuracy);
    // The same from the fix itself (seconds since 1970), which then grows old as any other.
    void restoreGPSSignalViewToFix(double accuracy, double timestamp);
    void startAutoPauseAnimation();
    void stopAutoPauseAnimation();
    bool isShowingAutoPause() const { return !autoPauseLabel_->isHidden(); }
    void notifyWeatherDidUpdate(const platform::Notification& n);
    // The banner follows the ride's pauses: an automatic pause (trigger 2: the wheel-speed
    // sensor, the camera) shows it; a pause by the rider leaves the bar as it is; a resume or a
    // stop takes the banner away. The ride tab turns this on for its bar.
    void observeRidePauses();
    void sessionPausedWithTrigger(int trigger);

    ui::Image backgroundImage() const { return backgroundImageView_->image(); }
    void setBackgroundImage(const ui::Image& image) { backgroundImageView_->setImage(image); }
    const ui::Image& normalBackgroundImage() const { return normalBackgroundImage_; }

    const std::shared_ptr<ui::ImageView>& backgroundImageView() const { return backgroundImageView_; }
    const std::shared_ptr<KVWeatherOverlayView>& weatherOverlayView() const { return weatherOverlayView_; }
    const std::shared_ptr<KVHeaderBarCompassView>& compassView() const { return compassView_; }
    const std::shared_ptr<KVHeaderBarWeatherView>& weatherView() const { return weatherView_; }
    const std::shared_ptr<GPSSignalView>& gpsView() const { return gpsView_; }
    const std::shared_ptr<ui::Label>& autoPauseIconLabel() const { return autoPauseIconLabel_; }
    const std::shared_ptr<ui::Label>& autoPauseLabel() const { return autoPauseLabel_; }

private:
    void showWeatherParts(bool show);

    std::shared_ptr<ui::ImageView> backgroundImageView_;
    std::shared_ptr<KVWeatherForecast> weather_;
    std::shared_ptr<KVWeatherOverlayView> weatherOverlayView_;
    std::shared_ptr<KVHeaderBarCompassView> compassView_;
    std::shared_ptr<KVHeaderBarWeatherView> weatherView_;
    std::shared_ptr<GPSSignalView> gpsView_;
    ui::Image normalBackgroundImage_;
    std::shared_ptr<ui::Label> autoPauseIconLabel_;
    std::shared_ptr<ui::Label> autoPauseLabel_;
    platform::ObserverBag observers_;
    platform::ObserverBag pauseObservers_;
};
