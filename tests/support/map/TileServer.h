#pragma once
// A stand-in tile server for map tests: PNG tiles of 256 x 256 pixels made on request, each
// showing its own "z/x/y" on a ground colour of its source (so a picture of a map shows which
// tile lies where), with a darker rim. Addresses: http://127.0.0.1:PORT/SOURCE/Z/X/Y.png.
//
//   testsupport::TileServer tiles;
//   map->setTileSource(ui::MapType::Standard, tiles.source("standard"));
//   tiles.setResponder([](const TileRequest& r) { return r.z > 15 ? TileReply::answer(404) : TileReply::tile(r); });
//
// Every request is recorded. Other answers (errors, slow or endless ones, no image) are made
// by a responder; the default responder answers every tile.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "../StandInServer.h"
#include "platform/net/TileLoader.h"

namespace testsupport {

struct TileRequest {
    std::string source;
    int z = 0, x = 0, y = 0;
    std::string apiKey;  // the address's "apikey", empty without one
};

struct TileReply {
    int status = 200;
    std::string contentType = "image/png";
    std::string body;
    double delaySeconds = 0;  // before answering

    // The generated tile.
    static TileReply tile(const TileRequest& request);
    static TileReply answer(int code, std::string body = {});
};

class TileServer {
public:
    using Responder = std::function<TileReply(const TileRequest&)>;

    TileServer();  // listening when made
    ~TileServer();

    std::string baseUrl() const { return server_.baseUrl(); }
    std::string urlTemplate(const std::string& source) const;
    // A tile source of this server (zoom 0 to 19).
    platform::TileSource source(const std::string& name, const std::string& attribution = "Test tiles") const;
    void setResponder(Responder responder);

    std::vector<TileRequest> requests() const;
    std::size_t requestCount() const;

    // The picture of a tile, and the ground colour of a source's tiles.
    static std::string tilePng(const TileRequest& request);
    struct Rgb {
        std::uint8_t r, g, b;
    };
    static Rgb groundOf(const std::string& source);

    // The server itself, for its failing modes (every request refused, or never answered).
    StandInServer& standIn() { return server_; }

private:
    StandInServer server_;
    mutable std::mutex mutex_;
    Responder responder_;
    std::vector<TileRequest> requests_;
};

}  // namespace testsupport
