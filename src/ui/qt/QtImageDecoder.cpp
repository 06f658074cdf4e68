#include "ui/qt/QtImageDecoder.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>
#include <map>
#include <mutex>
#include <set>

namespace ui::qt {

namespace {

// Pictures larger than this are refused rather than decoded into gigabytes.
constexpr qint64 kMaxPixels = 64LL * 1024 * 1024;

// Our own drawings are rasterised at the phone's scale 2 (the window's and the pictures').
constexpr float kSvgScale = 2;

bool isSvg(const std::string& path) { return path.size() > 4 && path.compare(path.size() - 4, 4, ".svg") == 0; }

bool tooLarge(QSize size) { return size.isValid() && qint64(size.width()) * size.height() > kMaxPixels; }

QImage readSvg(const std::string& path) {
    QSvgRenderer renderer(QString::fromStdString(path));
    if (!renderer.isValid()) return {};
    QSize size = renderer.defaultSize() * kSvgScale;
    if (size.isEmpty() || tooLarge(size)) return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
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

void releaseImages(bool all) {
    std::lock_guard lock(decodedMutex());
    for (const QtImageData* d : readLazily()) {
        if (!all && d->drawnIn_ == releaseRound) continue;
        d->image_ = QImage();
        d->read_ = false;
    }
    std::erase_if(decodedByName(), [all](const auto& entry) { return all || entry.second.drawnIn != releaseRound; });
    ++releaseRound;
}

void releaseDecodedImages() { releaseImages(true); }
void releaseUndrawnImages() { releaseImages(false); }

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
