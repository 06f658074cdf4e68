#pragma once
// The zone bar of a heart-rate or cadence cell: one outlined box per zone between the zone
// borders, the zones below the current one full (four bars each), the current zone filled in
// proportion to how far the value has come from its lower border, later zones empty.
// Borders that do not rise strictly (unset settings read all 0) give no bars: only outlines.
#include <cstdint>
#include <vector>

#include "ui/View.h"

class KVDataSensorZoneView : public ui::View {
public:
    static constexpr int kBarsPerZone = 4;
    static constexpr float kBoxStep = 23, kBoxWidth = 19;  // points
    static constexpr float kBarWidth = 3, kBarStep = 4;
    static constexpr float kLineWidth = 1.5f;

    explicit KVDataSensorZoneView(const ui::Rect& frame);
    std::string className() const override { return "KVDataSensorZoneView"; }

    const std::vector<float>& sensorZones() const { return sensorZones_; }
    void setSensorZones(std::vector<float> borders);
    float sensorValue() const { return sensorValue_; }
    void setSensorValue(float value);

    std::int32_t numberOfZones() const { return numberOfZones_; }
    std::int32_t currentZone() const { return currentZone_; }
    std::int32_t maxBarIndex() const { return maxBarIndex_; }
    // Bars drawn in box i (0 to 4).
    int barsInZone(int box) const;

    void draw(ui::GraphicsContext& ctx, const ui::Rect& rect) override;

private:
    bool bordersRise() const;

    std::vector<float> sensorZones_;
    std::int32_t numberOfZones_ = 0;
    std::int32_t maxBarIndex_ = 0;
    std::int32_t currentZone_ = 0;
    float sensorValue_ = 0;
};
