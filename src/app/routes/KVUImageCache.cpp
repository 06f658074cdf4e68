/*
 * Answers image requests from memory or by one fetch per address, shared by those who ask while it
 * runs. The maps are touched on the main loop only: the queue gets copies of what it needs and
 * posts the bytes back, where they are decoded, stored and handed to the waiters in the order they
 * asked.
 */
#include "app/routes/KVUImageCache.h"

#include <optional>

#include "platform/MainLoop.h"
#include "platform/SerialQueue.h"
#include "platform/net/HttpClient.h"
#include "ui/ImageLibrary.h"

namespace {

constexpr double imageCache_kFetchTimeout = 20;              // s, as every web request
constexpr std::size_t imageCache_kMaxImageBytes = 4u << 20;  // a map thumbnail is far smaller

// An empty body counts as a failure, just as an unsuccessful status does.
std::optional<std::string> imageCache_fetchOverHttp(const std::string& url) {
    platform::HttpRequest request;
    request.url = url;
    request.totalTimeout = imageCache_kFetchTimeout;
    request.maxResponseBytes = imageCache_kMaxImageBytes;
    platform::HttpResponse response = platform::HttpClient::perform(request);
    if (!response.isSuccess() || response.body.empty()) return std::nullopt;
    return response.body;
}

}  // namespace

KVUImageCache& KVUImageCache::shared() {
    static KVUImageCache* cache = new KVUImageCache();  // lives for the process
    return *cache;
}

KVUImageCache::KVUImageCache()
    : fetcher_(imageCache_fetchOverHttp), queue_(std::make_unique<platform::SerialQueue>("images")), alive_(std::make_shared<bool>(true)) {}

KVUImageCache::~KVUImageCache() {
    *alive_ = false;
}

void KVUImageCache::loadImage(const std::string& url, Completion completion) {
    if (auto it = images_.find(url); it != images_.end()) {
        const ui::Image image = it->second;  // the completion may drop it from the cache
        if (completion) completion(image, Source::Memory);
        return;
    }
    // Answered at once with a null image, without a fetch.
    if (url.empty()) {
        if (completion) completion({}, Source::Network);
        return;
    }
    auto& waiters = waiting_[url];
    waiters.push_back(std::move(completion));
    // Only the first waiter starts a fetch.
    if (waiters.size() > 1) return;
    Fetcher fetch = fetcher_;
    std::weak_ptr<bool> alive = alive_;
    queue_->async([this, url, fetch, alive] {
        std::optional<std::string> bytes = fetch ? fetch(url) : std::nullopt;
        platform::MainLoop::main().post([this, url, bytes = std::move(bytes), alive] {
            auto live = alive.lock();
            // The cache may have been destroyed during the fetch; its members must not be touched
            // then.
            if (!live || !*live) return;
            ui::Image image;
            if (bytes) image = ui::ImageLibrary::shared().decodeData(*bytes, url, 2);
            // A failure is not stored, so the next request fetches again.
            if (image) images_[url] = image;
            // Taken out before the calls, so a completion may ask for the same address again.
            std::vector<Completion> waiters = std::move(waiting_[url]);
            waiting_.erase(url);
            for (auto& c : waiters)
                if (c) c(image, Source::Network);
        });
    });
}

void KVUImageCache::removeImageForUrl(const std::string& url) {
    images_.erase(url);
}

// Waiting completions are dropped uncalled.
void KVUImageCache::clear() {
    images_.clear();
    waiting_.clear();
}
