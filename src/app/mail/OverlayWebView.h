#pragma once
// A web page laid over the whole window in a card inset from the edges, on a dimmed backdrop,
// with a close button that appears once the card has grown into place.
#include <memory>
#include <string>

#include "ui/Button.h"
#include "ui/WebView.h"

class OverlayWebView : public ui::View, public ui::WebViewDelegate {
public:
    OverlayWebView();
    std::string className() const override { return "OverlayWebView"; }

    const std::shared_ptr<ui::WebView>& webview() const { return webview_; }
    const std::shared_ptr<ui::Button>& closeButton() const { return closeButton_; }
    const std::string& urlToShow() const { return urlToShow_; }
    void setUrlToShow(const std::string& url) { urlToShow_ = url; }
    bool shouldOpenURLsInSafari() const { return openOutside_; }
    void setShouldOpenURLsInSafari(bool on) { openOutside_ = on; }

    void show();
    void hide();

    bool webViewShouldStartLoadWithRequest(ui::WebView& wv, const std::string& url,
                                           ui::WebViewNavigationType type) override;

    static constexpr double kShowDuration = 0.5;

private:
    std::shared_ptr<ui::WebView> webview_;
    std::shared_ptr<ui::Button> closeButton_;
    std::string urlToShow_;
    bool openOutside_ = false;
};
