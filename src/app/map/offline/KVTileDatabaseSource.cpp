/*
 * Serves tiles from an offline database to the tile loader: sourceWithPath opens the file for
 * reading, the zoom range is taken once at construction, and each read turns a tile's x, y and z
 * into the database key.
 */
#include "app/map/offline/KVTileDatabaseSource.h"

#include "app/map/offline/KVMapTile.h"

std::shared_ptr<KVTileDatabaseSource> KVTileDatabaseSource::sourceWithPath(const std::string& path,
                                                                           std::shared_ptr<DBUsageEventSink> sink) {
    auto database = KVOfflineTileDatabase::openForReading(path, std::move(sink));
    return database ? std::make_shared<KVTileDatabaseSource>(std::move(database)) : nullptr;
}

// The range comes from database_, as the parameter has already been moved from. This needs
// database_ declared before range_, and a pointer that is not null.
KVTileDatabaseSource::KVTileDatabaseSource(std::unique_ptr<KVOfflineTileDatabase> database)
    : database_(std::move(database)), range_(database_->zoomRange()) {}

platform::TileSource KVTileDatabaseSource::tileSource() {
    platform::TileSource source;
    // Each opening is a source of its own: tiles of an earlier database are never shown for it.
    source.identifier = "offline-" + std::to_string(reinterpret_cast<std::uintptr_t>(this));
    source.minimumZoom = range_.minZoom;
    source.maximumZoom = range_.maxZoom;
    // shared_from_this throws unless a shared_ptr already owns this object, as it does after
    // sourceWithPath.
    source.store = shared_from_this();
    return source;
}

KVTileDatabaseSource::Status KVTileDatabaseSource::read(const platform::TileKey& key, std::string& bytes, std::string& error) {
    switch (database_->tileData(KVMapTile::keyFor(key.x, key.y, key.z), bytes)) {
    case KVOfflineTileDatabase::Lookup::Found: return Status::Found;
    case KVOfflineTileDatabase::Lookup::Missing: return Status::Missing;
    case KVOfflineTileDatabase::Lookup::Failed: break;
    }
    error = "the offline tile database cannot be read";
    return Status::Failed;
}
