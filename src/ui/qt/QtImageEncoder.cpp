#include "ui/qt/QtImageEncoder.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <cmath>

namespace ui::qt {

namespace {
// A photo larger than this is refused rather than decoded into gigabytes.
constexpr qint64 kMaxPhotoPixels = 64LL * 1024 * 1024;

QByteArray pictureKind(const std::string& bytes) {
    if (bytes.rfind("\xFF\xD8\xFF", 0) == 0) return "jpeg";
    if (bytes.rfind("\x89PNG\r\n\x1A\n", 0) == 0) return "png";
    return {};
}
}  // namespace

std::optional<EncodedJpeg> QtImageEncoder::jpegFromBytes(const std::string& bytes, const TargetSize& targetSize,
                                                         int quality, std::string* error) {
    auto fail = [error](std::string why) -> std::optional<EncodedJpeg> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    QByteArray data = QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size()));
    QBuffer source(&data);
    source.open(QIODevice::ReadOnly);
    // The kind its first bytes show is tried first, as a file's suffix would be; only other
    // pictures are offered to every image reader in turn.
    QImageReader reader(&source, pictureKind(bytes));
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (stored.isValid() && qint64(stored.width()) * stored.height() > kMaxPhotoPixels) return fail("the picture is too large");
    QImage image = reader.read();
    if (image.isNull()) return fail(reader.errorString().toStdString());
    const Size target = targetSize ? targetSize(image.width(), image.height())
                                   : Size{float(image.width()), float(image.height())};
    const int w = std::max(1, int(std::lround(target.width)));
    const int h = std::max(1, int(std::lround(target.height)));
    if (w != image.width() || h != image.height())
        image = image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // JPEG has no transparency: what was transparent becomes white, not black.
    if (image.hasAlphaChannel()) {
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter(&flat).drawImage(0, 0, image);
        image = flat;
    }
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(image)) return fail(writer.errorString().toStdString());
    return EncodedJpeg{std::string(encoded.constData(), std::size_t(encoded.size())), image.width(), image.height()};
}

}  // namespace ui::qt
