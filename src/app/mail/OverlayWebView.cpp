/*
 * Lays a web page over the key window and lets it grow from a point into a card. show() sizes the
 * overlay, animates the card, starts the load and attaches the overlay to the root view; hide()
 * detaches it. The address has to be set before show(), which reads it once.
 */
#include "app/mail/OverlayWebView.h"

#include "ui/Animation.h"
#include "ui/Application.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

OverlayWebView::OverlayWebView() : ui::View(ui::Rect{}) {
    webview_ = std::make_shared<ui::WebView>();
    setBackgroundColor(ui::Color::black().withAlpha(0.6f));
    closeButton_ = ui::Button::make(ui::Button::Type::Custom);
    closeButton_->setImage(ui::Image::named("close_button.png"));
    closeButton_->addTarget([this](ui::Control&) { hide(); }, ui::TouchUpInside);
}

void OverlayWebView::show() {
    ui::Window* key = ui::Window::keyWindow();
    if (key) setFrame(key->bounds());
    // Done here and not in the constructor, because shared_from_this needs an owner. The cast goes
    // sideways from View to WebViewDelegate, which takes a dynamic cast.
    webview_->setDelegate(std::dynamic_pointer_cast<ui::WebViewDelegate>(shared_from_this()));
    webview_->setFrame({160, 260, 0, 0});
    webview_->setClipsToBounds(true);
    addSubview(webview_);
    float w = bounds().width(), h = bounds().height();
    ui::Animation::beginAnimations("show");
    ui::Animation::setAnimationDuration(kShowDuration);
    std::weak_ptr<ui::View> self = weak_from_this();
    // The weak reference lets the overlay go away during the animation; the close button is then
    // not added.
    ui::Animation::setAnimationDidStop([self](const std::string&, bool) {
        auto v = std::static_pointer_cast<OverlayWebView>(self.lock());
        if (!v) return;
        v->closeButton_->setFrame({285, 25, 30, 30});
        v->addSubview(v->closeButton_);
    });
    // Set between begin and commit so that the growth is animated. In a 320 by 480 window the card
    // becomes 280 by 420.
    webview_->setFrame({20, 40, w - 40, h - 60});
    ui::Animation::commitAnimations();
    webview_->loadRequest(urlToShow_);
    if (key)
        if (auto root = key->rootViewController()) root->view()->addSubview(shared_from_this());
}

void OverlayWebView::hide() { removeFromSuperview(); }

bool OverlayWebView::webViewShouldStartLoadWithRequest(ui::WebView&, const std::string& url,
                                                       ui::WebViewNavigationType type) {
    // Only clicked links go outside; the overlay's own first load must pass, or the card would
    // stay empty.
    if (type == ui::WebViewNavigationType::LinkClicked && openOutside_) {
        ui::Application::shared().openURL(url);  // says itself when no program takes it
        return false;
    }
    return true;
}
