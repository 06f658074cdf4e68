/*
 * Draws the standard pin and the user's dot, takes the user's position and heading from the
 * platform's location manager, and fits the legal text into a given width. The tracker writes an
 * accepted fix or heading into its MapUserLocation first and then reports the change, so whoever
 * is told reads the new value. The dot's view keeps no copy of the heading but reads it from its
 * location object whenever it draws. The legal label is made without text, which has to be set
 * before the fit measures it.
 */
#include "ui/map/MapMarkViews.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "ui/GraphicsContext.h"
#include "ui/TextLayout.h"

namespace ui {

namespace {

constexpr float kPinHeadRadius = 7;
constexpr float kUserDotRadius = 7;
constexpr float kUserRingWidth = 2.5f;
constexpr float kHeadingConeRadius = 21;
constexpr double kHeadingConeHalfAngle = 30.0;  // degrees

}  // namespace

MapPinView::MapPinView() : View(Rect(0, 0, kWidth, kHeight)) {
    setBackgroundColor(Color::clear());
    setOpaque(false);
}

void MapPinView::draw(GraphicsContext& ctx, const Rect&) {
    const float cx = kWidth / 2;
    ctx.setStrokeColor(Color(0.3f, 0.3f, 0.3f, 1.0f));
    ctx.setLineWidth(2);
    // The stem starts at y = 14, inside the head that reaches from 1 to 15, and the head is
    // painted afterwards to cover the join.
    ctx.strokeLine({cx, kPinHeadRadius * 2}, {cx, kHeight});
    ctx.setFillColor(Color(0.86f, 0.16f, 0.14f, 1.0f));
    ctx.fillEllipse(Rect(cx - kPinHeadRadius, 1, kPinHeadRadius * 2, kPinHeadRadius * 2));
    ctx.setFillColor(Color::white(1.0f, 0.6f));
    // A highlight about 4.7 points across, towards the head's upper left.
    ctx.fillEllipse(Rect(cx - kPinHeadRadius / 2, 3, kPinHeadRadius / 1.5f, kPinHeadRadius / 1.5f));
}

MapUserLocationView::MapUserLocationView(std::shared_ptr<MapUserLocation> location)
    : View(Rect(0, 0, kSide, kSide)), location_(std::move(location)) {
    setBackgroundColor(Color::clear());
    setOpaque(false);
    setUserInteractionEnabled(false);
}

void MapUserLocationView::draw(GraphicsContext& ctx, const Rect&) {
    const Point c{kSide / 2, kSide / 2};
    if (location_->heading() >= 0) {
        // North is up in the map's own drawing; the map turns as a whole in heading mode.
        const double toScreen = std::numbers::pi / 180.0;
        // Angle 0 points right, hence the 90 degrees taken off: heading 0 becomes -90, straight
        // up, and heading 90 becomes 0, with the cone reaching from -30 to 30.
        const double mid = (location_->heading() - 90.0) * toScreen;
        const double half = kHeadingConeHalfAngle * toScreen;
        ctx.beginPath();
        ctx.moveTo(c);
        ctx.addArc(c, kHeadingConeRadius, static_cast<float>(mid - half), static_cast<float>(mid + half), false);
        ctx.closePath();
        ctx.setFillColor(Color(0.0f, 0.48f, 1.0f, 0.3f));
        ctx.fillPath();
    }
    ctx.setFillColor(Color::white());
    // A white disc of radius 9.5 under the blue one of radius 7 leaves the 2.5 point ring, and
    // hides the tip of the cone drawn before it.
    const float outer = kUserDotRadius + kUserRingWidth;
    ctx.fillEllipse(Rect(c.x - outer, c.y - outer, outer * 2, outer * 2));
    ctx.setFillColor(Color(0.0f, 0.48f, 1.0f, 1.0f));
    ctx.fillEllipse(Rect(c.x - kUserDotRadius, c.y - kUserDotRadius, kUserDotRadius * 2, kUserDotRadius * 2));
}

// ---- the user's position ----

MapUserLocationTracker::~MapUserLocationTracker() {
    // The manager exists only once the position has been shown. Its delegate is cleared so that it
    // holds no pointer to a tracker that is gone.
    if (!manager_) return;
    manager_->stopUpdatingLocation();
    manager_->stopUpdatingHeading();
    manager_->setDelegate(nullptr);
}

// Returns whether anything changed. Hiding stops the updates but keeps the manager, the last
// coordinate and known_, so showing again reuses them.
bool MapUserLocationTracker::setShown(bool show) {
    if (show == shown_) return false;
    // Set before the updates start, because the location callback drops fixes while this is false.
    shown_ = show;
    location_->setUpdating(show);
    if (!show) {
        if (manager_) {
            manager_->stopUpdatingLocation();
            manager_->stopUpdatingHeading();
        }
        return true;
    }
    if (!manager_) {
        manager_ = platform::LocationManager::create();
        manager_->setDelegate(this);
    }
    manager_->startUpdatingLocation();
    if (manager_->headingAvailable()) manager_->startUpdatingHeading();
    // A position the manager already has is reported at once, before this call returns, rather
    // than waiting for the next fix.
    if (auto last = manager_->location()) {
        location_->setCoordinate({last->latitude, last->longitude});
        known_ = true;
        changed_(Change::Position);
    }
    return true;
}

void MapUserLocationTracker::locationManagerDidUpdateToLocationFromLocation(platform::LocationManager&,
                                                                            const platform::LocationRef& location,
                                                                            const platform::LocationRef&) {
    // A fix delivered after hiding is dropped, as is an empty one.
    if (!shown_ || !location) return;
    location_->setCoordinate({location->latitude, location->longitude});
    known_ = true;
    changed_(Change::Position);
}

void MapUserLocationTracker::locationManagerDidUpdateHeading(platform::LocationManager&, const platform::HeadingRef& heading) {
    // A negative accuracy marks the heading as invalid, so the previous one is kept.
    if (!heading || heading->headingAccuracy < 0) return;
    // True north is preferred; a negative true heading means it is not known, and the magnetic one
    // stands in.
    location_->setHeading(heading->trueHeading >= 0 ? heading->trueHeading : heading->magneticHeading);
    changed_(Change::Heading);
}

// ---- the legal mark ----

std::shared_ptr<Label> MapLegalMark::make() {
    auto mark = std::make_shared<Label>();
    mark->setFont(Font::system(kFontSize));
    mark->setTextColor(Color::white(0.25f, 1.0f));
    mark->setBackgroundColor(Color::white(1.0f, 0.6f));
    mark->setLineBreakMode(LineBreakMode::WordWrap);
    mark->setTextAlignment(TextAlignment::Center);  // its padding on both sides of the words
    mark->setUserInteractionEnabled(false);
    return mark;
}

// Starts from kFontSize rather than the label's present font, so fitting again after a change of
// width can enlarge the text as well as shrink it. When the padding leaves no room at all, the
// text stays on one line at full size.
void MapLegalMark::fit(Label& mark, float width) {
    const TextMeasurer& m = TextMeasurer::current();
    const std::string& text = mark.text();
    Font font = Font::system(kFontSize);
    const float inner = width - 2 * kPadding;
    Size size{std::ceil(m.width(text, font)), m.lineHeight(font)};
    int lines = 1;
    if (inner > 0 && size.width > inner) {
        // One line, as large as fits (in half points): a mark that keeps its line is read at a glance.
        const float full = m.width(text, font);
        // Scales the size by the room there is, rounded down to half a point. Were the full size
        // 10, a text 200 wide in a room of 155 would give 7.75 and so start at 7.5.
        float points = std::floor(kFontSize * inner / full * 2) / 2;
        for (; points >= kMinimumOneLineFontSize; points -= 0.5f)
            if (std::ceil(m.width(text, Font::system(points))) <= inner) break;
        if (points >= kMinimumOneLineFontSize) {
            font = Font::system(points);
            size = {std::ceil(m.width(text, font)), m.lineHeight(font)};
        } else {
            // As few lines as will do, each as large as fits; at worst the smallest size on more lines.
            bool fits = false;
            // A further line is allowed only after the sizes down to the minimum have failed with
            // fewer, so fewer lines win over larger type.
            for (int most = 2; most <= kMaxLines && !fits; ++most) {
                for (points = kFontSize; points >= kMinimumFontSize && !fits; points -= 1) {
                    font = Font::system(points);
                    const std::vector<std::string> wrapped = layoutLines(text, font, inner, 0, LineBreakMode::WordWrap, m);
                    float widest = 0;
                    for (const std::string& line : wrapped) widest = std::max(widest, std::ceil(m.width(line, font)));
                    lines = std::max(1, static_cast<int>(wrapped.size()));
                    size = {std::min(widest, inner), lines * m.lineHeight(font)};
                    // The width is checked too, because a single long word can stick out of a
                    // line. The font, line count and size of the last try stay in place after the
                    // loops: the one that fitted, or else the smallest size tried with as many
                    // lines as it took, even beyond kMaxLines.
                    fits = lines <= most && widest <= inner;
                }
            }
        }
    }
    mark.setFont(font);
    mark.setNumberOfLines(lines);
    // The origin is kept and padding is added to the width alone, so a caller that aligns the mark
    // by another edge has to position it after the fit.
    mark.setFrame(Rect(mark.frame().origin, Size{size.width + 2 * kPadding, std::ceil(size.height)}));
}

}  // namespace ui
