#pragma once
// Where the views of a map's marks lie while the map moves. Each mark's map point is projected
// once, when it is added or moved; a move of the map at the same zoom (a pan, following the
// rider) places only the views that were or become visible, found through a grid of the
// marks' map points, so its cost follows what is on screen rather than how many marks a long
// ride left behind. A change of zoom, size or turn places every view. A view not placed again
// keeps a frame outside the map's bounds, where nobody sees it.
//
// With a container, only the views of marks on screen (and pinned ones) are in it, so that a
// repaint of the map walks what it shows rather than every mark of the ride: a view joins the
// container when its mark comes on screen and leaves when it goes off. Views keep the order of
// their marks' adding (marks added on top above the others); the container's other views (a
// call-out, the user's position) stay above them. Main thread only.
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

    // The view that holds the marks' views; null: their owner keeps them where it put them.
    void setContainer(View* container) { container_ = container; }
    // Adds or replaces a mark and places its view; a mark on top lies above those that are not.
    void add(Key key, View::Ptr view, Point centerOffset, const MapPoint& point, const Viewport& viewport, bool onTop = false);
    // Takes the mark away, and its view out of the container.
    void remove(Key key);
    // A pinned mark's view stays in the container and is placed at every move, wherever it lies
    // (a selected mark, whose call-out follows it).
    void setPinned(Key key, bool pinned);
    // The mark's point changed: projected anew and its view placed.
    void move(Key key, const MapPoint& point, const Viewport& viewport);
    // Places the views for what the map shows now.
    void place(const Viewport& viewport);
    // Places every view, whatever changed (views that changed their size).
    void placeAll(const Viewport& viewport);

    bool contains(Key key) const { return marks_.count(key) != 0; }
    // Whether the mark's view is in the container now.
    bool isAttached(Key key) const;
    std::size_t size() const { return marks_.size(); }
    // Views placed by the last call (tests and benchmarks see the work done).
    std::size_t lastPlacedCount() const { return lastPlaced_; }
    // Views placed since the placement was made.
    std::uint64_t placedCount() const { return placedTotal_; }

private:
    struct Mark {
        View::Ptr view;
        Point centerOffset;
        MapPoint point;
        std::uint64_t cell = 0;
        std::uint64_t stamp = 0;  // the placement that last placed it
        std::uint64_t order = 0;  // its place among the container's mark views
        bool onScreen = false;
        bool pinned = false;
        // Its extent, worked out again only when its view's size changes.
        Size extentSize{-1, -1};
        float extent = 0;
    };

    static std::uint64_t cellOf(const MapPoint& p);
    void index(Key key, Mark& mark);
    void unindex(Key key, const Mark& mark);
    void placeOne(Mark& mark, const Viewport& viewport);
    static float extentOf(Mark& mark);
    bool sameFrameOfReference(const Viewport& viewport) const;
    void attach(Mark& mark);
    void detach(Mark& mark);

    std::unordered_map<Key, Mark> marks_;
    std::unordered_map<std::uint64_t, std::vector<Key>> cells_;
    std::vector<Key> onScreen_;
    std::vector<Key> shown_;  // kept between placements for its memory
    std::vector<Key> pinned_;
    View* container_ = nullptr;
    std::unordered_map<const View*, std::uint64_t> attachedOrder_;
    std::uint64_t nextOrder_ = 0;
    std::uint64_t nextTopOrder_ = std::uint64_t(1) << 62;
    Viewport last_;
    bool placedOnce_ = false;
    float maxExtent_ = 0;  // points from a mark's point to the far corner of its view
    std::uint64_t stamp_ = 0;
    std::size_t lastPlaced_ = 0;
    std::uint64_t placedTotal_ = 0;
};

}  // namespace ui
