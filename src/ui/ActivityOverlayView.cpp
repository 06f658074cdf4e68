/*
 * Shows a small rounded box with a message in the middle of a host view, under a spinner, a tick
 * or a cross. The show functions share one path that first clears any overlay already in the host,
 * then adds and centres the new one. A spinner overlay stays until something removes it, while a
 * tick or cross fades and removes itself after a delay. That delay runs on the main loop and holds
 * the overlay weakly, so removing it early is allowed.
 */
#include "ui/ActivityOverlayView.h"

#include <cmath>

#include "platform/MainLoop.h"
#include "ui/Animation.h"
#include "ui/Font.h"
#include "ui/GraphicsContext.h"
#include "ui/TextLayout.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

namespace ui {

namespace {

// The symbol ends at 24 + 52 = 76, which leaves 20 above the text at 96.
constexpr float kOverlayCornerRadius = 10;
constexpr float kOverlaySymbolTop = 24;
constexpr float kOverlaySymbolSide = 52;
constexpr float kOverlaySymbolLine = 6;
constexpr float kOverlayTextInset = 8;
constexpr float kOverlayTextTop = 96;
constexpr float kOverlayTextHeight = 40;
constexpr float kOverlayFontSize = 15;
constexpr float kOverlayMinimumFontSize = 11;

}  // namespace

ActivityOverlayView::ActivityOverlayView(Kind kind, const std::string& text)
    : View(Rect(0, 0, kSide, kSide)), kind_(kind) {
    setBackgroundColor(Color::white(0.0f, 0.75f));
    setCornerRadius(kOverlayCornerRadius);
    setOpaque(false);
    setUserInteractionEnabled(false);
    // Flexible margins on all sides keep the box centred when the host changes size.
    setAutoresizingMask(FlexibleLeftMargin | FlexibleRightMargin | FlexibleTopMargin | FlexibleBottomMargin);
    label_ = std::make_shared<Label>(Rect(kOverlayTextInset, kOverlayTextTop, kSide - 2 * kOverlayTextInset, kOverlayTextHeight));
    label_->setText(text);
    // A longer message ("Downloading done with 26 failures") steps down in size until its two
    // lines hold it whole.
    Font font = Font::bold(kOverlayFontSize);
    // The same width as the label, so the measured wrapping matches the space it has. The size
    // goes down from 15 by one at a time and stops at 11 even if the text is still too tall. The
    // extra 0.5 keeps rounding in the measured height from shrinking text that already fits two
    // lines.
    const float width = kSide - 2 * kOverlayTextInset;
    while (font.size() > kOverlayMinimumFontSize &&
           measureText(text, font, {width, 0}, LineBreakMode::WordWrap).height > 2 * TextMeasurer::current().lineHeight(font) + 0.5f)
        font = font.withSize(font.size() - 1);
    label_->setFont(font);
    label_->setTextColor(Color::white());
    label_->setBackgroundColor(Color::clear());
    label_->setTextAlignment(TextAlignment::Center);
    label_->setNumberOfLines(2);
    label_->setAdjustsFontSizeToFitWidth(true);
    addSubview(label_);
    if (kind == Kind::Activity) {
        spinner_ = std::make_shared<ActivityIndicatorView>(ActivityIndicatorView::Style::WhiteLarge);
        // Centred on the same square in which draw() puts the tick or cross.
        spinner_->setCenter({kSide / 2, kOverlaySymbolTop + kOverlaySymbolSide / 2});
        addSubview(spinner_);
        spinner_->startAnimating();
    }
}

// Cancels the delayed fade, which show() registers with the overlay as its owner.
ActivityOverlayView::~ActivityOverlayView() { platform::MainLoop::main().cancelAll(this); }

// Points are fractions of the symbol's square, so the marks scale with its side. Activity draws
// nothing here because its spinner is a subview.
void ActivityOverlayView::draw(GraphicsContext& ctx, const Rect&) {
    if (kind_ == Kind::Activity) return;
    const float left = (kSide - kOverlaySymbolSide) / 2;
    const Rect box(left, kOverlaySymbolTop, kOverlaySymbolSide, kOverlaySymbolSide);
    ctx.beginPath();
    if (kind_ == Kind::Done) {
        ctx.moveTo({box.x() + box.width() * 0.1f, box.y() + box.height() * 0.55f});
        ctx.addLineTo({box.x() + box.width() * 0.4f, box.y() + box.height() * 0.85f});
        ctx.addLineTo({box.x() + box.width() * 0.95f, box.y() + box.height() * 0.15f});
    } else {
        ctx.moveTo({box.x() + box.width() * 0.15f, box.y() + box.height() * 0.15f});
        ctx.addLineTo({box.x() + box.width() * 0.85f, box.y() + box.height() * 0.85f});
        // Starts a second separate line, so one strokePath() call draws both arms of the cross.
        ctx.moveTo({box.x() + box.width() * 0.85f, box.y() + box.height() * 0.15f});
        ctx.addLineTo({box.x() + box.width() * 0.15f, box.y() + box.height() * 0.85f});
    }
    ctx.setStrokeColor(Color::white());
    ctx.setLineWidth(kOverlaySymbolLine);
    ctx.setLineCap(LineCap::Round);
    ctx.setLineJoin(LineJoin::Round);
    ctx.strokePath();
}

// Looks at direct subviews only and returns the first overlay found, or null.
std::shared_ptr<ActivityOverlayView> ActivityOverlayView::overlayIn(const View& host) {
    for (const auto& view : host.subviews())
        if (auto overlay = std::dynamic_pointer_cast<ActivityOverlayView>(view)) return overlay;
    return nullptr;
}

// Looks up again after each removal instead of looping over the subviews, since removing one
// changes that list.
void ActivityOverlayView::hide(View& host) {
    while (auto overlay = overlayIn(host)) overlay->removeFromSuperview();
}

// Each host shows one overlay at a time, so a new message replaces the old one, such as a spinner
// giving way to a tick.
std::shared_ptr<ActivityOverlayView> ActivityOverlayView::show(View& host, Kind kind, const std::string& text) {
    hide(host);
    auto overlay = std::make_shared<ActivityOverlayView>(kind, text);
    // Rounded to whole units: a host 375 wide gives a centre of 188, not 187.5.
    overlay->setCenter({std::round(host.bounds().width() / 2), std::round(host.bounds().height() / 2)});
    host.addSubview(overlay);
    if (kind != Kind::Activity) {
        std::weak_ptr<ActivityOverlayView> weak = overlay;
        // If the overlay is replaced and freed before the delay ends, the lock fails and nothing
        // happens. Otherwise it fades out, and is taken from its parent only when the fade
        // completes.
        platform::MainLoop::main().callAfter(kShownSeconds, overlay.get(), [weak] {
            auto self = weak.lock();
            if (!self) return;
            Animation::animate(kFadeSeconds, [self] { self->setAlpha(0); }, [weak](bool) {
                if (auto gone = weak.lock()) gone->removeFromSuperview();
            });
        });
    }
    return overlay;
}

std::shared_ptr<ActivityOverlayView> ActivityOverlayView::showActivity(View& host, const std::string& text) {
    return show(host, Kind::Activity, text);
}

// Works as showActivity() does, but also ties the overlay to the given screen.
std::shared_ptr<ActivityOverlayView> ActivityOverlayView::showActivityFor(ViewController& screen, View& host,
                                                                        const std::string& text) {
    auto overlay = show(host, Kind::Activity, text);
    // Over a window it stays above the screens that come in after it.
    if (auto* window = dynamic_cast<Window*>(&host)) window->addOverlay(overlay);
    screen.tieView(overlay);
    return overlay;
}

std::shared_ptr<ActivityOverlayView> ActivityOverlayView::showDone(View& host, const std::string& text) {
    return show(host, Kind::Done, text);
}

std::shared_ptr<ActivityOverlayView> ActivityOverlayView::showError(View& host, const std::string& text) {
    return show(host, Kind::Error, text);
}

}  // namespace ui
