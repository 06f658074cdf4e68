#pragma once
// Paints the map tiles of one source under a map: the tiles that cover the visible part of the
// world at the zoom level nearest the map's scale, decoded on the loader's threads and kept in
// memory for a while. A tile still on its way is stood in for by a loaded tile of a lower zoom
// (cut to size) or by the loading grid. The layer asks the loader for what it paints and tells
// its owner when a tile arrives, so that the owner paints again; the main thread never waits.
//
// Both map engines paint their tiles through this: the platform map's map types and the tile
// map's tile sources.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/net/TileLoader.h"
#include "ui/Color.h"
#include "ui/GraphicsContext.h"
#include "ui/Image.h"
#include "ui/map/MapGeometry.h"

namespace ui {

class MapTileLayer {
public:
    // Decoded tiles kept in memory (a 256-pixel tile is 256 kB).
    static constexpr std::size_t kMaxCachedTiles = 96;
    // Requests in flight at once; more wait for the next paint.
    static constexpr std::size_t kMaxPendingTiles = 24;
    // Lower zoom levels searched for a stand-in.
    static constexpr int kStandInLevels = 4;

    explicit MapTileLayer(platform::TileLoader& loader = platform::TileLoader::shared());
    ~MapTileLayer();
    MapTileLayer(const MapTileLayer&) = delete;
    MapTileLayer& operator=(const MapTileLayer&) = delete;

    // Another source drops the tiles of the former one, so that they are never shown for it.
    void setSource(const platform::TileSource& source);
    const platform::TileSource& source() const { return source_; }
    // Called on the main thread when a tile arrived.
    void setChangeHandler(std::function<void()> handler) { changed_ = std::move(handler); }

    // The tile zoom level for a zoom scale (screen points per map point) within the source's
    // levels: the nearest one, so tiles are drawn between 0.71 and 1.41 times their size.
    int tileZoomForZoomScale(double zoomScale) const;
    // Paints the tiles over `visible` (map points) at the zoom scale into ctx, whose user space
    // is screen points with visible's origin at (0, 0); asks for the missing ones.
    void paint(GraphicsContext& ctx, const MapRect& visible, double zoomScale);
    // Asks for the tiles paint would show, without painting.
    void requestTiles(const MapRect& visible, double zoomScale);

    // The decoded tile, if it is in memory.
    Image cachedTile(const platform::TileKey& key) const;
    // Requests on their way.
    std::size_t pendingCount() const { return pending_; }
    // Tiles the source did not have or could not give (they show the loading grid).
    std::size_t unavailableCount() const;

    // The loading grid under the tiles.
    static Color groundColor() { return Color(0.93f, 0.92f, 0.89f, 1.0f); }
    static Color gridColor() { return Color(0.84f, 0.83f, 0.80f, 1.0f); }

private:
    enum class State { Loading, Loaded, Unavailable };
    struct Entry {
        State state = State::Loading;
        Image image;
        std::uint64_t lastUse = 0;
        double retryAt = 0;  // Unavailable: asked again after this (loop time, seconds)
    };

    // Calls fn for each tile key of `visible` at zoom level z, with its rectangle in points.
    template <class Fn>
    void forEachTile(const MapRect& visible, double zoomScale, int z, Fn&& fn) const;
    void request(const platform::TileKey& key);
    bool drawStandIn(GraphicsContext& ctx, const platform::TileKey& key, const Rect& rect);
    void evict();

    platform::TileLoader& loader_;
    platform::TileSource source_;
    std::function<void()> changed_;
    std::map<platform::TileKey, Entry> tiles_;
    std::size_t pending_ = 0;
    std::uint64_t useClock_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ui
