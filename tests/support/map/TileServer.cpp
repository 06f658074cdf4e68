/*
 * Answers tile requests over HTTP with pictures drawn on the spot, so a map can be tested without
 * outside servers. A request matching the route is parsed into a TileRequest, recorded, and handed
 * to the current responder, whose TileReply becomes the HTTP response. Handlers run on the HTTP
 * library's threads while a test reads the record or swaps the responder, so one mutex guards
 * both.
 */
#include "TileServer.h"

#include <chrono>
#include <thread>

#include "../PngWriter.h"

namespace testsupport {

namespace {

constexpr int kTileSide = 256;
constexpr int kRim = 2;

}  // namespace

TileReply TileReply::tile(const TileRequest& request) {
    TileReply reply;
    reply.body = TileServer::tilePng(request);
    return reply;
}

TileReply TileReply::answer(int code, std::string body) {
    TileReply reply;
    reply.status = code;
    reply.contentType = "text/plain";
    reply.body = std::move(body);
    return reply;
}

// Three names have fixed grounds; other names are hashed (32-bit FNV-1a), so a source keeps its
// colour from run to run. Each hashed channel is 128 plus seven bits of the hash, hence 128 to
// 255.
TileServer::Rgb TileServer::groundOf(const std::string& source) {
    if (source == "standard") return {222, 232, 206};
    if (source == "satellite") return {62, 84, 58};
    if (source == "hybrid") return {92, 74, 60};
    std::uint32_t h = 2166136261u;
    for (unsigned char c : source) h = (h ^ c) * 16777619u;
    return {static_cast<std::uint8_t>(128 + (h & 0x7f)), static_cast<std::uint8_t>(128 + ((h >> 8) & 0x7f)),
            static_cast<std::uint8_t>(128 + ((h >> 16) & 0x7f))};
}

std::string TileServer::tilePng(const TileRequest& request) {
    const Rgb ground = groundOf(request.source);
    RgbImage image(kTileSide, kTileSide, ground.r, ground.g, ground.b);
    // The product is computed as int, so it cannot wrap: 222 gives 666 / 5 = 133.
    const auto darker = [](std::uint8_t v) { return static_cast<std::uint8_t>(v * 3 / 5); };
    image.fillRect(0, 0, kTileSide, kRim, darker(ground.r), darker(ground.g), darker(ground.b));
    image.fillRect(0, kTileSide - kRim, kTileSide, kRim, darker(ground.r), darker(ground.g), darker(ground.b));
    image.fillRect(0, 0, kRim, kTileSide, darker(ground.r), darker(ground.g), darker(ground.b));
    image.fillRect(kTileSide - kRim, 0, kRim, kTileSide, darker(ground.r), darker(ground.g), darker(ground.b));
    const std::string label = std::to_string(request.z) + "/" + std::to_string(request.x) + "/" + std::to_string(request.y);
    int scale = 3;
    while (scale > 1 && RgbImage::textWidth(label, scale) > kTileSide - 8) --scale;
    // Hashed grounds sum to at least 3 * 128 = 384, so they get dark ink; "satellite" sums to 204
    // and gets light ink.
    const bool dark = ground.r + ground.g + ground.b < 384;
    const std::uint8_t ink = dark ? 240 : 40;
    image.drawText(label, (kTileSide - RgbImage::textWidth(label, scale)) / 2, (kTileSide - 7 * scale) / 2, scale, ink, ink, ink);
    return encodePng(image);
}

TileServer::TileServer() : responder_(&TileReply::tile) {
    server_.server().Get(R"(/([A-Za-z0-9_-]+)/(\d+)/(\d+)/(\d+)\.png)", [this](const httplib::Request& req, httplib::Response& res) {
        TileRequest r;
        r.source = req.matches[1];
        r.z = std::stoi(req.matches[2]);
        r.x = std::stoi(req.matches[3]);
        r.y = std::stoi(req.matches[4]);
        r.apiKey = req.get_param_value("apikey");
        Responder responder;
        {
            // The lock covers only the recording and the copy of the responder. Running the
            // responder and its delay outside it lets other requests proceed meanwhile, and lets a
            // responder call requests() without deadlock. A delayed request is already counted
            // while it waits.
            std::lock_guard lock(mutex_);
            requests_.push_back(r);
            responder = responder_;
        }
        const TileReply reply = responder(r);
        if (reply.delaySeconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(reply.delaySeconds));
        res.status = reply.status;
        res.set_content(reply.body, reply.contentType);
    });
    server_.start();
}

// Stops serving before the members go: the handler uses the mutex, responder and record, which are
// declared after server_ and so destroyed before it.
TileServer::~TileServer() { server_.stop(); }

std::string TileServer::urlTemplate(const std::string& source) const { return server_.baseUrl() + "/" + source + "/{z}/{x}/{y}.png"; }

platform::TileSource TileServer::source(const std::string& name, const std::string& attribution) const {
    platform::TileSource s;
    // The port keeps same-named sources of two servers running at once apart.
    s.identifier = "test-" + name + "-" + std::to_string(server_.port());
    s.urlTemplate = urlTemplate(name);
    s.attribution = attribution;
    return s;
}

void TileServer::setResponder(Responder responder) {
    std::lock_guard lock(mutex_);
    // An empty responder restores the default, since calling an empty std::function throws.
    // Requests that already copied the old responder finish with it.
    responder_ = responder ? std::move(responder) : Responder(&TileReply::tile);
}

std::vector<TileRequest> TileServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t TileServer::requestCount() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

}  // namespace testsupport
