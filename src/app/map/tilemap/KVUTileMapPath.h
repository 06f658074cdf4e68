#pragma once
// A trace drawn on the tile map (a path layer of its overlay layer): a line through the trace's
// positions in its line colour, or, with a colour list, a dark band along the line with every
// segment painted as a gradient from its first point's colour to its second's. Colour i belongs
// to point i; points past the colour list (a coloured trace that grew after it was coloured)
// keep the band and no colour of another point.
//
// Positions are projected once, when the geometry is recomputed; drawing thins them to one per
// screen point and leaves out segments off the map. The thinned points are kept for each of the
// last few zooms drawn and extended as the trace grows, with the boxes of runs of them, so that
// a frame of a live ride looks at what is on the map rather than at every position, and a zoom
// back to a level seen before thins nothing again. While the map's zoom is animated, frames
// draw the line of the whole level at or above their zoom (at most twice as many points as one
// per screen point) rather than thinning the ride anew for each frame. Main thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "ui/Color.h"
#include "ui/map/MapGeometry.h"
#include "ui/map/TileMapView.h"

class KVUTileMapPath : public ui::TileMapOverlay {
public:
    using Colors = std::shared_ptr<const std::vector<ui::Color>>;
    // The drawn line is this share of the line width; a coloured trace's band is this many
    // times the drawn line.
    static constexpr float kLineShare = 0.9f;
    static constexpr float kBandFactor = 1.8f;
    // Points closer than this on the screen are drawn as one.
    static constexpr double kMinimumStepPoints = 1.0;
    static ui::Color bandColor() { return ui::Color::white(0.0f, 0.15f); }

    const ui::Color& lineColor() const { return lineColor_; }
    void setLineColor(const ui::Color& c) { lineColor_ = c; }
    const Colors& colors() const { return colors_; }
    void setColors(Colors colors) { colors_ = std::move(colors); }
    float lineWidth() const { return lineWidth_; }
    void setLineWidth(float width) { lineWidth_ = width; }

    void addLineToCoordinate(const ui::LocationCoordinate2D& coordinate) { coordinates_.push_back(coordinate); }
    std::size_t pointCount() const { return coordinates_.size(); }
    // Projects the positions added since the last time.
    void recalculateGeometry();
    // Projected points, as far as recomputed.
    const std::vector<ui::MapPoint>& projectedPoints() const { return projected_; }

    void drawInMap(ui::GraphicsContext& ctx, const ui::TileMapView& map) override;

    // Thinned lines kept (tests see the work done).
    std::size_t thinnedLineCount() const { return lines_.size(); }
    // Positions looked at by thinning since the path was made.
    std::size_t thinningScans() const { return scans_; }

private:
    // Points of the thinned line for one zoom, the box of each run of kRun segments, and the
    // box of each group of kRun runs (a long ride's frame passes over most of it by groups).
    static constexpr std::size_t kRun = 64;
    static constexpr std::size_t kKeptLines = 4;
    struct ThinnedLine {
        double step = -1;
        std::vector<std::size_t> kept{0};
        std::vector<ui::MapRect> runBounds;
        std::vector<ui::MapRect> groupBounds;
        std::size_t scan = 1;  // the next position to look at
        std::uint64_t lastUse = 0;
    };
    const ThinnedLine& thin(double minimumStep);

    std::vector<ui::LocationCoordinate2D> coordinates_;
    std::vector<ThinnedLine> lines_;
    std::uint64_t uses_ = 0;
    std::size_t scans_ = 0;
    std::vector<ui::MapPoint> projected_;
    ui::MapRect bounds_ = ui::mapRectNull();
    ui::Color lineColor_ = ui::Color::gray();
    Colors colors_;
    float lineWidth_ = 4;
};
