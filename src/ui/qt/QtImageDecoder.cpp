#include "ui/qt/QtImageDecoder.h"

#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>
#include <map>
#include <mutex>

namespace ui::qt {

namespace {

// Pictures larger than this are refused rather than decoded into gigabytes.
constexpr qint64 kMaxPixels = 64LL * 1024 * 1024;

// Our own drawings are rasterised at the phone's scale 2 (the window's and the pictures').
constexpr float kSvgScale = 2;

bool isSvg(const std::string& path) { return path.size() > 4 && path.compare(path.size() - 4, 4, ".svg") == 0; }

QImage readSvg(const std::string& path) {
    QSvgRenderer renderer(QString::fromStdString(path));
    if (!renderer.isValid()) return {};
    QSize size = renderer.defaultSize() * kSvgScale;
    if (size.isEmpty() || qint64(size.width()) * size.height() > kMaxPixels) return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    return image;
}

QImage readImage(const std::string& path) {
    if (isSvg(path)) return readSvg(path);
    QImageReader reader(QString::fromStdString(path));
    QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > kMaxPixels) return {};
    QImage image = reader.read();
    if (image.isNull()) return {};
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace

Image QtImageDecoder::decode(const std::string& path, const std::string& name, float scale) {
    QImage image = readImage(path);
    if (image.isNull()) return {};
    if (isSvg(path)) scale = kSvgScale;
    if (scale <= 0) scale = 1;
    Size size{image.width() / scale, image.height() / scale};
    return Image(name, size, scale, std::make_shared<QtImageData>(std::move(image)));
}

QImage pixelsOf(const Image& image) {
    if (auto* d = dynamic_cast<const QtImageData*>(image.data().get())) return d->image;
    if (image.name().empty()) return {};
    static std::mutex mutex;
    static std::map<std::string, QImage> decoded;
    std::lock_guard lock(mutex);
    auto it = decoded.find(image.name());
    if (it != decoded.end()) return it->second;
    std::string path = ImageLibrary::shared().pathFor(image.name());
    QImage pixels = path.empty() ? QImage() : readImage(path);
    decoded[image.name()] = pixels;
    return pixels;
}

}  // namespace ui::qt
