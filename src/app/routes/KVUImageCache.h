#pragma once
// Images fetched by address and kept for the rest of the run: the route lists' map thumbnails.
// A fetch runs on the cache's own queue; the answer comes back on the main loop. The same
// address asked again while its fetch runs waits for that fetch. Main thread only, except
// the fetch itself.
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "ui/Image.h"

namespace platform {
class SerialQueue;
}

class KVUImageCache {
public:
    enum class Source { Memory, Network };
    // The image (null when the fetch failed) and where it came from.
    using Completion = std::function<void(const ui::Image& image, Source source)>;
    // The fetch: the bytes at an address, or nothing. Runs on the cache's queue.
    using Fetcher = std::function<std::optional<std::string>(const std::string& url)>;

    static KVUImageCache& shared();
    KVUImageCache();
    ~KVUImageCache();

    // Answers at once from memory, otherwise once the fetch ends.
    void loadImage(const std::string& url, Completion completion);
    void removeImageForUrl(const std::string& url);
    bool hasImageForUrl(const std::string& url) const { return images_.count(url) != 0; }
    // Tests put an image in place, or replace the network.
    void storeImage(const std::string& url, const ui::Image& image) { images_[url] = image; }
    void setFetcher(Fetcher fetcher) { fetcher_ = std::move(fetcher); }
    void clear();

private:
    std::map<std::string, ui::Image> images_;
    std::map<std::string, std::vector<Completion>> waiting_;
    Fetcher fetcher_;
    std::unique_ptr<platform::SerialQueue> queue_;
    std::shared_ptr<bool> alive_;
};
