/*
 * Turns position notifications into a coloured image and spoken announcements. Each reported fix
 * passes takeFix, which refuses old ones and restarts the age timer; its accuracy then goes
 * through notifiedGPSData to updateToAccuracy, which picks the image. The marker in
 * oldSignalStrength_ is the shared state: comparing it before and after an update shows whether
 * the position was lost or regained. Two timers run beside this, one until the shown fix is too
 * old, one until a loss is announced.
 */
#include "app/elements/GPSSignalView.h"

#include <algorithm>
#include <cmath>

#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkSettings.h"
#include "framework/core/KVNotifications.h"
#include "framework/gps/GPSModule.h"
#include "framework/records/KVLocation.h"
#include "platform/location/Location.h"
#include "ui/Animation.h"

namespace {

std::shared_ptr<KVFrameworkSettings> settings() {
    auto framework = KVFramework::sharedKVFramework();
    return framework ? framework->settings() : nullptr;
}

double maxGpsPositionAge() {
    auto s = settings();
    return s ? s->maxGpsPositionAge() : 0.0;
}

}  // namespace

GPSSignalView::GPSSignalView(const ui::Rect& frame) : ui::View(frame) {
    gpsImageView_ = std::make_shared<ui::ImageView>(ui::Rect(0, 0, frame.width(), frame.height()));
    // Red matches the initial marker kRedMarker, so a bad first fix counts as no change and starts
    // no announcement of a loss.
    gpsImageView_->setImage(ui::Image::named("gps_red.png"));
    addSubview(gpsImageView_);
    startAnimating();
    auto& center = platform::NotificationCenter::defaultCenter();
    center.observe(observers_, kNotifyGpsDataValid, nullptr, [this](const platform::Notification& n) {
        // This timestamp is in milliseconds, while takeFix compares seconds with the loop's clock.
        if (auto location = n.userObjectAs<KVLocation>())
            notifiedGPSFix(location->h_accuracy(), static_cast<double>(location->gpsUnixTimeStampInMilliseconds()) / 1000.0);
    });
    center.observe(observers_, kNotifyGpsDataInvalid, nullptr, [this](const platform::Notification& n) {
        if (auto location = n.userObjectAs<const platform::Location>())
            notifiedGPSFix(location->horizontalAccuracy, location->timestamp);
    });
}

GPSSignalView::~GPSSignalView() { shutdown(); }

// Without a framework the limit is 0: accuracies below 80 still show green, all others red.
int GPSSignalView::maxValidGPSAccuracy() {
    auto s = settings();
    return s ? s->maxValidGPSAccuracy() : 0;
}

bool GPSSignalView::updateToAccuracy(double x) {
    const int max = maxValidGPSAccuracy();
    const char* image;
    int marker;
    bool good = true;
    // With a limit of 200, an accuracy of 79.9 is green, 80 to 200 is orange with marker 200, and
    // 201 is red.
    if (x >= 0 && x < 80) {
        image = "gps_green.png";
        marker = kGreenMarker;
    } else if (x >= 0 && x <= max) {
        image = "gps_orange.png";
        marker = max;
    } else {  // negative, above max or not a number
        image = "gps_red.png";
        marker = kRedMarker;
        good = false;
    }
    // Repeated fixes in the same state end here, so callers can treat true as a transition.
    if (oldSignalStrength_ == marker) return false;
    gpsImageView_->setImage(ui::Image::named(image));
    oldSignalStrength_ = marker;
    if (good) stopAnimating();
    else startAnimating();
    return true;
}

bool GPSSignalView::takeFix(double timestamp) {
    const double now = platform::MainLoop::main().now();
    // Written as a negated comparison so that a timestamp that is not a number is refused too. An
    // equal timestamp passes, and the initial minus infinity lets the first fix through.
    if (!(timestamp >= newestFix_) || GPSModule::isTooOld(timestamp, now, maxGpsPositionAge())) return false;
    newestFix_ = timestamp;
    armFixAgeTimer(now);
    return true;
}

void GPSSignalView::notifiedGPSFix(double accuracy, double timestamp) {
    if (takeFix(timestamp)) notifiedGPSData(accuracy);
}

