/*
 * Turns a visible map rectangle and a zoom scale into tile keys, paints what is in memory and asks
 * the loader for the rest. Painting drives everything: each paint requests the tiles it lacks, an
 * arriving tile calls the change handler, and the owner's next paint shows it. The same tile walk
 * serves the loading grid, the painting and the requests, so they agree on which tiles are
 * visible. A counter stamped on each use decides which tiles are dropped when memory holds too
 * many.
 */
#include "ui/map/MapTileLayer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/MainLoop.h"
#include "ui/ImageLibrary.h"

namespace ui {

namespace {

// A tile the server does not have is asked for again after this long; one that failed sooner.
constexpr double kMissingRetrySeconds = 600;
constexpr double kFailedRetrySeconds = 15;
// The loading grid: this many cells per tile side.
constexpr int kGridCellsPerTile = 8;
constexpr float kGridLineWidth = 0.5f;

// The source's identifier is part of the name, so tiles of two sources with the same key stay
// apart.
std::string tileName(const platform::TileSource& source, const platform::TileKey& key) {
    return "tile:" + source.identifier + "/" + std::to_string(key.z) + "/" + std::to_string(key.x) + "/" + std::to_string(key.y);
}

}  // namespace

MapTileLayer::MapTileLayer(platform::TileLoader& loader) : loader_(loader) {}

MapTileLayer::~MapTileLayer() { loader_.cancelAll(this); }

void MapTileLayer::setSource(const platform::TileSource& source) {
    if (source == source_) return;
    loader_.cancelAll(this);
    // Only an arrival counts pending_ down, so the cancelled requests are taken off here. A late
    // arrival for one of them would take the unsigned count below zero.
    pending_ = 0;
    tiles_.clear();
    source_ = source;
}

int MapTileLayer::tileZoomForZoomScale(double zoomScale) const {
    const double level = zoomScale > 0 ? zoomLevelForZoomScale(zoomScale) : 0;
    // Level 3.4 gives 3 and 3.6 gives 4. The wide clamp keeps extreme levels within what an int
    // holds before the source's own limits are applied.
    const int z = static_cast<int>(std::lround(std::clamp(level, -1.0, 40.0)));
    return std::clamp(z, std::max(0, source_.minimumZoom), std::max(0, source_.maximumZoom));
}

template <class Fn>
void MapTileLayer::forEachTile(const MapRect& visible, double zoomScale, int z, Fn&& fn) const {
    // Written as a negated comparison so that a scale that is not a number is turned away too.
    if (visible.isNull() || !(zoomScale > 0)) return;
    const int n = 1 << z;
    const double side = kMapWorldSize / n;  // map points per tile
    const int x0 = std::max(0, static_cast<int>(std::floor(visible.minX() / side)));
    // A visible edge lying exactly on a tile border takes in the next tile as well; the clamp to n
    // - 1 stops at the world's edge.
    const int x1 = std::min(n - 1, static_cast<int>(std::floor(visible.maxX() / side)));
    const int y0 = std::max(0, static_cast<int>(std::floor(visible.minY() / side)));
    const int y1 = std::min(n - 1, static_cast<int>(std::floor(visible.maxY() / side)));
    // Edges rounded to whole points and shared by neighbours: no seams, no overlaps.
    auto edgeX = [&](int x) { return static_cast<float>(std::round((x * side - visible.origin.x) * zoomScale)); };
    auto edgeY = [&](int y) { return static_cast<float>(std::round((y * side - visible.origin.y) * zoomScale)); };
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            const float left = edgeX(x), top = edgeY(y);
            fn(platform::TileKey{z, x, y}, Rect(left, top, edgeX(x + 1) - left, edgeY(y + 1) - top));
        }
    }
}

void MapTileLayer::paint(GraphicsContext& ctx, const MapRect& visible, double zoomScale) {
    if (visible.isNull() || !(zoomScale > 0)) return;
    const Rect area(0, 0, static_cast<float>(visible.size.width * zoomScale), static_cast<float>(visible.size.height * zoomScale));
    ctx.save();
    ctx.setFillColor(groundColor());
    ctx.fillRect(area);
    const int z = tileZoomForZoomScale(zoomScale);

    // The loading grid, fixed to the map so that it moves with it.
    ctx.beginPath();
    forEachTile(visible, zoomScale, z, [&](const platform::TileKey&, const Rect& r) {
        for (int i = 0; i < kGridCellsPerTile; ++i) {
            // Starts at the tile's left and top edges and leaves out the right and bottom ones,
            // which the neighbouring tiles draw.
            const float x = r.x() + r.width() * i / kGridCellsPerTile;
            const float y = r.y() + r.height() * i / kGridCellsPerTile;
            ctx.moveTo({x, r.y()});
            ctx.addLineTo({x, r.maxY()});
            ctx.moveTo({r.x(), y});
            ctx.addLineTo({r.maxX(), y});
        }
    });
    ctx.setStrokeColor(gridColor());
    ctx.setLineWidth(kGridLineWidth);
    ctx.strokePath();
    if (source_.isValid()) {
        forEachTile(visible, zoomScale, z, [&](const platform::TileKey& key, const Rect& r) {
            auto it = tiles_.find(key);
            if (it != tiles_.end() && it->second.state == State::Loaded) {
                it->second.lastUse = ++useClock_;
                ctx.drawImage(it->second.image, r);
                return;
            }
            // Called on every paint that lacks the tile; request() itself turns away tiles that
            // are loading or waiting for their retry time.
            request(key);
            drawStandIn(ctx, key, r);
        });
    }
    ctx.restore();
}

