#pragma once
// The quality of the satellite position in three colours (green below 80 m, orange up to the
// setting maxValidGPSAccuracy, red otherwise), with the voice coach announcing a position lost
// for gpsLostTimeout seconds and one regained.
//
// It shows the newest fix, and only while the position pipeline would still take it: a fix
// older than the setting maxGpsPositionAge (the age gate's rule) is no fix. So when positions
// stop coming (the receiver gone) it turns red once the last one grew that old, and the loss is
// announced gpsLostTimeout seconds later. A fix older than the one shown (a late report; a
// stop point, the copy of an earlier fix) changes nothing.
#include <cstdint>
#include <limits>
#include <memory>

#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "ui/ImageView.h"

class GPSSignalView : public ui::View {
public:
    static constexpr int kGreenMarker = 80;
    static constexpr int kRedMarker = 16000;

    explicit GPSSignalView(const ui::Rect& frame);
    ~GPSSignalView() override;
    std::string className() const override { return "GPSSignalView"; }

    // True when the shown state changed.
    bool updateToAccuracy(double accuracy);
    // A fix of that accuracy and time (seconds since 1970, the loop's clock).
    void notifiedGPSFix(double accuracy, double timestamp);
    // A view made anew shows the fix its screen last saw, without announcing it.
    void restoreToFix(double accuracy, double timestamp);
    void notifiedGPSData(double accuracy);
    void sayGPSSignalLost();
    void shutdown();
    void viewWillAppear();
    void viewWillDisappear();
    void startAnimating() {}
    void stopAnimating();

    const std::shared_ptr<ui::ImageView>& gpsImageView() const { return gpsImageView_; }
    int oldSignalStrength() const { return oldSignalStrength_; }
    bool hasGpsLostTimer() const { return gpsLostTimer_ != nullptr; }
    bool gpsOKSayed() const { return gpsOKSayed_; }
    bool isAnimating() const { return isAnimating_; }

private:
    static int maxValidGPSAccuracy();
    // Whether a fix of that time is no older than the one shown and young enough to show.
    bool takeFix(double timestamp);
    void armFixAgeTimer(double now);
    void fixGrewOld();

    std::shared_ptr<ui::ImageView> gpsImageView_;
    int oldSignalStrength_ = kRedMarker;
    std::shared_ptr<platform::Timer> gpsLostTimer_;
    double newestFix_ = -std::numeric_limits<double>::infinity();  // the time of the fix shown
    std::shared_ptr<platform::Timer> fixAgeTimer_;  // until it grows too old
    bool gpsOKSayed_ = false;
    bool isAnimating_ = false;
    platform::ObserverBag observers_;
};
