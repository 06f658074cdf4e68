#include "ui/qt/QtRenderer.h"

#include <QPainter>
#include <png.h>
#include <algorithm>
#include <cmath>
#include <cstdio>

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
// a picture's conversion takes.
constexpr int kBandRows = 32;

// The rows through libpng, in `format` (RGB888 or RGBA8888); false when it gave up (it jumps back
// here on an error, so whatever needs destroying lives in the caller: `band`).
bool encodePng(png_structp png, png_infop info, FILE* file, const QImage& image, QImage::Format format, QImage& band) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width()), static_cast<png_uint_32>(image.height()), 8,
                 format == QImage::Format_RGBA8888 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    for (int y = 0; y < image.height(); y += kBandRows) {
        const int n = std::min(kBandRows, image.height() - y);
        if (image.format() == format) {
            for (int i = 0; i < n; ++i) png_write_row(png, image.constScanLine(y + i));
            continue;
        }
        band = QImage(image.constScanLine(y), image.width(), n, image.bytesPerLine(), image.format()).convertToFormat(format);
        for (int i = 0; i < n; ++i) png_write_row(png, band.constScanLine(i));
    }
    png_write_end(png, info);
    return true;
}

// libpng straight, without row filters and with the quickest deflate: a third of the time Qt's
// writer takes (it tries every filter on every row), for a file no larger on flat screens.
bool writePng(const QImage& image, const std::string& path, bool alpha) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    QImage band;
    const bool written = png && info &&
                         encodePng(png, info, file, image, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888, band);
    if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
    const bool closed = std::fclose(file) == 0;
    return written && closed;
}

}  // namespace

bool savePng(const QImage& image, const std::string& path, bool opaque) {
    if (!writePng(image, path, !opaque)) {
        std::fprintf(stderr, "screenshot: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

bool renderToPng(View& view, const std::string& path, float scale, QColor background) {
    return savePng(renderToImage(view, scale, background), path, background.alpha() == 255);
}

}  // namespace ui::qt
