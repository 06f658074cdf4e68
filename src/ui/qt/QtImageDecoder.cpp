#include "ui/qt/QtImageDecoder.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <utility>

namespace ui::qt {

namespace {

// Pictures larger than this are refused rather than decoded into gigabytes.
constexpr qint64 kMaxPixels = 64LL * 1024 * 1024;

// Our own drawings are rasterised at the phone's scale 2 (the window's and the pictures').
constexpr float kSvgScale = 2;

bool isSvg(const std::string& path) { return path.size() > 4 && path.compare(path.size() - 4, 4, ".svg") == 0; }

bool tooLarge(QSize size) { return size.isValid() && qint64(size.width()) * size.height() > kMaxPixels; }

// Large pixel buffers (a screen picture's canvas, a background's drawing), one kept when its image
// is let go of for the next one of a size it holds: pages already in place, not fresh ones to
// fault in. One only, so that what is kept unused is never more than one picture's worth;
// emptied with releaseDecodedImages() and releaseLargeImages().
constexpr std::size_t kPooledMinBytes = 256 * 1024;    // smaller ones: malloc's own lists
constexpr std::size_t kPoolMaxBytes = 4 * 1024 * 1024;  // a phone screen's picture at 2x fits
// A small image not drawn for this many rounds of releases after pictures is dropped.
constexpr unsigned long kSmallKeptRounds = 4;
struct Block {
    unsigned char* data;
    std::size_t bytes;
};
struct Pool {
    std::mutex mutex;
    Block* unused = nullptr;
    bool open = false;  // a buffer given back is kept; from the first one taken until emptied
};
Pool& pool() {
    static auto* p = new Pool;
    return *p;
}
void freeBlock(Block* b) {
    std::free(b->data);
    delete b;
}
// QImage's clean-up of a pooled buffer (any thread).
void giveBack(void* info) {
    auto* b = static_cast<Block*>(info);
    Pool& p = pool();
    {
        std::lock_guard lock(p.mutex);
        if (p.open && !p.unused && b->bytes <= kPoolMaxBytes) {
            p.unused = b;
            return;
        }
    }
    freeBlock(b);
}
void emptyPool() {
    Block* b = nullptr;
    {
        std::lock_guard lock(pool().mutex);
        std::swap(b, pool().unused);
        pool().open = false;
    }
    if (b) freeBlock(b);
}
}  // namespace

QImage pooledImage(QSize size) {
    const std::size_t bytes = std::size_t(size.width()) * std::size_t(size.height()) * 4;
    if (bytes < kPooledMinBytes) return QImage(size, QImage::Format_ARGB32_Premultiplied);
    Block* block = nullptr;
    {
        std::lock_guard lock(pool().mutex);
        pool().open = true;
        // Not one more than twice as large: a small drawing on a background's buffer would hold
        // it while the next background needs a fresh one.
        Block*& unused = pool().unused;
        if (unused && unused->bytes >= bytes && unused->bytes <= 2 * bytes) std::swap(block, unused);
    }
    if (!block) {
        auto* data = static_cast<unsigned char*>(std::malloc(bytes));
        if (!data) return {};
        block = new Block{data, bytes};
    }
    return QImage(block->data, size.width(), size.height(), size.width() * 4, QImage::Format_ARGB32_Premultiplied,
                  giveBack, block);
}

namespace {

QImage readSvg(const std::string& path) {
    // Our drawings are a few hundred bytes: read whole, they skip the file device's buffering,
    // which cost more than the parse.
    QByteArray bytes;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        char chunk[4096];
        std::size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, qsizetype(n));
        std::fclose(file);
    }
    if (bytes.isEmpty()) return {};
    QSvgRenderer renderer(bytes);
    if (!renderer.isValid()) return {};
    QSize size = renderer.defaultSize() * kSvgScale;
    if (size.isEmpty() || tooLarge(size)) return {};
    QImage image = pooledImage(size);
    if (image.isNull()) return {};
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    return image;
}

