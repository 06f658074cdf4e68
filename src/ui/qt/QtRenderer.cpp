#include "ui/qt/QtRenderer.h"

#include <QPainter>
#include <cmath>
#include <cstdio>

#include "ui/View.h"
#include "ui/qt/QtApplication.h"
#include "ui/qt/QtFonts.h"
#include "ui/qt/QtGraphicsContext.h"

namespace ui::qt {

QImage renderToImage(View& view, float scale, QColor background) {
    ensureApplication();
    if (!(scale > 0)) scale = 1;
    view.layoutIfNeeded();
    Rect b = view.bounds();
    int w = std::max(1, int(std::lround(b.width() * scale)));
    int h = std::max(1, int(std::lround(b.height() * scale)));
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    setPointResolution(image);
    image.fill(background);
    QPainter painter(&image);
    QtGraphicsContext ctx(&painter, scale);
    ctx.translate(-b.x(), -b.y());
    view.render(ctx);
    painter.end();
    return image;
}

bool renderToPng(View& view, const std::string& path, float scale, QColor background) {
    QImage image = renderToImage(view, scale, background);
    if (!image.save(QString::fromStdString(path), "PNG")) {
        std::fprintf(stderr, "screenshot: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace ui::qt
