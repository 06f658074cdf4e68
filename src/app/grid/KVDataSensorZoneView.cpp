/*
 * Turns a value and a rising list of borders into a zone and a number of filled bars, then draws
 * them as a row of boxes. setSensorValue does the arithmetic and stores the result, which
 * barsInZone and draw only read. New borders do not recompute it, so they are set before the
 * value.
 */
#include "app/grid/KVDataSensorZoneView.h"

#include <algorithm>
#include <cmath>

#include "ui/GraphicsContext.h"

KVDataSensorZoneView::KVDataSensorZoneView(const ui::Rect& frame) : ui::View(frame) {
    setBackgroundColor(ui::Color::clear());
    setOpaque(false);
    setUserInteractionEnabled(false);
}

void KVDataSensorZoneView::setSensorZones(std::vector<float> borders) {
    sensorZones_ = std::move(borders);
    // Borders enclose the zones, so five borders make four boxes and a single one makes none.
    numberOfZones_ = sensorZones_.empty() ? 0 : static_cast<std::int32_t>(sensorZones_.size()) - 1;
    setNeedsDisplay();
}

bool KVDataSensorZoneView::bordersRise() const {
    // Written as a negated "greater than" so that a NaN border fails as well.
    for (std::size_t i = 1; i < sensorZones_.size(); ++i)
        if (!(sensorZones_[i] > sensorZones_[i - 1])) return false;
    return !sensorZones_.empty();
}

void KVDataSensorZoneView::setSensorValue(float value) {
    sensorValue_ = value;
    currentZone_ = 0;
    maxBarIndex_ = 0;
    if (bordersRise() && std::isfinite(value)) {
        const std::size_t last = sensorZones_.size() - 1;
        std::size_t i = 0;
        float border = sensorZones_[0];
        float lower = 0;
        // With borders 100, 120, 140 and value 125 the loop stops at i = 2, with border 140 and
        // lower 120. That is 5/20 of the zone, or one bar of four: box 0 is full and box 1 has one
        // bar. A value at or below the first border stays in zone 0, which fills no box.
        if (border < value) {
            while (i < last) {
                border = sensorZones_[++i];
                if (border >= value) break;
            }
            lower = i >= 1 ? sensorZones_[i - 1] : 0;
        }
        currentZone_ = static_cast<std::int32_t>(i);
        // A first border of 0 with a value at or below it has no span to divide.
        if (border > lower) {
            const float bars = std::round((value - lower) / (border - lower) * kBarsPerZone);
            // A value above the last border would give more than four bars, and a negative one
            // fewer than none.
            maxBarIndex_ = static_cast<std::int32_t>(std::clamp(bars, 0.0f, float(kBarsPerZone)));
        }
    }
    setNeedsDisplay();
}

int KVDataSensorZoneView::barsInZone(int box) const {
    if (box < currentZone_ - 1) return kBarsPerZone;
    if (box == currentZone_ - 1) return std::min<int>(maxBarIndex_, kBarsPerZone);
    return 0;
}

void KVDataSensorZoneView::draw(ui::GraphicsContext& ctx, const ui::Rect& rect) {
    (void)rect;
    if (numberOfZones_ < 1) return;
    const float h = bounds().height();
    ctx.setFillColor(ui::Color::white());
    ctx.setStrokeColor(ui::Color::white());
    ctx.setLineWidth(kLineWidth);
    float x = -1;
    for (int box = 0; box < numberOfZones_; ++box) {
        ctx.strokeRect({kBoxStep * box + 1, 1, kBoxWidth, h - 2});
        // Four steps of 4 plus this 7 equal the 23 between boxes: the first bar is at 3 in box 0
        // and at 26 in box 1. Empty bars advance x too.
        if (box > 0) x += 7;
        const int bars = barsInZone(box);
        for (int bar = 0; bar < kBarsPerZone; ++bar) {
            x += kBarStep;
            if (bar < bars) ctx.fillRect({x, 2.5f, kBarWidth, h - 5});
        }
    }
}
