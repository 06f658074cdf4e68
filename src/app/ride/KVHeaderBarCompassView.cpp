/*
 * Shows the direction of travel or of the device as a turned needle and a short name. Both kinds
 * of heading notification are observed from construction on, and each handler drops its own kind
 * when the setting selects the other, so one source at a time reaches the display. An accepted
 * heading is cut to whole degrees and goes to the label and then to the needle, which each skip
 * the work when nothing would change.
 */
#include "app/ride/KVHeaderBarCompassView.h"

#include <cmath>

#include "app/ride/RideScreenSettings.h"
#include "app/tools/Tools.h"
#include "framework/common/KVLocalization.h"
#include "framework/core/KVNotifications.h"
#include "platform/location/Location.h"
#include "ui/Animation.h"

KVHeaderBarCompassView::KVHeaderBarCompassView(const ui::Rect& frame) : ui::View(frame) {
    setBackgroundColor(ui::Color::clear());
    registeNotifications();
    const float w = frame.width(), h = frame.height();
    compassLabel_ = std::make_shared<ui::Label>(ui::Rect(std::round(w * 0.33f), 0, std::round(w * 0.66f), h));
    compassLabel_->setTextColor(ui::Color::white());
    compassLabel_->setFont(ui::Font::bold(kLabelFontSize));
    compassLabel_->setBackgroundColor(ui::Color::clear());
    addSubview(compassLabel_);

    const ui::Image ring = ui::Image::named("compassRing.png");
    const ui::Size size = ring.size();
    // Ring and needle get this same rectangle, so the needle's picture lies exactly over the ring.
    const ui::Rect spot(std::round(w * 0.33f * 0.5f - size.width), std::round(h * 0.5f - std::round(size.height * 0.5f)),
                        size.width, size.height);
    compassRingImageView_ = std::make_shared<ui::ImageView>(spot);
    compassRingImageView_->setImage(ring);
    addSubview(compassRingImageView_);
    compassNeedleImageView_ = std::make_shared<ui::ImageView>(spot);
    compassNeedleImageView_->setImage(ui::Image::named("compassNeedle.png"));
    addSubview(compassNeedleImageView_);
}

KVHeaderBarCompassView::~KVHeaderBarCompassView() {
    // A needle turn still running must not outlive its view.
    if (compassNeedleImageView_) ui::Animation::removeAll(compassNeedleImageView_.get());
}

bool KVHeaderBarCompassView::useGPSCompass() {
    // Without application settings the answer is false, which leaves the magnetic headings in
    // charge.
    auto app = ridescreen::appSettings();
    return app && app->useGPSCompass();
}

void KVHeaderBarCompassView::registeNotifications() {
    auto& center = platform::NotificationCenter::defaultCenter();
    center.observe(observers_, kNotifyMagnCompassDataWithObject, nullptr,
                   [this](const platform::Notification& n) { notifyMagnCompassData(n); });
    center.observe(observers_, kNotifyGpsCompassDataWithObject, nullptr,
                   [this](const platform::Notification& n) { notifyGPSCompassData(n); });
}

void KVHeaderBarCompassView::notifyMagnCompassData(const platform::Notification& n) {
    if (useGPSCompass()) return;
    auto heading = n.userObjectAs<const platform::Heading>();
    // A heading of -1 is no direction: label and needle keep what they last showed.
    if (!heading || heading->magneticHeading == -1) return;
    const int h = static_cast<int>(heading->magneticHeading);
    updateCompassLabel(h);
    rotateNeedle(h);
}

void KVHeaderBarCompassView::notifyGPSCompassData(const platform::Notification& n) {
    if (!useGPSCompass()) return;
    const platform::Value& course = n.userObject();
    if (!course.isNumber()) return;
    const int h = static_cast<int>(course.toInt());
    if (h == -1) return;
    updateCompassLabel(h);
    rotateNeedle(h);
}

// Adding 22 centres each sector on its direction: 338 and 22 both give sector 0, while 23 gives 45
// / 45 = 1 and 337 gives 359 / 45 = 7.
void KVHeaderBarCompassView::updateCompassLabel(int heading) {
    // The label names one of eight sectors (as Tools does): a heading in the sector already
    // shown leaves it alone, with no lookup of the localized name.
    const int sector = ((heading + 22) % 360) / 45;
    const std::uint64_t texts = KVLocalization::textsGeneration();
    if (labelSector_ && *labelSector_ == sector && labelTexts_ == texts) return;
    // The kept names belong to the earlier texts, so all are dropped and looked up again as their
    // sectors come round.
    if (labelTexts_ != texts) sectorNames_.fill(std::nullopt);
    labelSector_ = sector;
    labelTexts_ = texts;
    // Remainder and division keep the sign: a heading of -67 gives -45 / 45 = -1, which has no
    // place in the array, so its text is looked up directly.
    if (sector < 0 || sector >= static_cast<int>(sectorNames_.size())) {
        compassLabel_->setText(Tools::stringForHeadingWithDegree(heading, false));
        return;
    }
    auto& name = sectorNames_[static_cast<std::size_t>(sector)];
    if (!name) name = Tools::stringForHeadingWithDegree(heading, false);
    compassLabel_->setText(*name);
}

void KVHeaderBarCompassView::rotateNeedle(int heading) {
    if (heading == -1) return;
    // The animation block holds this bare pointer; the destructor removes the needle's animations
    // before the image view is released.
    ui::ImageView* needle = compassNeedleImageView_.get();
    // The needle turns against the heading, with 45 degrees added: heading 0 gives -45 * 0.0175 =
    // -0.7875 radians. Equal whole degrees give exactly equal transforms, which the comparison
    // below relies on.
    const float angle = -static_cast<float>(heading + 45) * kRadiansPerDegree;
    const ui::AffineTransform turned = ui::AffineTransform::rotation(angle);
    // The same heading again (most positions): the needle is there or on its way, nothing to animate.
    if (needle->transform() == turned) return;
    // One kept turn, moved to each new heading from where the needle shows now.
    ui::Animation::animateFollowing(kNeedleSeconds, ui::AnimationCurve::EaseOut,
                                    [needle, &turned] { needle->setTransform(turned); });
}
