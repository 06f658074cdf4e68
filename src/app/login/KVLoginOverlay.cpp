/*
 * Picks the view that carries the spinner, the key window when there is one and the caller's
 * fallback otherwise, and shows, hides or looks up the overlay there, doing nothing when neither
 * exists.
 */
#include "app/login/KVLoginOverlay.h"

#include "ui/ActivityOverlayView.h"
#include "ui/Window.h"

namespace kvlogin {
namespace {
ui::View* host(ui::View* fallback) {
    if (ui::Window* key = ui::Window::keyWindow()) return key;
    return fallback;
}
}  // namespace

void showActivity(ui::ViewController& screen, const std::string& text) {
    if (auto* h = host(screen.view().get())) ui::ActivityOverlayView::showActivityFor(screen, *h, text);
}

void hideActivity(ui::View* fallback) {
    if (auto* h = host(fallback)) ui::ActivityOverlayView::hide(*h);
}

bool isShowingActivity(ui::View* fallback) {
    auto* h = host(fallback);
    return h && ui::ActivityOverlayView::overlayIn(*h) != nullptr;
}
}  // namespace kvlogin
