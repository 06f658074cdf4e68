#include "app/map/tilemap/KVUTileMapPath.h"

#include <algorithm>

#include "app/map/KVUTracePainter.h"
#include "ui/GraphicsContext.h"

void KVUTileMapPath::recalculateGeometry() {
    for (std::size_t i = projected_.size(); i < coordinates_.size(); ++i) {
        const ui::MapPoint p = ui::mapPointForCoordinate(coordinates_[i]);
        projected_.push_back(p);
        bounds_ = ui::mapRectUnion(bounds_, ui::MapRect(p, {}));
    }
}

void KVUTileMapPath::drawInMap(ui::GraphicsContext& ctx, const ui::TileMapView& map) {
    if (projected_.size() < 2) return;
    const double zs = map.zoomScale();
    const ui::MapRect visible = map.visibleMapRect();
    const float width = kLineShare * lineWidth_;
    const bool colored = colors_ != nullptr;
    const float band = colored ? kBandFactor * width : width;
    // Segments count when their box meets the map grown by the band.
    const ui::MapRect clip = ui::mapRectInset(visible, -band / zs, -band / zs);
    if (!ui::mapRectIntersectsRect(clip, bounds_)) return;
    auto screen = [&](const ui::MapPoint& p) {
        return ui::Point{static_cast<float>((p.x - visible.minX()) * zs), static_cast<float>((p.y - visible.minY()) * zs)};
    };

    // The kept points: one per screen point, the last always, and the last with a colour.
    const std::size_t count = colored ? std::min(projected_.size(), colors_->size()) : 0;
    thin(kMinimumStepPoints / zs);
    std::vector<std::size_t> tail;
    if (count > 0 && count - 1 > thinned_.back()) tail.push_back(count - 1);
    if (projected_.size() - 1 > (tail.empty() ? thinned_.back() : tail.back())) tail.push_back(projected_.size() - 1);
    const std::size_t stable = thinned_.size();
    auto kept = [&](std::size_t k) { return k < stable ? thinned_[k] : tail[k - stable]; };
    const std::size_t keptCount = stable + tail.size();
    // Segment k (from point k-1 to k) lies in run (k-1)/kRun; a run off the map is passed over.
    auto nextOnMap = [&](std::size_t k) {
        while (k < stable) {
            const std::size_t run = (k - 1) / kRun;
            if (run >= runBounds_.size() || ui::mapRectIntersectsRect(clip, runBounds_[run])) break;
            k = (run + 1) * kRun + 1;
        }
        return k;
    };

    // The line (or the band): every kept segment on the map, joined where they follow each other.
    ctx.beginPath();
    bool open = false;
    for (std::size_t k = 1; k < keptCount; ++k) {
        if (const std::size_t on = nextOnMap(k); on != k) {
            open = false;
            if ((k = on) >= keptCount) break;
        }
        const ui::MapPoint& a = projected_[kept(k - 1)];
        const ui::MapPoint& b = projected_[kept(k)];
        if (!ui::mapRectIntersectsRect(clip, ui::mapRectSpanning(a, b))) {
            open = false;
            continue;
        }
        if (!open) ctx.moveTo(screen(a));
        ctx.addLineTo(screen(b));
        open = true;
    }
    ctx.setStrokeColor(colored ? bandColor() : lineColor_);
    ctx.setLineWidth(band);
    ctx.setLineCap(ui::LineCap::Round);
    ctx.setLineJoin(ui::LineJoin::Round);
    ctx.strokePath();
    if (!colored) return;

    // Each kept segment from its first point's colour to its last's, as far as there are colours.
    for (std::size_t k = nextOnMap(1); k < keptCount && kept(k) < count; k = nextOnMap(k + 1)) {
        const ui::MapPoint& a = projected_[kept(k - 1)];
        const ui::MapPoint& b = projected_[kept(k)];
        if (!ui::mapRectIntersectsRect(clip, ui::mapRectSpanning(a, b))) continue;
        KVUTracePainter::strokeGradientSegment(ctx, screen(a), screen(b), (*colors_)[kept(k - 1)], (*colors_)[kept(k)], width);
    }
}

void KVUTileMapPath::thin(double minimumStep) {
    if (minimumStep != thinnedStep_) {
        thinnedStep_ = minimumStep;
        thinned_.assign(1, 0);
        runBounds_.clear();
        thinnedScan_ = 1;
    }
    // Points already found too close to the last kept one stay so.
    for (std::size_t i = thinnedScan_; i < projected_.size(); ++i) {
        const ui::MapPoint& a = projected_[thinned_.back()];
        const double dx = projected_[i].x - a.x, dy = projected_[i].y - a.y;
        if (dx * dx + dy * dy < minimumStep * minimumStep) continue;
        // Segment k = thinned_.size() joins run (k-1)/kRun.
        const std::size_t run = (thinned_.size() - 1) / kRun;
        const ui::MapRect segment = ui::mapRectSpanning(a, projected_[i]);
        if (run == runBounds_.size())
            runBounds_.push_back(segment);
        else
            runBounds_[run] = ui::mapRectUnion(runBounds_[run], segment);
        thinned_.push_back(i);
    }
    thinnedScan_ = projected_.size();
}
