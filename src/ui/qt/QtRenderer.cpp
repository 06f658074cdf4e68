#include "ui/qt/QtRenderer.h"

#include <QPainter>
#include <libdeflate.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "ui/View.h"
#include "ui/qt/QtApplication.h"
#include "ui/qt/QtFonts.h"
#include "ui/qt/QtGraphicsContext.h"

namespace ui::qt {

void renderInto(View& view, QImage& canvas, float scale, QColor background) {
    ensureApplication();
    if (!(scale > 0)) scale = 1;
    view.layoutIfNeeded();
    Rect b = view.bounds();
    const QSize size(std::max(1, int(std::lround(b.width() * scale))), std::max(1, int(std::lround(b.height() * scale))));
    if (canvas.size() != size || canvas.format() != QImage::Format_ARGB32_Premultiplied) {
        canvas = QImage(size, QImage::Format_ARGB32_Premultiplied);
        setPointResolution(canvas);
    }
    canvas.fill(background);
    QPainter painter(&canvas);
    QtGraphicsContext ctx(&painter, scale);
    ctx.translate(-b.x(), -b.y());
    view.render(ctx);
    painter.end();
}

QImage renderToImage(View& view, float scale, QColor background) {
    QImage image;
    renderInto(view, image, scale, background);
    return image;
}

namespace {

// Rows converted a band at a time: Qt's converters are quick, and a band is all the memory
// a picture's conversion takes besides the rows for the compressor.
constexpr int kBandRows = 32;

void putBigEndian(std::string& out, std::uint32_t v) {
    const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    out.append(bytes, 4);
}

// One PNG chunk: length, type, data, and the CRC of type and data.
void appendChunk(std::string& out, const char* type, const void* data, std::size_t size) {
    putBigEndian(out, std::uint32_t(size));
    const std::size_t typeAt = out.size();
    out.append(type, 4);
    out.append(static_cast<const char*>(data), size);
    putBigEndian(out, libdeflate_crc32(0, out.data() + typeAt, size + 4));
}

// An opaque 32-bit picture that nobody else holds becomes its own PNG rows (RGB, each after its
// filter byte), where it lies: no second buffer. A row's bytes take less room than its pixels
// did and land no further on than the pixel being read, so one pass from the top is safe.
// False (the image untouched) when it is not such a picture.
bool rowsInPlace(QImage& image) {
    const QImage::Format f = image.format();
    if (Q_BYTE_ORDER != Q_LITTLE_ENDIAN || !image.isDetached() ||
        (f != QImage::Format_RGB32 && f != QImage::Format_ARGB32 && f != QImage::Format_ARGB32_Premultiplied))
        return false;
    const std::size_t w = std::size_t(image.width()), h = std::size_t(image.height());
    if (std::size_t(image.bytesPerLine()) != w * 4) return false;
    const unsigned char* pixels = image.constBits();
    if (f != QImage::Format_RGB32)  // opaque only: then premultiplied or not, the colours are the same
        for (std::size_t i = 3; i < w * h * 4; i += 4)
            if (pixels[i] != 0xff) return false;
    unsigned char* bytes = image.bits();  // held only here: no copy
    for (std::size_t y = 0; y < h; ++y) {
        const unsigned char* from = bytes + y * w * 4;  // B, G, R, A in memory
        unsigned char* to = bytes + y * (w * 3 + 1);
        for (std::size_t x = 0; x < w; ++x) {
            const unsigned char b = from[4 * x], g = from[4 * x + 1], r = from[4 * x + 2];
            to[1 + 3 * x] = r;
            to[2 + 3 * x] = g;
            to[3 + 3 * x] = b;
        }
        to[0] = 0;  // after the row: on the first row this byte was its first pixel's blue
    }
    return true;
}

// The PNG of `image` in RGB (or RGBA with `alpha`), rows unfiltered, deflated at libdeflate's
// quickest level: on flat screen pictures a file half the size of zlib's quickest, in fewer
// instructions. Empty when the compressor cannot be had. The image is let go of once its rows
// are taken (freed here when this was its last holder).
std::string encodePng(QImage image, bool alpha) {
    const QImage::Format format = alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888;
    const std::size_t w = std::size_t(image.width()), h = std::size_t(image.height());
    const std::size_t rowBytes = w * (alpha ? 4 : 3);
    // Each row after its filter byte (0: none).
    const std::size_t rawBytes = (rowBytes + 1) * h;
    std::unique_ptr<unsigned char[]> rows;
    const unsigned char* raw = nullptr;
    if (!alpha && rowsInPlace(image)) {
        raw = image.constBits();  // the image is the rows now
    } else {
        rows.reset(new unsigned char[rawBytes]);  // every byte written below
        QImage band;
        for (std::size_t y = 0; y < h; y += kBandRows) {
            const int n = int(std::min<std::size_t>(kBandRows, h - y));
            const QImage* from = &image;
            int first = int(y);
            if (image.format() != format) {
                band = QImage(image.constScanLine(int(y)), int(w), n, image.bytesPerLine(), image.format())
                           .convertToFormat(format);
                from = &band;
                first = 0;
            }
            for (int i = 0; i < n; ++i) {
                unsigned char* row = rows.get() + (y + std::size_t(i)) * (rowBytes + 1);
                row[0] = 0;
                std::memcpy(row + 1, from->constScanLine(first + i), rowBytes);
            }
        }
        image = QImage();
        raw = rows.get();
    }
    struct Free {
        void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
    };
    std::unique_ptr<libdeflate_compressor, Free> compressor(libdeflate_alloc_compressor(1));
    if (!compressor) return {};
    // Room for the worst case, left unwritten: only the pages the compressor fills are touched.
    const std::size_t bound = libdeflate_zlib_compress_bound(compressor.get(), rawBytes);
    std::unique_ptr<unsigned char[]> deflated(new unsigned char[bound]);
    const std::size_t size = libdeflate_zlib_compress(compressor.get(), raw, rawBytes, deflated.get(), bound);
    if (size == 0) return {};
    std::string png("\x89PNG\r\n\x1a\n", 8);
    unsigned char header[13] = {};
    const std::uint32_t dims[2] = {std::uint32_t(w), std::uint32_t(h)};
    for (int d = 0; d < 2; ++d)
        for (int b = 0; b < 4; ++b) header[d * 4 + b] = static_cast<unsigned char>(dims[d] >> (24 - 8 * b));
    header[8] = 8;                // bits per channel
    header[9] = alpha ? 6 : 2;    // RGBA or RGB; compression, filter method and interlace: 0
    appendChunk(png, "IHDR", header, sizeof header);
    appendChunk(png, "IDAT", deflated.get(), size);
    appendChunk(png, "IEND", nullptr, 0);
    return png;
}

bool writePng(QImage image, const std::string& path, bool alpha) {
    const std::string png = encodePng(std::move(image), alpha);
    if (png.empty()) return false;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
    const bool closed = std::fclose(file) == 0;
    return written && closed;
}

}  // namespace

bool savePng(const QImage& image, const std::string& path, bool opaque) { return savePng(QImage(image), path, opaque); }

bool savePng(QImage&& image, const std::string& path, bool opaque) {
    if (!writePng(std::move(image), path, !opaque)) {
        std::fprintf(stderr, "screenshot: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

bool renderToPng(View& view, const std::string& path, float scale, QColor background) {
    return savePng(renderToImage(view, scale, background), path, background.alpha() == 255);
}

}  // namespace ui::qt
