#include "app/elements/KVGradientView.h"

#include "ui/GraphicsContext.h"

void KVGradientView::addGradientColorWithRedGreenBlueAlphaAtPosition(float red, float green, float blue,
                                                                     float alpha, float position) {
    if (alpha < 1.0f) setOpaque(false);
    locations_.insert(locations_.begin(), position);
    components_.insert(components_.begin(), {red, green, blue, alpha});
    resetCArrays();
}

void KVGradientView::setUpForHistoryView() {
    addGradientColorWithRedGreenBlueAlphaAtPosition(68 / 255.0f, 49 / 255.0f, 37 / 255.0f, 1, 1.0f);
    addGradientColorWithRedGreenBlueAlphaAtPosition(94 / 255.0f, 68 / 255.0f, 54 / 255.0f, 1, 0.85f);
}

void KVGradientView::setUpForElevationGraphView() { setUpForHistoryView(); }

void KVGradientView::setUpForDataGridView() {
    addGradientColorWithRedGreenBlueAlphaAtPosition(153 / 255.0f, 10 / 255.0f, 9 / 255.0f, 1, 1.0f);
    addGradientColorWithRedGreenBlueAlphaAtPosition(189 / 255.0f, 5 / 255.0f, 16 / 255.0f, 1, 0.5f);
    addGradientColorWithRedGreenBlueAlphaAtPosition(130 / 255.0f, 13 / 255.0f, 5 / 255.0f, 1, 0.0f);
}

void KVGradientView::resetCArrays() {
    cachedLocations_.reset();
    cachedComponents_.reset();
}

void KVGradientView::draw(ui::GraphicsContext& ctx, const ui::Rect& rect) {
    ui::View::draw(ctx, rect);
    if (!cachedLocations_) cachedLocations_.emplace(locations_.begin(), locations_.end());
    if (!cachedComponents_) cachedComponents_.emplace(components_.begin(), components_.end());
    const auto& loc = *cachedLocations_;
    const auto& comp = *cachedComponents_;
    std::vector<ui::GradientStop> stops;
    for (std::size_t i = 0; i < loc.size() && 4 * i + 3 < comp.size(); ++i)
        stops.push_back({loc[i], ui::Color(comp[4 * i], comp[4 * i + 1], comp[4 * i + 2], comp[4 * i + 3])});
    if (stops.empty()) return;
    const ui::Rect b = bounds();
    ctx.save();
    ctx.clipToRect(b);
    ctx.drawLinearGradient(ui::Gradient(std::move(stops)), {b.midX(), b.maxY()}, {b.midX(), b.minY()}, false,
                           false);
    ctx.restore();
}
