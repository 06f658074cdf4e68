/*
 * Loads map tiles on a queue of workers and hands the results back on the main loop. A load is
 * listed under its owner and queued; a worker then reads it from the source's tile store or,
 * without one, tries the cache file, the notes of recent failures and the server, in that order,
 * with a stale file as last resort. Whichever comes first, the posted answer or a cancellation,
 * settles the request and lowers the pending count. Workers share the failure notes under a mutex.
 * The owner map has no lock, so loading, cancelling and destroying belong on the main thread.
 */
#include "platform/net/TileLoader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <vector>

#include "platform/Files.h"
#include "platform/MainLoop.h"
#include "platform/Paths.h"
#include "platform/SerialQueue.h"
#include "platform/net/HttpClient.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

// Keeps 1 << z and every tile index inside a 32-bit int: at zoom 30 the largest index is
// 1073741823.
constexpr int kMaxTileZoom = 30;
constexpr double kTrimmedShare = 0.8;  // of the cache limit, after a trim
constexpr const char* kUserAgent = "fennowlark/1.0 (bicycle ride recorder)";

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// PNG, JPEG, GIF or WebP by their first bytes.
bool looksLikeImage(const std::string& body) {
    // The size test comes first because compare throws when its start lies past the end. A 10-byte
    // body fails the WEBP test, which needs 8 + 4 = 12 bytes.
    auto has = [&](std::size_t at, const char* magic, std::size_t n) { return body.size() >= at + n && body.compare(at, n, magic, n) == 0; };
    return has(0, "\x89PNG\r\n\x1a\n", 8) || has(0, "\xff\xd8\xff", 3) || has(0, "GIF8", 4) ||
           (has(0, "RIFF", 4) && has(8, "WEBP", 4));
}

// Folder names from identifiers: nothing that could leave the cache folder.
std::string folderName(const std::string& identifier) {
    std::string out;
    // Dots and slashes become underscores too, so "../a" turns into "___a" and stays one folder
    // name. The cast matters because isalnum is undefined for negative char values.
    for (char c : identifier) out += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') ? c : '_';
    return out.empty() ? std::string("_") : out;
}

// Seconds since the file was written, or negative when there is no file.
double ageOf(const std::string& path, double now) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    const double written = static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9;
    // A file time ahead of the clock counts as age 0, so that a negative result means only that
    // there is no regular file.
    return std::max(0.0, now - written);
}

// A cache file is only a cache: written beside its place and renamed, without syncing. What a
// full or read-only disk leaves of it is removed.
bool writeTileFile(const std::string& path, const std::string& data) {
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    // The rename puts a finished file in place in one step, so a reader of the real path never
    // meets a half-written tile. The temporary name lies in the same folder because a rename
    // cannot cross file systems.
    const std::string temp = path + ".part";
    bool written = false;
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(data.data(), static_cast<std::streamsize>(data.size()));
        out.close();  // the last block reaches the disk here, or fails
        written = !out.fail();
    }
    if (written) fs::rename(temp, path, ec);
    if (!written || ec) {
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

// Tile x 4, y 2 at zoom 3 of the source "topo" lies at topo/3/4/2.tile below the cache folder.
std::string tileCachePath(const std::string& folder, const TileSource& source, const TileKey& key) {
    return (fs::path(folder) / folderName(source.identifier) / std::to_string(key.z) / std::to_string(key.x) /
            (std::to_string(key.y) + ".tile"))
        .string();
}

}  // namespace

bool TileKey::isValid() const {
    if (z < 0 || z > kMaxTileZoom) return false;
    // Each zoom level has 2^z tiles a side: at zoom 3, x and y run from 0 to 7, and 8 is refused.
    const std::int64_t n = std::int64_t{1} << z;
    return x >= 0 && y >= 0 && x < n && y < n;
}

bool TileSource::isValid() const {
    if (identifier.empty()) return false;
    // With a store the address template is never used, so it may be empty or malformed.
    if (store) return true;
    return (startsWith(urlTemplate, "http://") || startsWith(urlTemplate, "https://")) &&
           urlTemplate.find("{z}") != std::string::npos && urlTemplate.find("{x}") != std::string::npos &&
           urlTemplate.find("{y}") != std::string::npos;
}

std::string TileSource::urlFor(const TileKey& key) const {
    std::string url = urlTemplate;
    for (const auto& [name, value] : {std::pair<const char*, int>{"{z}", key.z}, {"{x}", key.x}, {"{y}", key.y}}) {
        // Replaces every occurrence, not just the first. The search resumes at the digits just
        // written; they contain no brace, so it cannot match its own output and loop forever.
        for (std::size_t at = url.find(name); at != std::string::npos; at = url.find(name, at))
            url.replace(at, 3, std::to_string(value));
    }
    return url;
}

