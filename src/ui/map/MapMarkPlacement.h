#pragma once
// Where the views of a map's marks lie while the map moves. Each mark's map point is projected
// once, when it is added or moved; a move of the map at the same zoom (a pan, following the
// rider) places only the views that were or become visible, found through a grid of the
// marks' map points, so its cost follows what is on screen rather than how many marks a long
// ride left behind. A change of zoom, size or turn places every view. A view not placed again
// keeps a frame outside the map's bounds, where nobody sees it. Main thread only.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "ui/View.h"
#include "ui/map/MapGeometry.h"

namespace ui {

class MapMarkPlacement {
public:
    using Key = const void*;

    // What the map shows: its visible rectangle, its zoom scale, the size of its bounds, and
    // the turn (radians) by which marks' centre offsets turn so that they stay upright.
    struct Viewport {
        MapRect visible;
        double zoomScale = 0;
        Size size;
        float offsetTurn = 0;
    };

    // Adds or replaces a mark and places its view.
    void add(Key key, View::Ptr view, Point centerOffset, const MapPoint& point, const Viewport& viewport);
    void remove(Key key);
    void clear();
    // The mark's point changed: projected anew and its view placed.
    void move(Key key, const MapPoint& point, const Viewport& viewport);
    // Places the views for what the map shows now.
    void place(const Viewport& viewport);
    // Places every view, whatever changed (views that changed their size).
    void placeAll(const Viewport& viewport);

    bool contains(Key key) const { return marks_.count(key) != 0; }
    std::size_t size() const { return marks_.size(); }
    // Views placed by the last call (tests and benchmarks see the work done).
    std::size_t lastPlacedCount() const { return lastPlaced_; }

private:
    struct Mark {
        View::Ptr view;
        Point centerOffset;
        MapPoint point;
        std::uint64_t cell = 0;
        std::uint64_t stamp = 0;  // the placement that last placed it
        bool onScreen = false;
    };

    static std::uint64_t cellOf(const MapPoint& p);
    void index(Key key, Mark& mark);
    void unindex(Key key, const Mark& mark);
    void placeOne(Mark& mark, const Viewport& viewport);
    float extentOf(const Mark& mark) const;
    bool sameFrameOfReference(const Viewport& viewport) const;

    std::unordered_map<Key, Mark> marks_;
    std::unordered_map<std::uint64_t, std::vector<Key>> cells_;
    std::vector<Key> onScreen_;
    Viewport last_;
    bool placedOnce_ = false;
    float maxExtent_ = 0;  // points from a mark's point to the far corner of its view
    std::uint64_t stamp_ = 0;
    std::size_t lastPlaced_ = 0;
};

}  // namespace ui
