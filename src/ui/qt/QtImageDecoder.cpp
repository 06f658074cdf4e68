#include "ui/qt/QtImageDecoder.h"

#include <QImageReader>
#include <map>
#include <mutex>

namespace ui::qt {

namespace {

// Pictures larger than this are refused rather than decoded into gigabytes.
constexpr qint64 kMaxPixels = 64LL * 1024 * 1024;

QImage readImage(const std::string& path) {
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
