#pragma once
// A pie of zone slices drawn clockwise from the top, each slice in the colour of its zone.
// Three colour sets: heart rate (five zones and outside), cadence (four and outside), grade
// (downhill, flat, uphill).
#include <string>
#include <vector>

#include "app/charts/PieChartData.h"
#include "ui/View.h"

class PieChart : public ui::View {
public:
    explicit PieChart(const ui::Rect& frame);
    std::string className() const override { return "PieChart"; }

    const std::vector<PieChartData>& values() const { return values_; }
    void setValues(std::vector<PieChartData> values);
    const std::vector<ui::Color>& colors() const { return colors_; }
    void setColors(std::vector<ui::Color> colors);
    void setupColorsForHeartrate();
    void setupColorsForCadence();
    void setupColorsForGrade();
    float radius() const { return radius_; }
    void setRadius(float r);

    // Where the pie sits in its bounds: a little above the middle, on whole points.
    ui::Point centre() const;
    // The slices as drawn: start and end angle in degrees (270 is up, increasing clockwise on
    // the screen) and the colour.
    struct Arc {
        float startDegrees, endDegrees;
        ui::Color color;
    };
    std::vector<Arc> arcs() const;

    void draw(ui::GraphicsContext& ctx, const ui::Rect& rect) override;

private:
    std::vector<PieChartData> values_;
    std::vector<ui::Color> colors_;
    float radius_ = 48;
};
