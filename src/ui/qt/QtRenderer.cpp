#include "ui/qt/QtRenderer.h"

#include <QPainter>
#include <png.h>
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

// The rows through libpng; false when it gave up (it jumps back here on an error).
// `bgrx`: 32-bit rows in the byte order of QImage's 32-bit formats here, the fourth byte dropped.
bool encodePng(png_structp png, png_infop info, FILE* file, const QImage& rows, bool alpha, bool bgrx) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(rows.width()), static_cast<png_uint_32>(rows.height()), 8,
                 alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    if (bgrx) {
        png_set_bgr(png);
        png_set_filler(png, 0, PNG_FILLER_AFTER);
    }
    for (int y = 0; y < rows.height(); ++y) png_write_row(png, rows.constScanLine(y));
    png_write_end(png, info);
    return true;
}

// libpng straight, without row filters and with the quickest deflate: a third of the time Qt's
// writer takes (it tries every filter on every row), for a file no larger on flat screens.
bool writePng(const QImage& image, const std::string& path, bool alpha) {
    // An opaque 32-bit image (what the renderer paints) goes as it is: its alpha is 255
    // everywhere, so premultiplied or not its colours are the same.
    const bool bgrx = !alpha && Q_BYTE_ORDER == Q_LITTLE_ENDIAN &&
                      (image.format() == QImage::Format_ARGB32_Premultiplied || image.format() == QImage::Format_RGB32);
    const QImage::Format format = alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888;
    const QImage rows = bgrx || image.format() == format ? image : image.convertToFormat(format);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    const bool written = png && info && encodePng(png, info, file, rows, alpha, bgrx);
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
