/*
 * Builds a tile source from the configuration entries for a name, with the key, if there is one,
 * put into the address before the identifier is derived from it.
 */
#include "app/map/KVUMapTileSources.h"

#include <cctype>
#include <cstdint>
#include <cstdio>

#include "platform/Config.h"

platform::TileSource KVUMapTileSources::configuredSource(const std::string& name, int minimumZoom, int maximumZoom) {
    const platform::Config& config = platform::Config::shared();
    platform::TileSource source;
    source.urlTemplate = lacksApiKey(name) ? std::string() : withApiKey(name, config.value("mapTileUrl" + name));
    source.attribution = config.value("mapTileAttribution" + name);
    source.minimumZoom = minimumZoom;
    source.maximumZoom = maximumZoom;
    // The hash covers the finished address, key included, so a changed key changes the identifier
    // too.
    std::uint64_t hash = 1469598103934665603ULL;  // FNV-1a
    for (unsigned char c : source.urlTemplate) hash = (hash ^ c) * 1099511628211ULL;
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, "-%08x", static_cast<unsigned>(hash & 0xffffffffU));
    source.identifier = name + suffix;
    return source;
}

bool KVUMapTileSources::lacksApiKey(const std::string& name) {
    const platform::Config& config = platform::Config::shared();
    const std::string key = "mapTileApiKey" + name;
    // An absent entry means that no key is wanted; only an entry that is present but empty counts
    // as lacking.
    return config.has(key) && config.value(key).empty();
}

std::string KVUMapTileSources::withApiKey(const std::string& name, const std::string& address) {
    const std::string key = platform::Config::shared().value("mapTileApiKey" + name);
    if (key.empty() || address.empty()) return address;
    // Only the unreserved characters go as they are; anything else is escaped.
    std::string escaped;
    // Unsigned, since std::isalnum is undefined for negative values.
    for (unsigned char c : key) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            escaped += static_cast<char>(c);
        } else {
            // Percent sign, two digits and the terminator: a space becomes %20.
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            escaped += hex;
        }
    }
    // An address that already has a query gets the key as a further parameter.
    return address + (address.find('?') == std::string::npos ? "?" : "&") + "apikey=" + escaped;
}
