#pragma once
// Square map tiles numbered by zoom, column and row ("slippy map" tiles) from a tile server,
// through a disk cache, on an operation queue: the main thread only asks and hears the answer.
//
//   platform::TileLoader::shared().load(source, {12, 2200, 1420}, decode, [](const TileLoadResult& r) {
//       if (r.status == TileLoadStatus::Loaded) use(std::any_cast<Image>(r.prepared));
//   }, this);
//
// The newest request runs first (the tiles on screen now matter most). A tile comes from the
// cache while it is younger than the maximum age; an older one is fetched again and, when that
// fails, still used. Answers that are not images are refused and never cached. A tile the server
// does not have (404) is not asked for again for a while, nor is one whose fetch failed; both
// answer at once meanwhile. The cache is trimmed to its limit, oldest files first. A tile the
// cache cannot keep (a full or read-only disk) is answered all the same, from memory; the next
// request for it asks the server again.
//
// A source with a store (a tile database on this machine) is read from it on the same threads,
// without the disk cache or the memory of failures.
#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

struct TileKey {
    int z = 0;
    int x = 0;
    int y = 0;
    bool operator==(const TileKey&) const = default;
    auto operator<=>(const TileKey&) const = default;
    // Within the world at its zoom (0 to 30).
    bool isValid() const;
};

// Tiles kept on this machine rather than on a server. Read on the loader's threads, several
// at once.
class TileStore {
public:
    virtual ~TileStore() = default;
    enum class Status { Found, Missing, Failed };
    // The tile's bytes (Found); Missing when the store has no such tile; Failed with the
    // reason in error when it cannot be read.
    virtual Status read(const TileKey& key, std::string& bytes, std::string& error) = 0;
};

struct TileSource {
    std::string identifier;   // names its cache folder
    std::string urlTemplate;  // http(s) address with "{z}", "{x}" and "{y}"
    int minimumZoom = 0;
    int maximumZoom = 19;
    std::string attribution;  // the text a map shows with these tiles
    std::shared_ptr<TileStore> store;  // set: tiles come from it, not from a server
    bool operator==(const TileSource&) const = default;

    // An identifier and a store, or an http(s) template that names all three numbers.
    bool isValid() const;
    std::string urlFor(const TileKey& key) const;
};

// A tile on its way to the caller: the cached file of a server's tile, or its bytes (path
// empty) when it comes from a store or the cache could not keep it.
struct TileData {
    std::string path;
    std::string bytes;
};

enum class TileLoadStatus {
    Loaded,   // path and prepared are set
    Missing,  // the server has no such tile
    Failed,   // no answer, an error, or no image; error says which
};

struct TileLoadResult {
    TileLoadStatus status = TileLoadStatus::Failed;
    std::string path;   // the cached file (empty for a tile from memory)
    std::string error;
    std::any prepared;  // what the request's prepare step made of the file
};

class TileLoader {
public:
    struct Options {
        std::string cacheFolder;                       // empty: "MapTiles" in the caches folder
        int maxConcurrent = 2;                         // fetches at once (tile servers ask for few)
        double maxAgeSeconds = 7 * 24 * 3600.0;        // a cached tile is fetched again after this
        std::int64_t cacheLimitBytes = 200LL << 20;    // trimmed to 80 % of this when over it
        double missingRetrySeconds = 600;              // a 404 is not asked again for this long
        double failedRetrySeconds = 30;                // nor a failed fetch
        double connectTimeoutSeconds = 10;
        double totalTimeoutSeconds = 30;
        std::size_t maxTileBytes = 4u << 20;
    };
    // Runs on a loading thread with the tile; answers what the caller needs of it (a decoded
    // image) or nothing when the tile is no good (a cached file is then removed from the cache).
    using Prepare = std::function<std::any(const TileData& tile)>;
    // Runs on the main loop.
    using Completion = std::function<void(const TileLoadResult&)>;

    // The program's loader, caching in "MapTiles" of the caches folder (of the data folder at
    // the time of each request).
    static TileLoader& shared();

    explicit TileLoader(Options options);
    ~TileLoader();  // cancels what is queued or running and waits for the running ones
    TileLoader(const TileLoader&) = delete;
    TileLoader& operator=(const TileLoader&) = delete;

    // Main thread. `owner` tags the request for cancelAll(owner).
    void load(const TileSource& source, const TileKey& key, Prepare prepare, Completion completion,
              const void* owner = nullptr);
    // Requests of that owner not yet answered are dropped; their completions never run.
    void cancelAll(const void* owner);

    std::string cachePathFor(const TileSource& source, const TileKey& key) const;
    // Requests queued or running.
    std::size_t pendingCount() const;
    // Tests: forgets which tiles were missing or failed.
    void forgetFailures();
    const Options& options() const;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace platform
