/*
 * Gives a grid cell its layout, its selection while the grid is edited, its pulse and its drawn
 * outline. A new frame runs setFrames, which places the title and keeps the button on top. A tap
 * on that button passes through selectedDataView to setSelectedForChange, which sets the flag and
 * reports the cell to the grid. The flag gates both startWiggling and draw, so it has to be set
 * before either has an effect. The wiggle methods also leave the stroke colour that the next draw
 * uses.
 */
#include "app/grid/KVDataView.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/grid/KVDataGridView.h"
#include "framework/common/KVLocalization.h"
#include "ui/Animation.h"
#include "ui/GraphicsContext.h"

namespace {

constexpr float kTitleHeight = 15;   // points
constexpr float kTitleInset = 11;    // points beside the padding, left and right
// Runs from the padded bottom edge up to the title's top, so a title 15 points high leaves 2
// points free beneath it.
constexpr float kTitleFromBottom = 17;
constexpr float kTitleFontSize = 12;
constexpr float kOutlineWidth = 2;
constexpr float kPulseCornerRadius = 8;

bool hasCorner(const std::vector<int>& corners, int code) {
    return std::find(corners.begin(), corners.end(), code) != corners.end();
}

}  // namespace

KVDataView::KVDataView() {
    setBackgroundColor(ui::Color::clear());
    setOpaque(false);
    titleLabel_ = std::make_shared<ui::Label>();
    titleLabel_->setFont(ui::Font::system(kTitleFontSize));
    titleLabel_->setTextColor(textColor_);
    titleLabel_->setBackgroundColor(ui::Color::clear());
    addSubview(titleLabel_);
    overlayButton_ = ui::Button::make(ui::Button::Type::Custom);
    overlayButton_->setBackgroundColor(ui::Color::clear());
    overlayButton_->addTarget([this](ui::Control&) { selectedDataView(); }, ui::TouchUpInside);
    addSubview(overlayButton_);
}

// The pulse repeats forever, so it is ended here rather than left running for a cell that is gone.
KVDataView::~KVDataView() { ui::Animation::removeAll(this); }

std::string KVDataView::localizedStringForTitle(const std::string& key) {
    struct Title {
        const char* key;
        const char* lookup;
        const char* comment;
    };
    // The first column is matched exactly, case included. Heartrate is the one key whose lookup
    // text differs from it.
    static constexpr Title kTitles[] = {
        {"Duration", "Duration", "Duration"},
        {"Distance", "Distance", "Distance"},
        {"Cadence", "Cadence", "Cadence"},
        {"Speed", "Speed", "Speed"},
        {"Heartrate", "Heart Rate", "Heart Rate"},
        {"Calories", "Calories", "Calories"},
        {"Ascending", "Ascending", "Ascending"},
        {"Descending", "Descending", "Descending"},
        {"Sensors", "Sensors", "Sensors"},
        {"Time", "Time", "Time"},
        {"iPod", "iPod", "iPod"},
        {"Pace", "Pace", "Pace"},
        {"Altitude", "Altitude", "Altitude"},
        {"Max. Speed", "Max. Speed", "Max. Speed"},
        {"Avg. Speed", "Avg. Speed", "Avg. Speed"},
        {"Avg. Pace", "Avg. Pace", "Avg. Pace"},
        {"Grade", "Grade", "Grade - title string for grade"},
        {"Climb Rate", "Climb Rate", "Climb Rate - string for datagrid on mainscreen (rate of climb)"},
    };
    for (const auto& t : kTitles)
        if (key == t.key) return KVLocalizedStringWithComment(t.lookup, t.comment);
    return {};
}

void KVDataView::setFrame(const ui::Rect& frame) {
    ui::View::setFrame(frame);
    setFrames();
}

// In a 100 by 80 cell with padding 2 the title starts at x 13 and y 61 and is 74 wide: 100 less 2
// * 2 and 2 * 11.
void KVDataView::setFrames() {
    const ui::Size size = bounds().size;
    const float p = padding_;
    titleLabel_->setFrame({p + kTitleInset, std::round(size.height - p - kTitleFromBottom),
                           std::round(size.width - (2 * p + 2 * kTitleInset)), kTitleHeight});
    overlayButton_->setFrame(bounds());
    // Views a derived kind adds after the base constructor lie above the button and could take its
    // taps, so each layout raises it again.
    bringSubviewToFront(overlayButton_.get());
}

void KVDataView::update() {
    static const platform::Notification none;  // made once: a refresh copies nothing
    notifyUpdate(none);
}