QImage readImage(const std::string& path) {
    if (isSvg(path)) return readSvg(path);
    QImageReader reader(QString::fromStdString(path));
    if (tooLarge(reader.size())) return {};
    QImage image = reader.read();
    if (image.isNull()) return {};
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage readImageData(const std::string& bytes) {
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    QImageReader reader(&buffer);
    if (tooLarge(reader.size())) return {};
    QImage image = reader.read();
    if (image.isNull()) return {};
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Pixels read from files, and the lock every read and release takes (reads are rare: once per
// image until released).
std::mutex& decodedMutex() {
    static auto* m = new std::mutex;
    return *m;
}
std::set<const QtImageData*>& readLazily() {
    static auto* s = new std::set<const QtImageData*>;
    return *s;
}
// Images that came without pixels (a name only), read by name.
struct Decoded {
    QImage pixels;
    unsigned long drawnIn = 0;
};
std::map<std::string, Decoded>& decodedByName() {
    static auto* m = new std::map<std::string, Decoded>;
    return *m;
}
// Counts the releases: an image asked for in the current round was drawn since the last one.
unsigned long releaseRound = 0;

// The size in pixels a file will decode to, from its header only; invalid when unknown.
QSize headerPixelSize(const std::string& path) {
    if (isSvg(path)) {
        float w = 0, h = 0;
        if (!readSvgSize(path, &w, &h)) return {};
        return QSize(int(std::lround(w * kSvgScale)), int(std::lround(h * kSvgScale)));
    }
    return QImageReader(QString::fromStdString(path)).size();
}

}  // namespace

QtImageData::QtImageData(std::string path, QSize pixelSize) : path_(std::move(path)), pixelSize_(pixelSize) {
    std::lock_guard lock(decodedMutex());
    readLazily().insert(this);
}

QtImageData::~QtImageData() {
    if (path_.empty()) return;
    std::lock_guard lock(decodedMutex());
    readLazily().erase(this);
}

QSize QtImageData::pixelSize() const { return path_.empty() ? image_.size() : pixelSize_; }

QImage QtImageData::pixels() const {
    if (path_.empty()) return image_;
    std::lock_guard lock(decodedMutex());
    if (!read_) {
        image_ = readImage(path_);
        read_ = true;
    }
    drawnIn_ = releaseRound;
    return image_;
}

void releaseImages(ImageRelease which) {
    std::lock_guard lock(decodedMutex());
    const auto drops = [which](unsigned long drawnIn, qsizetype bytes) {
        const bool large = std::size_t(bytes) >= kPooledMinBytes;
        switch (which) {
        case ImageRelease::All: return true;
        case ImageRelease::Undrawn: return drawnIn != releaseRound;
        case ImageRelease::AfterPicture:
            return drawnIn != releaseRound && (large || releaseRound - drawnIn >= kSmallKeptRounds);
        case ImageRelease::Large: return large;
        }
        return true;
    };
    for (const QtImageData* d : readLazily()) {
        if (!d->read_ || !drops(d->drawnIn_, d->image_.sizeInBytes())) continue;
        d->image_ = QImage();
        d->read_ = false;
    }
    std::erase_if(decodedByName(), [&](const auto& entry) {
        return drops(entry.second.drawnIn, entry.second.pixels.sizeInBytes());
    });
    if (which != ImageRelease::Large) ++releaseRound;
    if (which == ImageRelease::All || which == ImageRelease::Large) emptyPool();
}

void releaseImages(bool all) { releaseImages(all ? ImageRelease::All : ImageRelease::Undrawn); }
void releaseDecodedImages() { releaseImages(ImageRelease::All); }
void releaseUndrawnImages() { releaseImages(ImageRelease::Undrawn); }
void releaseImagesAfterPicture() { releaseImages(ImageRelease::AfterPicture); }
void releaseLargeImages() { releaseImages(ImageRelease::Large); }
void releasePooledBuffer() { emptyPool(); }

Image QtImageDecoder::decodeData(const std::string& bytes, const std::string& name, float scale) {
    QImage image = readImageData(bytes);
    if (image.isNull()) return {};
    if (scale <= 0) scale = 1;
    Size size{image.width() / scale, image.height() / scale};
    return Image(name, size, scale, std::make_shared<QtImageData>(std::move(image)));
}

Image QtImageDecoder::decode(const std::string& path, const std::string& name, float scale) {
    QImage image = readImage(path);
    if (image.isNull()) return {};
    if (isSvg(path)) scale = kSvgScale;
    if (scale <= 0) scale = 1;
    Size size{image.width() / scale, image.height() / scale};
    return Image(name, size, scale, std::make_shared<QtImageData>(std::move(image)));
}

Image QtImageDecoder::load(const std::string& path, const std::string& name, float scale) {
    const QSize pixels = headerPixelSize(path);
    if (pixels.isEmpty()) return decode(path, name, scale);  // no size in its header: read it now
    if (tooLarge(pixels)) return {};
    if (isSvg(path)) scale = kSvgScale;
    if (scale <= 0) scale = 1;
    Size size{pixels.width() / scale, pixels.height() / scale};
    return Image(name, size, scale, std::make_shared<QtImageData>(path, pixels));
}

QImage pixelsOf(const Image& image) {
    if (auto* d = dynamic_cast<const QtImageData*>(image.data().get())) return d->pixels();
    if (image.name().empty()) return {};
    std::lock_guard lock(decodedMutex());
    auto& decoded = decodedByName();
    auto it = decoded.find(image.name());
    if (it == decoded.end()) {
        std::string path = ImageLibrary::shared().pathFor(image.name());
        it = decoded.emplace(image.name(), Decoded{path.empty() ? QImage() : readImage(path)}).first;
    }
    it->second.drawnIn = releaseRound;
    return it->second.pixels;
}

}  // namespace ui::qt