struct TileLoader::Impl : std::enable_shared_from_this<Impl> {
    // One load, shared by the queue, the owner map and the answer on its way to the main loop. It
    // refers to the loader weakly, so a waiting request does not keep the loader alive.
    struct Request : Operation {
        std::weak_ptr<Impl> loader;
        TileSource source;
        TileKey key;
        Prepare prepare;
        Completion completion;  // touched on the main thread only
        const void* owner = nullptr;
        std::shared_ptr<HttpCancellation> http = std::make_shared<HttpCancellation>();
        // Lets main() obtain a shared pointer to its own request for the posted answer. A strong
        // pointer here would be a cycle, and the request would never be freed.
        std::weak_ptr<Request> self;
        std::atomic<bool> settled{false};

        void main() override;
        // The first of answering and cancelling counts the request as done.
        bool settle() { return !settled.exchange(true); }
    };

    explicit Impl(Options o) : options(std::move(o)), queue(std::max(1, options.maxConcurrent)) {}

    // The cache folder; the shared loader's follows the data folder of the moment.
    std::string folder() const { return options.cacheFolder.empty() ? files::join(Paths::caches(), "MapTiles") : options.cacheFolder; }
    TileLoadResult fetch(Request& request);
    TileLoadResult readStore(Request& request);
    TileLoadResult prepared(Request& request, const std::string& path);
    TileLoadResult fromMemory(Request& request, const std::string& bytes);
    void trimCacheOnce();
    void forget(Request* request);

    Options options;
    OperationQueue queue;
    std::atomic<int> nextPriority{0};
    // Raised once by each load and lowered by whoever wins settle(), so an answer and a
    // cancellation of the same request cannot both count it down.
    std::atomic<std::size_t> pending{0};
    std::once_flag trimmed;
    // Guards the failure notes, which workers and forgetFailures() both touch.
    mutable std::mutex mutex;
    std::map<std::string, std::pair<TileLoadStatus, double>> failures;  // url -> (status, until)
    std::multimap<const void*, std::shared_ptr<Request>> byOwner;       // main thread
};

// Turns a cache file into a result. An empty value from the caller's prepare function means the
// file is unusable; without such a function the value is the path itself.
TileLoadResult TileLoader::Impl::prepared(Request& request, const std::string& path) {
    TileLoadResult r;
    r.path = path;
    r.prepared = request.prepare ? request.prepare(TileData{path, {}}) : std::any(path);
    if (r.prepared.has_value()) {
        r.status = TileLoadStatus::Loaded;
    } else {
        std::error_code ec;
        fs::remove(path, ec);  // torn or damaged: fetched again next time
        r.status = TileLoadStatus::Failed;
        r.error = "the cached tile could not be read";
        r.path.clear();
    }
    return r;
}

// The counterpart of prepared() for bytes that have no file. The result's path stays empty, and
// without a prepare function the value is the bytes, not a path.
TileLoadResult TileLoader::Impl::fromMemory(Request& request, const std::string& bytes) {
    TileLoadResult r;
    r.prepared = request.prepare ? request.prepare(TileData{{}, bytes}) : std::any(bytes);
    if (r.prepared.has_value()) {
        r.status = TileLoadStatus::Loaded;
    } else {
        r.status = TileLoadStatus::Failed;
        r.error = "the tile could not be read";
    }
    return r;
}

TileLoadResult TileLoader::Impl::readStore(Request& request) {
    TileLoadResult r;
    TileData tile;
    // The store may put its own message into the error; the general texts below only fill in when
    // it left none.
    switch (request.source.store->read(request.key, tile.bytes, r.error)) {
    case TileStore::Status::Missing:
        r.status = TileLoadStatus::Missing;
        if (r.error.empty()) r.error = "no such tile";
        return r;
    case TileStore::Status::Failed:
        r.status = TileLoadStatus::Failed;
        if (r.error.empty()) r.error = "the tile store cannot be read";
        return r;
    case TileStore::Status::Found: break;
    }
    r = fromMemory(request, tile.bytes);
    if (r.status != TileLoadStatus::Loaded) r.error = "the stored tile could not be read";
    return r;
}

