#include "ui/qt/QtApplication.h"

#include <QGuiApplication>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <memory>

#include "ui/ImageEncoder.h"
#include "ui/ImageLibrary.h"
#include "ui/OffscreenImage.h"
#include "ui/TextMeasurer.h"
#include "ui/View.h"
#include "ui/qt/QtFonts.h"
#include "ui/qt/QtGraphicsContext.h"
#include "ui/qt/QtImageDecoder.h"
#include "ui/qt/QtImageEncoder.h"
#include "ui/qt/QtRenderer.h"
#include "ui/qt/QtTextMeasurer.h"

namespace ui::qt {

void installServices() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    TextMeasurer::install(std::make_shared<QtTextMeasurer>());
    ImageLibrary::shared().setDecoder(std::make_shared<QtImageDecoder>());
    ImageEncoder::install(std::make_shared<QtImageEncoder>());
    // A view's picture (View::renderToImage): its tree painted on a transparent image.
    View::setImageRenderer([](View& view, float scale) {
        QImage pixels = renderToImage(view, scale, Qt::transparent);
        Size size = view.bounds().size;
        return Image("", size, scale, std::make_shared<QtImageData>(std::move(pixels)));
    });
    // Pictures drawn on other threads (map overlays): a QImage of their own each, painted there.
    OffscreenImage::install([](Size size, float scale, const OffscreenImage::Drawing& drawing) {
        const int w = std::max(1, int(std::lround(size.width * scale)));
        const int h = std::max(1, int(std::lround(size.height * scale)));
        QImage pixels(w, h, QImage::Format_ARGB32_Premultiplied);
        setPointResolution(pixels);
        pixels.fill(Qt::transparent);
        {
            QPainter painter(&pixels);
            QtGraphicsContext ctx(&painter, scale);
            drawing(ctx);
        }
        return Image("", size, scale, std::make_shared<QtImageData>(std::move(pixels)));
    });
}

namespace {
int argc = 1;
char name[] = "fennowlark";
char* argv[] = {name, nullptr};
ApplicationMaker applicationMaker = nullptr;
}  // namespace

void setApplicationMaker(ApplicationMaker make) { applicationMaker = make; }

void ensureApplication() {
    if (!QCoreApplication::instance()) {
        if (applicationMaker)
            applicationMaker(argc, argv);  // lives for the process
        else
            new QGuiApplication(argc, argv);
    }
    installServices();
}

void ensureGuiApplication() {
    if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);  // lives for the process
    installServices();
}

}  // namespace ui::qt

// Under LeakSanitizer: fontconfig keeps its font cache (patterns, language sets) for the whole
// process and never frees it, and libdbus its bus connection of the window's accessibility;
// those are not leaks of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\n"; }
