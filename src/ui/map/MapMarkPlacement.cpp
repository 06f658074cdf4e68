/*
 * Keeps views at the screen positions of their map points while the visible rectangle moves. Marks
 * are filed by map point in a hash grid; a pan places again those that were on screen, the pinned
 * ones and those the grid finds around the new rectangle. Each placement ends in placeOne, which
 * sets the view's centre, decides whether the mark is on screen and puts the view in the container
 * or takes it out. The list of marks on screen is carried from one placement to the next.
 */
#include "ui/map/MapMarkPlacement.h"

#include <algorithm>
#include <cmath>

#include "ui/AffineTransform.h"

namespace ui {

namespace {

// Side of a grid cell in map points: about 1.6 km at mid latitudes, a few screens of a map
// that follows the rider.
constexpr double kCellSide = 16384;
// 2^28 / 16384 gives 16384 cells along each side.
constexpr int kCellsPerSide = static_cast<int>(kMapWorldSize / kCellSide);

// Points outside the world fall into the border cells: -5 gives -1 and is raised to 0. The value
// must be finite and moderate, as it is converted to int before the clamp.
int cellIndex(double v) { return std::clamp(static_cast<int>(std::floor(v / kCellSide)), 0, kCellsPerSide - 1); }

// x fills the high 32 bits and y the low ones, so two cells never share a key.
std::uint64_t cellKey(int x, int y) { return (static_cast<std::uint64_t>(x) << 32) | static_cast<std::uint32_t>(y); }

}  // namespace

std::uint64_t MapMarkPlacement::cellOf(const MapPoint& p) { return cellKey(cellIndex(p.x), cellIndex(p.y)); }

// The radius around the mark's point that covers the view however the offset is turned: half the
// view's diagonal plus the offset's length. A 30 by 40 view with an offset of (0, -20) gives 25 +
// 20 = 45. The cached value depends on the size alone, because a mark's offset stays as add() set
// it.
float MapMarkPlacement::extentOf(Mark& mark) {
    const Size size = mark.view->bounds().size;
    if (size == mark.extentSize) return mark.extent;
    mark.extentSize = size;
    mark.extent = std::hypot(size.width, size.height) / 2 + std::hypot(mark.centerOffset.x, mark.centerOffset.y);
    return mark.extent;
}

// While these three are unchanged, a move shifts all marks by the same amount, which is what lets
// place() skip most of them.
bool MapMarkPlacement::sameFrameOfReference(const Viewport& v) const {
    return placedOnce_ && v.zoomScale == last_.zoomScale && v.size == last_.size && v.offsetTurn == last_.offsetTurn;
}

void MapMarkPlacement::index(Key key, Mark& mark) {
    mark.cell = cellOf(mark.point);
    cells_[mark.cell].push_back(key);
}

// Looks in the cell stored in the mark, so it has to run before that cell is overwritten. Emptied
// cells are dropped to keep the grid as small as the marks need.
void MapMarkPlacement::unindex(Key key, const Mark& mark) {
    auto it = cells_.find(mark.cell);
    if (it == cells_.end()) return;
    auto& keys = it->second;
    keys.erase(std::remove(keys.begin(), keys.end(), key), keys.end());
    if (keys.empty()) cells_.erase(it);
}

bool MapMarkPlacement::isAttached(Key key) const {
    auto it = marks_.find(key);
    return it != marks_.end() && container_ && it->second.view->superview() == container_;
}

void MapMarkPlacement::attach(Mark& mark) {
    if (!container_ || mark.view->superview() == container_) return;
    // Below the first view that lies above it: a mark's added later, or one of the container's own.
    View* above = nullptr;
    for (const auto& sibling : container_->subviews()) {
        auto known = attachedOrder_.find(sibling.get());
        // A sibling without an entry is not a mark's view, so marks go beneath it whatever their
        // order.
        if (known == attachedOrder_.end() || known->second > mark.order) {
            above = sibling.get();
            break;
        }
    }
    if (above)
        container_->insertSubviewBelow(mark.view, above);
    else
        container_->addSubview(mark.view);
    attachedOrder_[mark.view.get()] = mark.order;
}

void MapMarkPlacement::detach(Mark& mark) {
    if (!container_) return;
    // The map is keyed by the view's address, so the entry has to go while the mark still holds
    // the view; a later view at the same address would otherwise inherit its order.
    attachedOrder_.erase(mark.view.get());
    if (mark.view->superview() == container_) mark.view->removeFromSuperview();
}

void MapMarkPlacement::placeOne(Mark& mark, const Viewport& v) {
    const MapRect& visible = v.visible;
    // Subtracted and scaled as doubles, then narrowed: near 2^28 a float can only step by 16 map
    // points. A mark 100 map points right of the visible edge lies at 50 points when the scale is
    // 0.5.
    const Point p{static_cast<float>((mark.point.x - visible.minX()) * v.zoomScale),
                  static_cast<float>((mark.point.y - visible.minY()) * v.zoomScale)};
    // The offset turns with the mark, which stays upright on a turned map.
    const Point offset = v.offsetTurn == 0 ? mark.centerOffset : AffineTransform::rotation(-v.offsetTurn).apply(mark.centerOffset);
    mark.view->setCenter({p.x + offset.x, p.y + offset.y});
    mark.stamp = stamp_;
    const float e = extentOf(mark);
    // Tested around the mark's point rather than the view's centre, since the extent already
    // includes the offset. Touching the edge counts as on screen.
    mark.onScreen = p.x + e >= 0 && p.x - e <= v.size.width && p.y + e >= 0 && p.y - e <= v.size.height;
    if (mark.onScreen || mark.pinned)
        attach(mark);
    else
        detach(mark);
    ++lastPlaced_;
    ++placedTotal_;
}

void MapMarkPlacement::add(Key key, View::Ptr view, Point centerOffset, const MapPoint& point, const Viewport& viewport,
                           bool onTop) {
    // Replacing a key starts afresh: the old view, its pin and its place in the order are all
    // given up.
    remove(key);
    Mark& mark = marks_[key];
    mark.view = std::move(view);
    mark.centerOffset = centerOffset;
    mark.point = point;
    // Marks on top count from 2^62, far above the ordinary numbers, so a plain mark added later
    // still goes below them. Set before placeOne, because attach reads it.
    mark.order = onTop ? nextTopOrder_++ : nextOrder_++;
    index(key, mark);
    maxExtent_ = std::max(maxExtent_, extentOf(mark));
    lastPlaced_ = 0;
    placeOne(mark, viewport);
    if (mark.onScreen) onScreen_.push_back(key);
}

void MapMarkPlacement::remove(Key key) {
    auto it = marks_.find(key);
    if (it == marks_.end()) return;
    // The key must leave the grid together with the mark: place() looks up the grid's keys with
    // at(), which throws for a missing one.
    unindex(key, it->second);
    it->second.pinned = false;
    detach(it->second);
    onScreen_.erase(std::remove(onScreen_.begin(), onScreen_.end(), key), onScreen_.end());
    pinned_.erase(std::remove(pinned_.begin(), pinned_.end(), key), pinned_.end());
    marks_.erase(it);
}

void MapMarkPlacement::setPinned(Key key, bool pinned) {
    auto it = marks_.find(key);
    // Returning when nothing changes also keeps the key from being listed twice in pinned_.
    if (it == marks_.end() || it->second.pinned == pinned) return;
    Mark& mark = it->second;
    mark.pinned = pinned;
    if (pinned) {
        pinned_.push_back(key);
        attach(mark);
    } else {
        pinned_.erase(std::remove(pinned_.begin(), pinned_.end(), key), pinned_.end());
        if (!mark.onScreen) detach(mark);
    }
}

void MapMarkPlacement::move(Key key, const MapPoint& point, const Viewport& viewport) {
    auto it = marks_.find(key);
    if (it == marks_.end()) return;
    Mark& mark = it->second;
    if (!(mark.point == point)) {
        const std::uint64_t cell = cellOf(point);
        if (cell != mark.cell) {
            // Taken out under the old cell, then filed under the new one; a move within one cell
            // leaves the grid alone.
            unindex(key, mark);
            mark.point = point;
            index(key, mark);
        }
        mark.point = point;
    }
    const bool wasOnScreen = mark.onScreen;
    lastPlaced_ = 0;
    placeOne(mark, viewport);
    // A mark that has just left the screen stays listed until the next placement rebuilds the
    // list. A key listed twice does no harm, as the stamp lets the second visit pass.
    if (mark.onScreen && !wasOnScreen) onScreen_.push_back(key);
}

void MapMarkPlacement::placeAll(const Viewport& viewport) {
    ++stamp_;
    lastPlaced_ = 0;
    last_ = viewport;
    placedOnce_ = true;
    // Worked out from zero, so it can shrink again after a large mark was removed; remove() leaves
    // it as it is.
    maxExtent_ = 0;
    onScreen_.clear();
    for (auto& [key, mark] : marks_) {
        maxExtent_ = std::max(maxExtent_, extentOf(mark));
        placeOne(mark, viewport);
        if (mark.onScreen) onScreen_.push_back(key);
    }
}

void MapMarkPlacement::place(const Viewport& viewport) {
    // A scale that is not positive would spoil the margin's division below, and a null rectangle
    // would send infinity into cellIndex.
    if (!sameFrameOfReference(viewport) || !(viewport.zoomScale > 0) || viewport.visible.isNull()) {
        placeAll(viewport);
        return;
    }
    ++stamp_;
    lastPlaced_ = 0;
    last_ = viewport;
    std::vector<Key>& shown = shown_;
    shown.clear();
    auto visit = [&](Key key, Mark& mark) {
        // A mark can be both in the old list and near the new rectangle; the stamp that placeOne
        // leaves makes the second visit a no-op.
        if (mark.stamp == stamp_) return;
        placeOne(mark, viewport);
        if (mark.onScreen) shown.push_back(key);
    };
    // Those on screen before move off it (or stay); those around the new region come on.
    for (const std::vector<Key>* list : {&onScreen_, &pinned_})
        for (Key key : *list) {
            auto it = marks_.find(key);
            if (it != marks_.end()) visit(key, it->second);
        }
    // Screen points turned into map points: a largest extent of 45 at scale 0.5 gives 92. A view
    // that has grown since maxExtent_ was worked out may be missed here, which is why a change of
    // size calls for placeAll().
    const double margin = (maxExtent_ + 1) / viewport.zoomScale;
    const MapRect around = mapRectInset(viewport.visible, -margin, -margin);
    const int x0 = cellIndex(around.minX()), x1 = cellIndex(around.maxX());
    const int y0 = cellIndex(around.minY()), y1 = cellIndex(around.maxY());
    const double cells = double(x1 - x0 + 1) * double(y1 - y0 + 1);
    auto near = [&](const Mark& mark) {
        return mark.point.x >= around.minX() && mark.point.x <= around.maxX() && mark.point.y >= around.minY() &&
               mark.point.y <= around.maxY();
    };
    // A region of 3 by 4 cells costs 12 lookups: with 10 marks the marks themselves are walked,
    // with 500 the grid is used.
    if (cells > double(marks_.size())) {
        // Zoomed far out: the marks are fewer than the cells to look at.
        for (auto& [key, mark] : marks_)
            if (near(mark)) visit(key, mark);
    } else {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                auto cell = cells_.find(cellKey(x, y));
                if (cell == cells_.end()) continue;
                for (Key key : cell->second) {
                    Mark& mark = marks_.at(key);
                    if (near(mark)) visit(key, mark);
                }
            }
    }
    // Swapped rather than copied, so both lists keep their memory for the next move.
    onScreen_.swap(shown);
}

}  // namespace ui
