#include "app/map/tilemap/KVUTileMapPath.h"

#include <algorithm>
#include <cmath>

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
    double step = kMinimumStepPoints / zs;
    // Mid-animation, the step of the whole zoom level at or above this frame's.
    if (map.isZoomAnimating()) step = std::exp2(std::floor(std::log2(step)));
    const ThinnedLine& line = thin(step);
    const std::vector<std::size_t>& thinned = line.kept;
    const std::vector<ui::MapRect>& runBounds = line.runBounds;
    const std::vector<ui::MapRect>& groupBounds = line.groupBounds;
    std::vector<std::size_t> tail;
    if (count > 0 && count - 1 > thinned.back()) tail.push_back(count - 1);
    if (projected_.size() - 1 > (tail.empty() ? thinned.back() : tail.back())) tail.push_back(projected_.size() - 1);
    const std::size_t stable = thinned.size();
    auto kept = [&](std::size_t k) { return k < stable ? thinned[k] : tail[k - stable]; };
    const std::size_t keptCount = stable + tail.size();
    // Segment k (from point k-1 to k) lies in run (k-1)/kRun, and that run in group run/kRun; a
    // group or a run off the map is passed over.
    auto nextOnMap = [&](std::size_t k) {
        while (k < stable) {
            const std::size_t run = (k - 1) / kRun;
            const std::size_t group = run / kRun;
            if (group < groupBounds.size() && !ui::mapRectIntersectsRect(clip, groupBounds[group])) {
                k = std::min((group + 1) * kRun * kRun + 1, stable);
                continue;
            }
            if (run >= runBounds.size() || ui::mapRectIntersectsRect(clip, runBounds[run])) break;
            k = std::min((run + 1) * kRun + 1, stable);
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

const KVUTileMapPath::ThinnedLine& KVUTileMapPath::thin(double minimumStep) {
    auto found = std::find_if(lines_.begin(), lines_.end(), [&](const ThinnedLine& l) { return l.step == minimumStep; });
    if (found == lines_.end()) {
        // A zoom not kept: a new line, in place of the one least recently drawn.
        if (lines_.size() < kKeptLines)
            found = lines_.emplace(lines_.end());
        else
            found = std::min_element(lines_.begin(), lines_.end(), [](const ThinnedLine& a, const ThinnedLine& b) { return a.lastUse < b.lastUse; });
        *found = ThinnedLine{};
        found->step = minimumStep;
    }
    ThinnedLine& line = *found;
    line.lastUse = ++uses_;
    // Points already found too close to the last kept one stay so.
    for (std::size_t i = line.scan; i < projected_.size(); ++i) {
        const ui::MapPoint& a = projected_[line.kept.back()];
        const double dx = projected_[i].x - a.x, dy = projected_[i].y - a.y;
        if (dx * dx + dy * dy < minimumStep * minimumStep) continue;
        // Segment k = kept.size() joins run (k-1)/kRun.
        const std::size_t run = (line.kept.size() - 1) / kRun;
        const ui::MapRect segment = ui::mapRectSpanning(a, projected_[i]);
        if (run == line.runBounds.size())
            line.runBounds.push_back(segment);
        else
            line.runBounds[run] = ui::mapRectUnion(line.runBounds[run], segment);
        const std::size_t group = run / kRun;
        if (group == line.groupBounds.size())
            line.groupBounds.push_back(segment);
        else
            line.groupBounds[group] = ui::mapRectUnion(line.groupBounds[group], segment);
        line.kept.push_back(i);
    }
    if (projected_.size() > line.scan) scans_ += projected_.size() - line.scan;
    line.scan = std::max(line.scan, projected_.size());
    return line;
}
