#include "ui/OffscreenImage.h"

#include <memory>
#include <mutex>

namespace ui {

namespace {

std::mutex& painterMutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<const OffscreenImage::Painter>& installedPainter() {
    static std::shared_ptr<const OffscreenImage::Painter> p;
    return p;
}

std::shared_ptr<const OffscreenImage::Painter> currentPainter() {
    std::lock_guard lock(painterMutex());
    return installedPainter();
}

}  // namespace

void OffscreenImage::install(Painter painter) {
    std::lock_guard lock(painterMutex());
    installedPainter() = painter ? std::make_shared<const Painter>(std::move(painter)) : nullptr;
}

bool OffscreenImage::available() { return currentPainter() != nullptr; }

Image OffscreenImage::draw(Size size, float scale, const Drawing& drawing) {
    const auto painter = currentPainter();
    if (!painter || !drawing) return {};
    return (*painter)(size, scale, drawing);
}

}  // namespace ui