void MapTileLayer::requestTiles(const MapRect& visible, double zoomScale) {
    if (!source_.isValid()) return;
    forEachTile(visible, zoomScale, tileZoomForZoomScale(zoomScale), [&](const platform::TileKey& key, const Rect&) {
        auto it = tiles_.find(key);
        if (it == tiles_.end() || it->second.state != State::Loaded) request(key);
    });
}

bool MapTileLayer::drawStandIn(GraphicsContext& ctx, const platform::TileKey& key, const Rect& rect) {
    for (int k = 1; k <= kStandInLevels && key.z - k >= 0; ++k) {
        const platform::TileKey parent{key.z - k, key.x >> k, key.y >> k};
        auto it = tiles_.find(parent);
        if (it == tiles_.end() || it->second.state != State::Loaded) continue;
        const int span = 1 << k;
        // The parent's rectangle as it would lie on the screen. For key.x 13 and k 2 the parent is
        // 3 and 13 & 3 is 1, so it starts one tile width left of rect and is four widths wide; the
        // clip then leaves this tile's part.
        const Rect whole(rect.x() - (key.x & (span - 1)) * rect.width(), rect.y() - (key.y & (span - 1)) * rect.height(),
                         rect.width() * span, rect.height() * span);
        it->second.lastUse = ++useClock_;
        ctx.save();
        ctx.clipToRect(rect);
        ctx.drawImage(it->second.image, whole);
        ctx.restore();
        return true;
    }
    return false;
}

void MapTileLayer::request(const platform::TileKey& key) {
    auto it = tiles_.find(key);
    if (it != tiles_.end()) {
        if (it->second.state == State::Loading || it->second.state == State::Loaded) return;
        if (platform::MainLoop::main().now() < it->second.retryAt) return;
    }
    // Turned away before an entry is made, so a new tile leaves no trace and the next paint asks
    // for it again.
    if (pending_ >= kMaxPendingTiles) return;
    Entry& entry = tiles_[key];
    entry.state = State::Loading;
    entry.lastUse = ++useClock_;
    ++pending_;
    const std::string name = tileName(source_, key);
    auto prepare = [name](const std::string& path) -> std::any {
        Image image = ImageLibrary::shared().decodeFile(path, name);
        return image.isNull() ? std::any() : std::any(image);
    };
    auto arrived = [this, alive = std::weak_ptr<bool>(alive_), key](const platform::TileLoadResult& result) {
        // Checked before any member is touched, since the layer may be gone by the time the tile
        // arrives.
        if (alive.expired()) return;
        --pending_;
        auto found = tiles_.find(key);
        if (found == tiles_.end()) return;
        Entry& e = found->second;
        if (result.status == platform::TileLoadStatus::Loaded) {
            e.state = State::Loaded;
            e.image = std::any_cast<Image>(result.prepared);
        } else {
            e.state = State::Unavailable;
            const double wait = result.status == platform::TileLoadStatus::Missing ? kMissingRetrySeconds : kFailedRetrySeconds;
            e.retryAt = platform::MainLoop::main().now() + wait;
        }
        evict();
        if (changed_) changed_();
    };
    loader_.load(source_, key, std::move(prepare), std::move(arrived), this);
}

void MapTileLayer::evict() {
    if (tiles_.size() <= kMaxCachedTiles) return;
    std::vector<std::pair<std::uint64_t, platform::TileKey>> settled;
    // Tiles still loading stay, because their arrival looks up the entry and a dropped one could
    // be requested twice. The cache may therefore exceed its limit for a while.
    for (const auto& [key, entry] : tiles_)
        if (entry.state != State::Loading) settled.emplace_back(entry.lastUse, key);
    std::sort(settled.begin(), settled.end());
    for (const auto& [use, key] : settled) {
        if (tiles_.size() <= kMaxCachedTiles) break;
        tiles_.erase(key);
    }
}

Image MapTileLayer::cachedTile(const platform::TileKey& key) const {
    auto it = tiles_.find(key);
    return it != tiles_.end() && it->second.state == State::Loaded ? it->second.image : Image();
}

std::size_t MapTileLayer::unavailableCount() const {
    return static_cast<std::size_t>(
        std::count_if(tiles_.begin(), tiles_.end(), [](const auto& t) { return t.second.state == State::Unavailable; }));
}

}  // namespace ui
