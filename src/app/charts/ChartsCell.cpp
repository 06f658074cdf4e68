/*
 * Builds and lays out one row about a ride: a headline, an info line below it, and at the left
 * either a pie chart or a plain image, fixed by the chart type in the constructor. A pie row
 * starts dimmed under a spinner and stays so until loadingSessionDataFinished is called. The value
 * keys only name figures of the ride; layoutSubviews looks them up and writes the info line, so a
 * changed key shows after the next layout. The same layout places the grey arrow and fits the text
 * width to it.
 */
#include "app/charts/ChartsCell.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "framework/common/KVLocalization.h"
#include "framework/records/KVSession.h"
#include "ui/ImageLibrary.h"

namespace {

constexpr float charts_kTextX = 80;
constexpr float charts_kHeadlineY = 4;
constexpr float charts_kSingleLineY = 15;
// The width is the starting value and also the lower limit in layoutSubviews, which widens the
// labels but does not go below it.
constexpr float charts_kTextWidth = 190, charts_kTextRightMargin = 4;  // points
constexpr float charts_kCellWidth = 300, charts_kCellHeight = 70;  // points; the table gives the row its own height
constexpr float charts_kPieX = 15;
constexpr float charts_kShadowSize = 40, charts_kGlowSize = 36;  // points, centred on the pie
constexpr float charts_kArrowRightInset = 10;  // points, as the table's accessory

// The ride's integer value under one of the names a cell can be given.
int charts_sessionValue(const KVSession& s, const std::string& key) {
    if (key == "avgHeartRate") return s.avgHeartRate();
    if (key == "maxHeartRate") return s.maxHeartRate();
    if (key == "avgCadence") return s.avgCadence();
    if (key == "maxCadence") return s.maxCadence();
    // An unknown key is no error: its value shows as 0.
    return 0;
}

}  // namespace

ChartsCell::ChartsCell(std::shared_ptr<KVSession> session, int chartType, const std::string& headline)
    : SessionDetailBaseCell(ui::TableViewCellStyle::Default, "ChartsCell"), session_(std::move(session)), chartType_(chartType) {
    setFrame(ui::Rect(0, 0, charts_kCellWidth, charts_kCellHeight));
    setBackgroundColor(std::nullopt);
    headlineLabel_ = std::make_shared<ui::Label>(ui::Rect(charts_kTextX, charts_kHeadlineY, charts_kTextWidth, 20));
    headlineLabel_->setFont(ui::Font::bold(14));
    headlineLabel_->setTextColor(ui::Color::white(0.4f));
    headlineLabel_->setBackgroundColor(std::nullopt);
    headlineLabel_->setText(headline);
    infoLabel_ = std::make_shared<ui::Label>(ui::Rect(charts_kTextX, 24, charts_kTextWidth, 20));
    infoLabel_->setFont(ui::Font::system(14));
    infoLabel_->setTextColor(ui::Color::white(0.4f));
    // A translation longer than the row shrinks a little before it is cut.
    infoLabel_->setAdjustsFontSizeToFitWidth(true);
    infoLabel_->setMinimumScaleFactor(0.8f);
    infoLabel_->setBackgroundColor(std::nullopt);
    contentView().addSubview(headlineLabel_);
    contentView().addSubview(infoLabel_);
    if (chartType_ == kChartTypePie) {
        chart_ = std::make_shared<PieChart>(ui::Rect(charts_kPieX, 0, 50, 55));
        chart_->setRadius(kPieRadius);
        chart_->setAlpha(0.7f);
        // The centre is used in the chart's own coordinates, so the chart's x of 15 is added
        // below, while its y of 0 needs nothing. A centre at x 25 would put the shadow's left edge
        // at 15 + 25 - 20 = 20 and the glow's at 15 + 25 - 18 = 22.
        const ui::Point c = chart_->centre();
        // The shadow lies under the pie, the glow over it.
        shadow_ = std::make_shared<ui::ImageView>(ui::Rect(charts_kPieX + c.x - charts_kShadowSize / 2,
                                                           c.y - charts_kShadowSize / 2, charts_kShadowSize, charts_kShadowSize));
        shadow_->setImage(ui::ImageLibrary::shared().image("chart_shadow_small.png"));
        shadow_->setBackgroundColor(std::nullopt);
        contentView().addSubview(shadow_);
        contentView().addSubview(chart_);
        glow_ = std::make_shared<ui::ImageView>(ui::Rect(charts_kPieX + c.x - charts_kGlowSize / 2, c.y - charts_kGlowSize / 2,
                                                         charts_kGlowSize, charts_kGlowSize));
        glow_->setImage(ui::ImageLibrary::shared().image("chart_glow-and-gradient_small.png"));
        glow_->setBackgroundColor(std::nullopt);
        contentView().addSubview(glow_);
        // Added last, so that it lies over the shadow, the pie and the glow.
        spinner_ = std::make_shared<ui::ActivityIndicatorView>();
        spinner_->setFrame(ui::Rect(charts_kPieX + c.x - 10, c.y - 10, 20, 20));
        contentView().addSubview(spinner_);
        spinner_->startAnimating();
        loading_ = true;
    } else {
        imageView_ = std::make_shared<ui::ImageView>(ui::Rect(27, 12, 25, 25));
        imageView_->setBackgroundColor(std::nullopt);
        contentView().addSubview(imageView_);
    }
    // Every row has the grey arrow at its right; a pie row also the table's disclosure
    // accessory, which takes the same place.
    detailDisclosureArrow_ = std::make_shared<ui::ImageView>(ui::ImageLibrary::shared().image("heartrate-arrow-grey.png"));
    detailDisclosureArrow_->setBackgroundColor(std::nullopt);
    detailDisclosureArrow_->setUserInteractionEnabled(false);
    // A child of the cell and not of the content view, so its frame is in the cell's coordinates,
    // as layoutSubviews computes it.
    addSubview(detailDisclosureArrow_);
    if (chartType_ == kChartTypePie) setAccessoryType(ui::TableViewCellAccessory::DisclosureIndicator);
}

