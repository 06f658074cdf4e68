/*
 * Turns zone shares into a filled pie: arcs scales the values to a full turn and picks each
 * slice's colour by zone number, and draw fills what arcs returns around centre. The setters just
 * store and ask for a redraw, so values, colours and radius can be set in any order. No angles are
 * kept between draws.
 */
#include "app/charts/PieChart.h"

#include <cmath>
#include <numbers>

#include "ui/GraphicsContext.h"

PieChart::PieChart(const ui::Rect& frame) : ui::View(frame) { setBackgroundColor(std::nullopt); }

void PieChart::setValues(std::vector<PieChartData> values) {
    values_ = std::move(values);
    setNeedsDisplay();
}

void PieChart::setColors(std::vector<ui::Color> colors) {
    colors_ = std::move(colors);
    setNeedsDisplay();
}

void PieChart::setupColorsForHeartrate() {
    setColors({ui::Color::rgb255(0, 188, 219), ui::Color::rgb255(10, 180, 21), ui::Color::rgb255(170, 218, 0),
               ui::Color::rgb255(255, 189, 5), ui::Color::rgb255(223, 24, 24), ui::Color::white(0.9f)});
}

void PieChart::setupColorsForCadence() {
    setColors({ui::Color::rgb255(0, 188, 219), ui::Color::rgb255(170, 218, 0), ui::Color::rgb255(255, 189, 5),
               ui::Color::rgb255(223, 24, 24), ui::Color::white(0.8f, 0.5f)});
}

void PieChart::setupColorsForGrade() {
    setColors({ui::Color::rgb255(170, 218, 0), ui::Color::rgb255(255, 189, 5), ui::Color::rgb255(223, 24, 24)});
}

void PieChart::setRadius(float r) {
    radius_ = r;
    setNeedsDisplay();
}

ui::Point PieChart::centre() const {
    const ui::Rect f = frame();
    return {std::trunc(f.width() / 2), std::trunc(f.height() / 2 - 4)};
}

// The values need not add up to 1: 1, 1 and 2 give sweeps of 90, 90 and 180 degrees, ending at 270
// + 360 = 630. With no values or a total of 0 there are no slices.
std::vector<PieChart::Arc> PieChart::arcs() const {
    std::vector<Arc> out;
    float total = 0;
    for (const auto& v : values_) total += v.percentage;
    if (!(total > 0)) return out;
    float angle = 270;
    for (const auto& v : values_) {
        const float sweep = v.percentage * 360 / total;
        const ui::Color color = v.zone >= 0 && v.zone < int(colors_.size()) ? colors_[std::size_t(v.zone)] : ui::Color::gray();
        out.push_back({angle, angle + sweep, color});
        angle += sweep;
    }
    return out;
}

void PieChart::draw(ui::GraphicsContext& ctx, const ui::Rect&) {
    const ui::Point c = centre();
    const auto slices = arcs();
    constexpr float toRadians = std::numbers::pi_v<float> / 180;
    for (const auto& s : slices) {
        if (!(s.endDegrees > s.startDegrees)) continue;
        ctx.beginPath();
        // Starting at the centre makes the closed path a wedge rather than a segment cut off by a
        // chord.
        ctx.moveTo(c);
        ctx.addArc(c, radius_, s.startDegrees * toRadians, s.endDegrees * toRadians, true);  // clockwise on screen
        ctx.closePath();
        ctx.setFillColor(s.color);
        ctx.fillPath();
    }
}