TileLoadResult TileLoader::Impl::fetch(Request& request) {
    if (request.source.store) return readStore(request);
    // Runs before the first cache lookup of this loader, and other workers arriving meanwhile wait
    // for it, so no tile is read or written during the trim. Sources with a store never get here.
    std::call_once(trimmed, [this] { trimCacheOnce(); });
    const std::string path = tileCachePath(folder(), request.source, request.key);
    const double now = MainLoop::main().now();
    const double age = ageOf(path, now);
    if (age >= 0 && age < options.maxAgeSeconds) {
        TileLoadResult r = prepared(request, path);
        // When preparing fails, prepared() has already deleted the file, so the code goes on to
        // the server as if nothing had been cached.
        if (r.status == TileLoadStatus::Loaded) return r;
    }
    // Without a fresh copy: a stale one is still better than none when the server fails.
    auto fallBack = [&](TileLoadStatus status, std::string error) {
        // Looks at the disk again instead of reusing the age from above, since a damaged file may
        // have been removed since. Any age will do here, and a usable stale tile is reported as
        // Loaded, hiding the failure.
        if (ageOf(path, now) >= 0) {
            TileLoadResult r = prepared(request, path);
            if (r.status == TileLoadStatus::Loaded) return r;
        }
        TileLoadResult r;
        r.status = status;
        r.error = std::move(error);
        return r;
    };

    const std::string url = request.source.urlFor(request.key);
    {
        std::lock_guard lock(mutex);
        auto it = failures.find(url);
        // Until the noted time has passed the server is not asked again. An expired note stays in
        // the map and is simply ignored until a new failure overwrites it.
        if (it != failures.end() && it->second.second > now)
            return fallBack(it->second.first, it->second.first == TileLoadStatus::Missing ? "no such tile" : "failed lately");
    }

    HttpRequest http;
    http.url = url;
    http.setHeader("User-Agent", kUserAgent);
    http.setHeader("Accept", "image/png,image/jpeg,image/*");
    http.connectTimeout = options.connectTimeoutSeconds;
    http.totalTimeout = options.totalTimeoutSeconds;
    http.stallTimeout = std::min(http.stallTimeout, options.totalTimeoutSeconds);
    http.maxResponseBytes = options.maxTileBytes;
    const HttpResponse response = HttpClient::perform(http, request.http);
    // Leaves before the failure is noted: a cancellation says nothing about the server, and a note
    // would hold back the next load of this tile.
    if (response.error == HttpError::Cancelled || request.isCancelled()) return fallBack(TileLoadStatus::Failed, "cancelled");

    TileLoadStatus status = TileLoadStatus::Failed;
    std::string error;
    if (!response.ok()) {
        error = std::string(httpErrorName(response.error)) + ": " + response.errorMessage;
    } else if (response.status == 404) {
        status = TileLoadStatus::Missing;
        error = "no such tile";
    } else if (response.status != 200) {
        error = "HTTP " + std::to_string(response.status);
    } else if (!looksLikeImage(response.body)) {
        // A server or a network's login page can answer 200 with HTML; without this check that
        // page would be cached as a tile.
        error = "the answer is not an image";
    } else if (writeTileFile(path, response.body)) {
        return prepared(request, path);
    } else {
        // A cache that cannot be written (a full or read-only disk) keeps no tile: the one the
        // server sent is still the caller's, from memory, and asked for again when next wanted.
        return fromMemory(request, response.body);
    }
    {
        std::lock_guard lock(mutex);
        const double wait = status == TileLoadStatus::Missing ? options.missingRetrySeconds : options.failedRetrySeconds;
        // The wait counts from the start of the fetch, not from the failure. With a start at 1000,
        // a wait of 60 and a transfer of 10 seconds, the note ends at 1060, 50 seconds after the
        // failure.
        failures[url] = {status, now + wait};
    }
    return fallBack(status, error);
}

