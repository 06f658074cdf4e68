#include "app/history/SessionCell.h"

#include "ui/Animation.h"
#include "ui/ImageLibrary.h"

namespace {

std::shared_ptr<ui::Label> sessionRow_label(ui::View& parent, const ui::Rect& frame, const ui::Font& font, float white,
                                 ui::TextAlignment alignment = ui::TextAlignment::Left) {
    auto l = std::make_shared<ui::Label>(frame);
    l->setBackgroundColor(std::nullopt);
    l->setFont(font);
    l->setTextColor(ui::Color::white(white));
    l->setTextAlignment(alignment);
    parent.addSubview(l);
    return l;
}

std::shared_ptr<ui::ImageView> sessionRow_icon(ui::View& parent, const std::string& name, const ui::Rect& frame) {
    auto v = std::make_shared<ui::ImageView>(frame);
    v->setImage(ui::ImageLibrary::shared().image(name));
    v->setBackgroundColor(std::nullopt);
    parent.addSubview(v);
    return v;
}

constexpr float sessionRow_kIconSize = 16;
constexpr float sessionRow_kIconStep = 20;
constexpr float sessionRow_kIconRowX = 148;
constexpr float sessionRow_kIconRowY = 74;
constexpr float sessionRow_kDateMinimumFontSize = 10;
constexpr double sessionRow_kHighlightDuration = 0.1;    // seconds
constexpr double sessionRow_kDeselectDuration = 0.6;     // seconds

}  // namespace

SessionCell::SessionCell() : ui::TableViewCell(ui::TableViewCellStyle::Default, kIdentifier) {
    setFrame(ui::Rect(0, 0, 320, kHeight));
    setBackgroundColor(std::nullopt);
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    auto& c = contentView();
    c.setBackgroundColor(std::nullopt);
    backgroundImageView_ = std::make_shared<ui::ImageView>(ui::Rect(10, 4, 300, 92));
    backgroundImageView_->setBackgroundColor(ui::Color::rgb255(43, 31, 24, 0.85f));
    backgroundImageView_->setCornerRadius(6);
    c.addSubview(backgroundImageView_);

    distanceLabel_ = sessionRow_label(c, ui::Rect(18, 10, 92, 40), ui::Font::bold(34), 1, ui::TextAlignment::Right);
    // A long ride's distance ("166.8") is shown whole in a smaller size, not cut to "16...".
    distanceLabel_->setAdjustsFontSizeToFitWidth(true);
    distanceLabel_->setMinimumFontSize(17);
    distanceUnitsLabel_ = sessionRow_label(c, ui::Rect(113, 26, 34, 20), ui::Font::bold(16), 0.8f);
    durationLabel_ = sessionRow_label(c, ui::Rect(150, 12, 84, 22), ui::Font::bold(16), 1);
    durationLabel_->setAdjustsFontSizeToFitWidth(true);
    durationLabel_->setMinimumFontSize(11);
    elevationLabel_ = sessionRow_label(c, ui::Rect(150, 36, 85, 18), ui::Font::system(14), 0.85f);
    dateLabel_ = sessionRow_label(c, ui::Rect(20, 54, 125, 18), ui::Font::system(13), 0.75f);
    // The longest weekday and time ("Wednesday 12:28 PM") are shown whole in a smaller size, not
    // cut before the time; the not-uploaded icon leaves no more room to their right.
    dateLabel_->setAdjustsFontSizeToFitWidth(true);
    dateLabel_->setMinimumFontSize(sessionRow_kDateMinimumFontSize);
    sportTypeLabel_ = sessionRow_label(c, ui::Rect(20, 73, 125, 18), ui::Font::system(12), 0.6f);
    trainingLabel_ = sessionRow_label(c, ui::Rect(kTrainingLabelX, 54, 80, 18), ui::Font::system(12), 0.6f);
    syncIconImageView_ = sessionRow_icon(c, "history_icon_sync.png", ui::Rect(sessionRow_kIconRowX, 55, sessionRow_kIconSize, sessionRow_kIconSize));
    std::shared_ptr<ui::ImageView>* row[] = {&gpsIconImageView_,     &heartrateIconImageView_, &cadenceIconImageView_,
                                             &speedIconImageView_,   &geoImageIconImageView_,  &liveTrackingImageView_,
                                             &routeIconImageView_};
    const char* names[] = {"history_icon_gps.png",   "history_icon_heartrate.png", "history_icon_cadence.png",
                           "history_icon_speed.png", "history_icon_geotag.png",    "history_icon_livetracking.png",
                           "history_icon_route.png"};
    for (int i = 0; i < 7; ++i)
        *row[i] = sessionRow_icon(c, names[i], ui::Rect(sessionRow_kIconRowX + sessionRow_kIconStep * i, sessionRow_kIconRowY, sessionRow_kIconSize, sessionRow_kIconSize));
}

void SessionCell::setSession(std::shared_ptr<KVSession> session) {
    session_ = std::move(session);
    // The strip is made the first time a ride is set.
    if (!additionalInfoImageView_) {
        additionalInfoImageView_ = std::make_shared<KVAdditionalInfoImageView>(session_);
        additionalInfoImageView_->setFrame(
            ui::Rect(235, 23, KVAdditionalInfoImageView::kWidth, KVAdditionalInfoImageView::kHeight));
        contentView().addSubview(additionalInfoImageView_);
    } else {
        additionalInfoImageView_->showSession(session_);
    }
}

void SessionCell::setBackgroundAlpha(bool dimmed, bool animated, double duration) {
    const float alpha = dimmed ? kHighlightedBackgroundAlpha : 1.0f;
    auto bg = backgroundImageView_;
    if (animated) ui::Animation::animate(duration, [bg, alpha] { bg->setAlpha(alpha); });
    else bg->setAlpha(alpha);
}

void SessionCell::setHighlighted(bool on, bool animated) {
    ui::TableViewCell::setHighlighted(on, animated);
    setBackgroundAlpha(on, animated && !on, sessionRow_kHighlightDuration);
}

void SessionCell::setSelected(bool on, bool animated) {
    ui::TableViewCell::setSelected(on, animated);
    setBackgroundAlpha(on, animated && !on, sessionRow_kDeselectDuration);
}