void KVDataView::setSelectedForChange(bool selected) {
    selectedForChange_ = selected;
    // Clearing the flag neither tells the grid nor ends a running pulse; stopWiggling does the
    // latter.
    if (!selected) return;
    if (auto grid = dataGridView()) grid->setSelectedDataView(std::static_pointer_cast<KVDataView>(sharedFromThis()));
}

void KVDataView::selectedDataView() {
    auto grid = dataGridView();
    if (grid && grid->changingViews()) setSelectedForChange(true);
}

void KVDataView::startWiggling() {
    if (!selectedForChange_) return;
    strokeColor_ = pulseStrokeColor();
    // The shadow falls outside the bounds and would be cut off with clipping on.
    setClipsToBounds(false);
    setCornerRadius(kPulseCornerRadius);
    setShadowOffset({0, 3});
    setShadowRadius(5);
    setShadowOpacity(0.5f);
    setNeedsDisplay();
    ui::Animation::removeAll(this);
    ui::AnimationOptions pulse;
    pulse.autoreverse = true;
    pulse.repeatCount = ui::AnimationOptions::kRepeatForever;
    // Fades to 0.6 in 0.7 seconds and back in another 0.7, so one round takes 1.4 seconds.
    ui::Animation::animate(kPulseDuration, 0, pulse, [this] { setAlpha(kPulseAlpha); });
}

void KVDataView::stopWiggling() {
    strokeColor_ = restingStrokeColor();
    setClipsToBounds(true);
    setCornerRadius(0);
    setShadowOffset({0, 0});
    setShadowRadius(0);
    setShadowOpacity(0);
    setNeedsDisplay();
    ui::Animation::removeAll(this);
    // The pulse's closure set the alpha to 0.6, so ending the animation alone could leave the cell
    // faded.
    setAlpha(1);
}

// Runs clockwise from the top edge, just after the top left corner, through the four corners in
// table order. For a 100 by 80 cell with padding 2, the top right notch is centred on (100, 0)
// with radius 2 + 10 = 12; a is about 0.168, so the arc goes from about (88.2, 2) to (98, 11.8).
ui::Path KVDataView::outlinePath() const {
    constexpr float pi = std::numbers::pi_v<float>;
    const ui::Size size = bounds().size;
    const float p = padding_;
    const float r = kNotchInset;
    const float left = p, top = p, right = size.width - p, bottom = size.height - p;
    const float notch = p + r;
    // The notch's angle is a tangent, not an arc sine: its ends meet the edges a hair off.
    const float a = std::tan(p / (p + r));

    ui::Path path;
    path.moveTo({left + r, top});
    struct Corner {
        int code;
        ui::Point runEnd, notchCentre;
        float notchStart, notchEnd;
        ui::Point roundCentre;
        float roundStart, roundEnd;
        ui::Point square;
    };
    const Corner corners[] = {
        {kDataCornerTopRight, {right - r, top}, {right + p, top - p}, pi - a, pi / 2 + a, {right - r, top + r},
         -pi / 2, 0, {right, top}},
        {kDataCornerBottomRight, {right, bottom - r}, {right + p, bottom + p}, 3 * pi / 2 - a, pi + a,
         {right - r, bottom - r}, 0, pi / 2, {right, bottom}},
        {kDataCornerBottomLeft, {left + r, bottom}, {left - p, bottom + p}, 2 * pi - a, 3 * pi / 2 + a,
         {left + r, bottom - r}, pi / 2, pi, {left, bottom}},
        {kDataCornerTopLeft, {left, top + r}, {left - p, top - p}, pi / 2 - a, a, {left + r, top + r}, pi,
         3 * pi / 2, {left, top}},
    };
    for (const Corner& c : corners) {
        // Tested first, so a corner listed as both concave and rounded is notched.
        if (hasCorner(concaveCorners_, c.code)) {
            // Bows into the cell around the grid crossing beyond the corner: against the run.
            path.addArc(c.notchCentre, notch, c.notchStart, c.notchEnd, false);
        } else if (hasCorner(roundedCorners_, c.code)) {
            path.lineTo(c.runEnd);
            path.addArc(c.roundCentre, r, c.roundStart, c.roundEnd, true);
        } else {
            path.lineTo(c.square);
        }
    }
    path.lineTo({left + r, top});
    path.closeSubpath();
    return path;
}

void KVDataView::draw(ui::GraphicsContext& ctx, const ui::Rect& rect) {
    (void)rect;
    auto grid = dataGridView();
    if (!selectedForChange_ || !grid || !grid->changingViews()) return;
    ctx.setFillColor(ui::Color::clear());
    ctx.setStrokeColor(strokeColor_.value_or(restingStrokeColor()));
    ctx.setLineWidth(kOutlineWidth);
    ctx.beginPath();
    ctx.addPath(outlinePath());
    ctx.fillAndStrokePath();
}
