#include "ui/qt/QtRenderer.h"

#include <QPainter>
#include <libdeflate.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "ui/View.h"
#include "ui/qt/QtApplication.h"
#include "ui/qt/QtFonts.h"
#include "ui/qt/QtGraphicsContext.h"

namespace ui::qt {

namespace {

// The view's own background, painted before anything else, covers every pixel of a canvas of
// `size` with an opaque colour: whatever the canvas held before cannot show.
bool backgroundCovers(const View& view, QSize size, float scale) {
    const std::optional<Color> bg = view.presentationBackgroundColor();
    if (!bg || bg->isPattern() || bg->a < 1 || view.isHidden() || view.presentationAlpha() < 1 ||
        view.cornerRadius() > 0 || view.presentationBounds() != view.bounds())
        return false;
    // Whole pixels only: an edge through a pixel would blend with what lay there.
    const Rect b = view.bounds();
    return b.width() * scale == float(size.width()) && b.height() * scale == float(size.height());
}

}  // namespace

QSize renderSize(const View& view, float scale) {
    if (!(scale > 0)) scale = 1;
    const Rect b = view.bounds();
    return {std::max(1, int(std::lround(b.width() * scale))), std::max(1, int(std::lround(b.height() * scale)))};
}

void renderInto(View& view, QImage& canvas, float scale, QColor background) {
    ensureApplication();
    if (!(scale > 0)) scale = 1;
    view.layoutIfNeeded();
    Rect b = view.bounds();
    const QSize size = renderSize(view, scale);
    if (canvas.size() != size || canvas.format() != QImage::Format_ARGB32_Premultiplied)
        canvas = QImage(size, QImage::Format_ARGB32_Premultiplied);
    setPointResolution(canvas);  // text in points, whoever made the canvas
    if (!backgroundCovers(view, size, scale)) canvas.fill(background);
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

struct FreeCompressor {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// What writing a PNG needs besides the rows, kept by each writing thread from one picture to the
// next: the compressor's tables and (for rows with no room behind them) the output room are
// then pages already in place.
struct Scratch {
    std::unique_ptr<libdeflate_compressor, FreeCompressor> compressor;
    std::unique_ptr<unsigned char[]> out;  // room for the worst case, only what is filled touched
    std::size_t capacity = 0;
};
Scratch& scratch() {
    thread_local Scratch s;
    return s;
}

void putBigEndian(unsigned char* to, std::uint32_t v) {
    to[0] = static_cast<unsigned char>(v >> 24);
    to[1] = static_cast<unsigned char>(v >> 16);
    to[2] = static_cast<unsigned char>(v >> 8);
    to[3] = static_cast<unsigned char>(v);
}

// One PNG chunk: length, type, data, and the CRC of type and data.
bool writeChunk(FILE* file, const char* type, const void* data, std::size_t size) {
    unsigned char head[8];
    putBigEndian(head, std::uint32_t(size));
    std::memcpy(head + 4, type, 4);
    unsigned char crc[4];
    std::uint32_t sum = libdeflate_crc32(0, type, 4);
    if (size > 0) sum = libdeflate_crc32(sum, data, size);  // a null buffer would restart the sum
    putBigEndian(crc, sum);
    return std::fwrite(head, 1, 8, file) == 8 && (size == 0 || std::fwrite(data, 1, size, file) == size) &&
           std::fwrite(crc, 1, 4, file) == 4;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Four pixels at a time (B, G, R, A in memory) to their R, G, B bytes, by one byte shuffle; the
// pixels done (a multiple of four). In place as rowsInPlace below: `to` lies at most a byte
// after `from`, each group is read whole before its 12 bytes are written, and those end before
// the next group's pixels begin.
__attribute__((target("ssse3"))) std::size_t rgbFromBgra4(const unsigned char* from, unsigned char* to,
                                                          std::size_t pixels) {
    const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    std::size_t x = 0;
    for (; x + 4 <= pixels; x += 4) {
        const __m128i rgb = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 4 * x)), order);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(to + 3 * x), rgb);
        const std::uint32_t last = std::uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(rgb, 8)));
        std::memcpy(to + 3 * x + 8, &last, 4);
    }
    return x;
}
#else
std::size_t rgbFromBgra4(const unsigned char*, unsigned char*, std::size_t) { return 0; }
#endif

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
    if (f != QImage::Format_RGB32) {  // opaque only: then premultiplied or not, the colours are the same
        // A row's alpha bytes folded together two pixels at a time.
        for (std::size_t y = 0; y < h; ++y) {
            const unsigned char* row = pixels + y * w * 4;
            std::uint64_t pairs = ~std::uint64_t(0);
            std::size_t x = 0;
            for (; x + 2 <= w; x += 2) {
                std::uint64_t two;
                std::memcpy(&two, row + 4 * x, 8);
                pairs &= two;
            }
            std::uint32_t all = std::uint32_t(pairs) & std::uint32_t(pairs >> 32);
            if (x < w) {
                std::uint32_t one;
                std::memcpy(&one, row + 4 * x, 4);
                all &= one;
            }
            if ((all >> 24) != 0xff) return false;
        }
    }
    unsigned char* bytes = image.bits();  // held only here: no copy
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    static const bool shuffles = __builtin_cpu_supports("ssse3");
#else
    constexpr bool shuffles = false;
