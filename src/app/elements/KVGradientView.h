#pragma once
// A vertical multi-stop gradient, positions from 0 (bottom edge) to 1 (top edge); presets
// serve as backgrounds of the ride list, the live-value grid and the elevation graph.
#include <optional>
#include <vector>

#include "ui/View.h"

class KVGradientView : public ui::View {
public:
    KVGradientView() = default;
    explicit KVGradientView(const ui::Rect& frame) : ui::View(frame) {}
    std::string className() const override { return "KVGradientView"; }

    // The stop added last comes first.
    void addGradientColorWithRedGreenBlueAlphaAtPosition(float red, float green, float blue, float alpha,
                                                         float position);
    void setUpForHistoryView();
    void setUpForDataGridView();
    void setUpForElevationGraphView();
    void resetCArrays();

    const std::vector<double>& locations() const { return locations_; }
    const std::vector<double>& components() const { return components_; }  // four per stop
    bool hasCachedArrays() const { return cachedLocations_.has_value(); }

    void draw(ui::GraphicsContext& ctx, const ui::Rect& rect) override;

private:
    std::vector<double> locations_;
    std::vector<double> components_;
    std::optional<std::vector<float>> cachedLocations_;
    std::optional<std::vector<float>> cachedComponents_;
};