void TileLoader::Impl::trimCacheOnce() {
    struct Entry {
        fs::file_time_type written;
        std::uintmax_t size;
        fs::path path;
    };
    std::vector<Entry> entries;
    std::uintmax_t total = 0;
    std::error_code ec;
    // A cache folder that does not exist yet sets the error code at once, so the loop is skipped
    // and the total stays 0.
    for (fs::recursive_directory_iterator it(folder(), ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const auto size = it->file_size(ec);
        const auto written = it->last_write_time(ec);
        if (ec) continue;
        total += size;
        entries.push_back({written, size, it->path()});
    }
    if (total <= static_cast<std::uintmax_t>(options.cacheLimitBytes)) return;
    // Oldest first by time of writing, not of last use: reading a tile does not protect it.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.written < b.written; });
    // Going below the limit leaves room for new tiles. A limit of 100 MB is trimmed to 80 MB,
    // while a cache of 99 MB is left alone.
    const auto target = static_cast<std::uintmax_t>(options.cacheLimitBytes * kTrimmedShare);
    for (const auto& e : entries) {
        if (total <= target) break;
        if (fs::remove(e.path, ec)) total -= e.size;
    }
}

void TileLoader::Impl::forget(Request* request) {
    // Several requests can share an owner, so the entries under that key are walked to find this
    // very one. Finding none is harmless.
    for (auto it = byOwner.lower_bound(request->owner); it != byOwner.end() && it->first == request->owner; ++it) {
        if (it->second.get() == request) {
            byOwner.erase(it);
            return;
        }
    }
}

void TileLoader::Impl::Request::main() {
    auto impl = loader.lock();
    auto request = self.lock();
    // No answer is posted for a request cancelled before it started; cancelAll() has already
    // settled and uncounted it.
    if (!impl || !request || isCancelled()) return;
    TileLoadResult result = impl->fetch(*this);
    MainLoop::main().post([weak = loader, request, result = std::move(result)] {
        auto impl = weak.lock();
        if (!impl || !request->settle()) return;  // cancelled meanwhile
        // Unlisted and uncounted before the completion runs, so that the completion may itself
        // call load(), cancelAll() or pendingCount() and find this request gone.
        impl->forget(request.get());
        --impl->pending;
        if (request->completion) request->completion(result);
    });
}

TileLoader& TileLoader::shared() {
    static TileLoader* loader = new TileLoader(Options{});  // never released
    return *loader;
}

TileLoader::TileLoader(Options options) : impl_(std::make_shared<Impl>(std::move(options))) {}

TileLoader::~TileLoader() {
    // Cancels the transfers first, so that the wait below lasts only until the running ones
    // notice.
    for (auto& [owner, request] : impl_->byOwner) {
        request->cancel();
        request->http->cancel();
    }
    impl_->queue.cancelAll();
    // A running worker holds a shared pointer to the implementation. Without the wait it could be
    // the last holder and would destroy the queue from one of the queue's own threads.
    impl_->queue.waitUntilAllFinished();
    impl_->byOwner.clear();
}

void TileLoader::load(const TileSource& source, const TileKey& key, Prepare prepare, Completion completion, const void* owner) {
    auto request = std::make_shared<Impl::Request>();
    request->self = request;
    request->loader = impl_;
    request->source = source;
    request->key = key;
    request->prepare = std::move(prepare);
    request->completion = std::move(completion);
    request->owner = owner;
    request->priority = impl_->nextPriority++;  // the newest first
    ++impl_->pending;
    if (!source.isValid() || !key.isValid()) {
        // Answered on the loop like every other, never from inside load().
        request->cancel();
        // Listed although it is never queued, so that cancelAll() can still withdraw the answer
        // before the loop delivers it.
        impl_->byOwner.emplace(owner, request);
        MainLoop::main().post([weak = std::weak_ptr<Impl>(impl_), request] {
            auto impl = weak.lock();
            if (!impl || !request->settle()) return;
            impl->forget(request.get());
            --impl->pending;
            TileLoadResult r;
            r.error = "no such tile source or tile";
            if (request->completion) request->completion(r);
        });
        return;
    }
    impl_->byOwner.emplace(owner, request);
    impl_->queue.add(request);
}

// Once this returns, no completion of that owner's earlier loads runs, even if its answer is
// already posted: settle() turns it away. A null owner is a key like any other and matches only
// loads made with null.
void TileLoader::cancelAll(const void* owner) {
    auto range = impl_->byOwner.equal_range(owner);
    for (auto it = range.first; it != range.second; ++it) {
        it->second->cancel();
        it->second->http->cancel();
        if (it->second->settle()) --impl_->pending;
    }
    impl_->byOwner.erase(range.first, range.second);
}

// Only works out the path; the file need not exist, and for a source with a store none is written
// there.
std::string TileLoader::cachePathFor(const TileSource& source, const TileKey& key) const {
    return tileCachePath(impl_->folder(), source, key);
}

std::size_t TileLoader::pendingCount() const { return impl_->pending.load(); }

// The next load of a tile that failed asks the server at once instead of sitting out the retry
// wait.
void TileLoader::forgetFailures() {
    std::lock_guard lock(impl_->mutex);
    impl_->failures.clear();
}

const TileLoader::Options& TileLoader::options() const { return impl_->options; }

}  // namespace platform