void ChartsCell::setChartImage(const std::string& name) {
    // Without effect on a pie row, which has no image view.
    if (imageView_) imageView_->setImage(ui::ImageLibrary::shared().image(name));
}

void ChartsCell::setValue1KeyWithinSession(const std::string& key) {
    value1Key_ = key;
    // The text is not built here; layoutSubviews does that once both keys are set.
    setNeedsLayout();
}

void ChartsCell::setValue2KeyWithinSession(const std::string& key) {
    value2Key_ = key;
    setNeedsLayout();
}

void ChartsCell::setValueKeys(const std::string& avgKey, const std::string& maxKey) {
    setValue1KeyWithinSession(avgKey);
    setValue2KeyWithinSession(maxKey);
    // Lays out at once, so the info line already holds the new values when the call returns.
    layoutSubviews();
}

void ChartsCell::setSingleLineEnabled(bool on) {
    if (on == singleLine_) return;
    singleLine_ = on;
    // Only the headline's y changes, between 4 and 15; its width is carried over because
    // layoutSubviews may have widened it. The info line keeps its text while hidden.
    headlineLabel_->setFrame(ui::Rect(charts_kTextX, on ? charts_kSingleLineY : charts_kHeadlineY, headlineLabel_->frame().width(), 20));
    infoLabel_->setHidden(on);
}

void ChartsCell::layoutSubviews() {
    // The base class goes first, so that any frames it sets are in place before the arrow and the
    // text width are derived from them.
    SessionDetailBaseCell::layoutSubviews();
    // The grey arrow where the accessory stands, or would stand without one.
    const ui::Size arrowSize = detailDisclosureArrow_->image().size();
    const ui::Rect content = contentView().frame();
    // Without an accessory view the arrow ends 10 points before the content's right edge: content
    // from 0 to 300 and an arrow 10 wide give x = 300 - 10 - 10 = 280.
    ui::Rect arrow(content.maxX() - charts_kArrowRightInset - arrowSize.width, std::floor(bounds().midY() - arrowSize.height / 2),
                   arrowSize.width, arrowSize.height);
    // With an accessory view the arrow is centred on it instead, rounded down to whole points.
    if (const auto& accessory = accessoryView())
        arrow = ui::Rect(std::floor(accessory->frame().midX() - arrowSize.width / 2), std::floor(accessory->frame().midY() - arrowSize.height / 2),
                         arrowSize.width, arrowSize.height);
    detailDisclosureArrow_->setFrame(arrow);
    // The texts reach to the arrow: "Fastest Split, Max. Elevation" needs more than the 190
    // points they start with.
    const float textEnd = std::min(content.width(), arrow.x() - content.x());
    // With content from 0 to 300 and the arrow at 280, the text gets 280 - 80 - 4 = 196 points;
    // with the arrow at 260 the sum is 176 and the width stays 190.
    const float textWidth = std::max(charts_kTextWidth, textEnd - charts_kTextX - charts_kTextRightMargin);
    for (const auto& label : {headlineLabel_, infoLabel_}) {
        ui::Rect f = label->frame();
        label->setFrame(ui::Rect(f.x(), f.y(), textWidth, f.height()));
    }
    // The values are read from the ride again at each layout, and only when both keys are set;
    // until then the info line keeps what it had.
    if (chartType_ == kChartTypePie && session_ && !value1Key_.empty() && !value2Key_.empty()) {
        // Averages of 142 and a maximum of 171 read "avg 142 / max 171" where the words are
        // untranslated. Longer translations are cut at 95 bytes, as snprintf keeps the last one
        // for the terminator.
        char text[96];
        std::snprintf(text, sizeof text, "%s %d / %s %d",
                      KVLocalizedStringWithComment("avg", "Short form of average, if you don't know the symbol \u2205, translate 'avg'.").c_str(),
                      charts_sessionValue(*session_, value1Key_), KVLocalizedStringWithComment("max", "max").c_str(),
                      charts_sessionValue(*session_, value2Key_));
        infoLabel_->setText(text);
    } else if (imageView_) {
        imageView_->setFrame(ui::Rect(27, 12, 25, 25));
    }
}

void ChartsCell::loadingSessionDataFinished() {
    loading_ = false;
    // Spinner and chart exist in pie rows only; for other rows the call just clears the flag.
    if (spinner_) {
        spinner_->stopAnimating();
        spinner_->removeFromSuperview();
    }
    if (chart_) {
        // Ends the dimming to 0.7 set in the constructor, and asks for a redraw of the pie.
        chart_->setAlpha(1);
        chart_->setNeedsDisplay();
    }
}