void GPSSignalView::restoreToFix(double accuracy, double timestamp) {
    // Skips notifiedGPSData, so nothing is spoken, but the marker is set and a later loss is still
    // noticed.
    if (takeFix(timestamp)) updateToAccuracy(accuracy);
}

void GPSSignalView::armFixAgeTimer(double now) {
    const double maxAge = maxGpsPositionAge();
    if (!std::isfinite(maxAge)) {  // a limit that is no number lets every fix pass, as the gate does
        if (fixAgeTimer_) fixAgeTimer_->invalidate();
        fixAgeTimer_.reset();
        return;
    }
    // Just after the first moment the age gate refuses the fix shown.
    const double wait = std::max(0.0, newestFix_ + std::floor(maxAge) + 1.001 - now);
    // With a fix at 100, a limit of 10.5 and now 102, the wait is 100 + 10 + 1.001 - 102 = 9.001
    // seconds. A timer that cannot be restarted is replaced.
    if (fixAgeTimer_ && fixAgeTimer_->restart(wait)) return;
    if (fixAgeTimer_) fixAgeTimer_->invalidate();
    fixAgeTimer_ = platform::Timer::scheduled(wait, false, [this] { fixGrewOld(); });
}

void GPSSignalView::fixGrewOld() {
    // Moving the timer out empties the member, so armFixAgeTimer makes a fresh one, and keeps the
    // fired timer alive until this method returns.
    auto timer = std::move(fixAgeTimer_);
    const double now = platform::MainLoop::main().now();
    if (!GPSModule::isTooOld(newestFix_, now, maxGpsPositionAge())) return armFixAgeTimer(now);  // the limit was raised
    notifiedGPSData(-1);  // no fix
}

void GPSSignalView::notifiedGPSData(double accuracy) {
    const int oldMarker = oldSignalStrength_;
    const int max = maxValidGPSAccuracy();
    if (!updateToAccuracy(accuracy) || oldSignalStrength_ == oldMarker) return;
    auto s = settings();
    if (!s || !s->vfbSayGPSValid()) return;
    // An orange marker equals the limit and so is not bad; the strict comparison matters here.
    const bool wasBad = max < oldMarker;
    const bool isBad = max < oldSignalStrength_;
    if (wasBad && !isBad) {
        if (!gpsOKSayed_) {
            gpsOKSayed_ = true;
            platform::NotificationCenter::defaultCenter().postWithUserObject(kNotifyVoiceFeedbackTextWithObject, this,
                                                                            platform::Value("gpsOK"));
        }
        // A position regained before the timeout cancels the pending announcement. As gpsOKSayed_
        // is cleared only when a loss is spoken, such a short gap is announced neither as lost nor
        // as regained.
        if (gpsLostTimer_) gpsLostTimer_->invalidate();
        gpsLostTimer_.reset();
    } else if (!wasBad && isBad) {
        if (gpsLostTimer_) gpsLostTimer_->invalidate();
        gpsLostTimer_ = platform::Timer::scheduled(s->gpsLostTimeout(), false, [this] { sayGPSSignalLost(); });
    }
}

void GPSSignalView::sayGPSSignalLost() {
    platform::NotificationCenter::defaultCenter().postWithUserObject(kNotifyVoiceFeedbackTextWithObject, this,
                                                                    platform::Value("gpsLost"));
    gpsOKSayed_ = false;
    if (gpsLostTimer_) gpsLostTimer_->invalidate();
    gpsLostTimer_.reset();
}

void GPSSignalView::shutdown() {
    // Both timers capture a raw this, so they must be stopped before the view is destroyed. Empty
    // pointers are skipped, which lets this run more than once.
    for (auto* t : {&gpsLostTimer_, &fixAgeTimer_}) {
        if (*t) (*t)->invalidate();
        t->reset();
    }
}

void GPSSignalView::viewWillAppear() {
    if (maxValidGPSAccuracy() < oldSignalStrength_) {
        stopAnimating();
        startAnimating();
    }
}

void GPSSignalView::viewWillDisappear() { stopAnimating(); }

void GPSSignalView::stopAnimating() {
    ui::Animation::removeAll(gpsImageView_.get());
    gpsImageView_->setAlpha(1);
    isAnimating_ = false;
}
