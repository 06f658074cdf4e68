#pragma once
// The quality of the satellite position in three colours (green below 80 m, orange up to the
// setting maxValidGPSAccuracy, red otherwise), with the voice coach announcing a position lost
// for gpsLostTimeout seconds and one regained.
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

    std::shared_ptr<ui::ImageView> gpsImageView_;
    int oldSignalStrength_ = kRedMarker;
    std::shared_ptr<platform::Timer> gpsLostTimer_;
    bool gpsOKSayed_ = false;
    bool isAnimating_ = false;
    platform::ObserverBag observers_;
};