#endif
    for (std::size_t y = 0; y < h; ++y) {
        const unsigned char* from = bytes + y * w * 4;  // B, G, R, A in memory
        unsigned char* to = bytes + y * (w * 3 + 1);
        const std::size_t quick = shuffles ? rgbFromBgra4(from, to + 1, w) : 0;
        for (std::size_t x = quick; x < w; ++x) {
            const unsigned char b = from[4 * x], g = from[4 * x + 1], r = from[4 * x + 2];
            to[1 + 3 * x] = r;
            to[2 + 3 * x] = g;
            to[3 + 3 * x] = b;
        }
        to[0] = 0;  // after the row: on the first row this byte was its first pixel's blue
    }
    return true;
}

// Writes the PNG of `image` in RGB (or RGBA with `alpha`), rows unfiltered, deflated at
// libdeflate's quickest level: on flat screen pictures a file half the size of zlib's quickest,
// in fewer instructions (the Sub and Up filters gave larger files for the same work). An opaque
// picture held only by `image` is used up on the way (its buffer becomes the rows, and their
// compressed bytes behind them when they fit); with `dropImage` the image is let go of as soon
// as its rows are taken (freed here when this was its last holder).
bool writePng(QImage& image, const std::string& path, bool alpha, bool dropImage) {
    const QImage::Format format = alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888;
    const std::size_t w = std::size_t(image.width()), h = std::size_t(image.height());
    const std::size_t rowBytes = w * (alpha ? 4 : 3);
    // Each row after its filter byte (0: none).
    const std::size_t rawBytes = (rowBytes + 1) * h;
    std::unique_ptr<unsigned char[]> rows;
    const unsigned char* raw = nullptr;
    unsigned char* room = nullptr;  // where the compressed rows go first, when there is some
    std::size_t roomBytes = 0;
    if (!alpha && rowsInPlace(image)) {
        raw = image.constBits();  // the image is the rows now
        // Behind the rows lies a quarter of the pixels' room, several times what a screen's
        // picture compresses to: the compressed rows go there, no buffer of their own.
        room = image.bits() + rawBytes;
        roomBytes = std::size_t(image.sizeInBytes()) - rawBytes;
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
        if (dropImage) image = QImage();
        raw = rows.get();
    }
    Scratch& s = scratch();
    if (!s.compressor) s.compressor.reset(libdeflate_alloc_compressor(1));
    if (!s.compressor) return false;
    const unsigned char* compressed = room;
    std::size_t size = room ? libdeflate_zlib_compress(s.compressor.get(), raw, rawBytes, room, roomBytes) : 0;
    if (size == 0) {  // no room behind the rows, or not enough: room for the worst case
        const std::size_t bound = libdeflate_zlib_compress_bound(s.compressor.get(), rawBytes);
        if (s.capacity < bound) {
            s.out.reset(new unsigned char[bound]);  // left unwritten: only the pages filled are touched
            s.capacity = bound;
        }
        size = libdeflate_zlib_compress(s.compressor.get(), raw, rawBytes, s.out.get(), s.capacity);
        compressed = s.out.get();
    }
    if (size == 0) return false;
    unsigned char header[13] = {};
    putBigEndian(header, std::uint32_t(w));
    putBigEndian(header + 4, std::uint32_t(h));
    header[8] = 8;                // bits per channel
    header[9] = alpha ? 6 : 2;    // RGBA or RGB; compression, filter method and interlace: 0
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite("\x89PNG\r\n\x1a\n", 1, 8, file) == 8 &&
                         writeChunk(file, "IHDR", header, sizeof header) &&
                         writeChunk(file, "IDAT", compressed, size) && writeChunk(file, "IEND", nullptr, 0);
    const bool closed = std::fclose(file) == 0;
    return written && closed;
}

bool reportWritten(bool written, const std::string& path) {
    if (!written) std::fprintf(stderr, "screenshot: cannot write %s\n", path.c_str());
    return written;
}

}  // namespace

bool savePng(const QImage& image, const std::string& path, bool opaque) { return savePng(QImage(image), path, opaque); }

bool savePng(QImage&& image, const std::string& path, bool opaque) {
    QImage own = std::move(image);
    return reportWritten(writePng(own, path, !opaque, true), path);
}

bool savePngReusing(QImage& image, const std::string& path, bool opaque) {
    return reportWritten(writePng(image, path, !opaque, false), path);
}

void releasePngScratch() { scratch() = Scratch(); }

bool renderToPng(View& view, const std::string& path, float scale, QColor background) {
    return savePng(renderToImage(view, scale, background), path, background.alpha() == 255);
}

}  // namespace ui::qt
