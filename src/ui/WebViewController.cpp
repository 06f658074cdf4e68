/*
 * Keeps the requested address, so one given before the view exists is loaded in viewDidLoad(), and
 * a later one goes straight to the web view.
 */
#include "ui/WebViewController.h"

namespace ui {

void WebViewController::openURL(const std::string& url) {
    url_ = url;
    if (webView_) webView_->loadRequest(url_);
}

void WebViewController::loadView() {
    webView_ = std::make_shared<WebView>(Rect{0, 0, 320, 416});
    webView_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    setView(webView_);
}

void WebViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    if (!url_.empty()) webView_->loadRequest(url_);
}

}  // namespace ui
