#pragma once
// The tile map's source of downloaded tiles: the offline tile database read on the tile
// loader's threads, between the zoom levels its preferences name.
//
//   if (auto source = KVTileDatabaseSource::sourceWithPath(KVMapDownloader::databaseFile()))
//       tileMap->setTileSource(source->tileSource());
#include <memory>
#include <string>

#include "app/map/offline/KVOfflineTileDatabase.h"
#include "platform/net/TileLoader.h"

class KVTileDatabaseSource : public platform::TileStore, public std::enable_shared_from_this<KVTileDatabaseSource> {
public:
    // Null when the file is missing or holds no offline tiles.
    static std::shared_ptr<KVTileDatabaseSource> sourceWithPath(const std::string& path,
                                                                std::shared_ptr<DBUsageEventSink> sink = KVOfflineTileDatabase::defaultSink());
    explicit KVTileDatabaseSource(std::unique_ptr<KVOfflineTileDatabase> database);

    std::int32_t minZoom() const { return range_.minZoom; }
    std::int32_t maxZoom() const { return range_.maxZoom; }
    // A tile source of the loader that reads this database.
    platform::TileSource tileSource();

    Status read(const platform::TileKey& key, std::string& bytes, std::string& error) override;

private:
    std::unique_ptr<KVOfflineTileDatabase> database_;
    KVOfflineTileDatabase::ZoomRange range_;
};
