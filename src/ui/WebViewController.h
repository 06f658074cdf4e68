#pragma once
// A screen that is one web view: the toolkit's in-application browser, asked to open an address.
// Pages of the program's own load here; other addresses open outside, as the web view does.
#include <memory>
#include <string>

#include "ui/ViewController.h"
#include "ui/WebView.h"

namespace ui {

class WebViewController : public ViewController {
public:
    WebViewController() : ViewController("WebViewController") {}
    std::string className() const override { return "WebViewController"; }
    // Loads now when the view exists, else when it loads.
    void openURL(const std::string& url);
    const std::string& url() const { return url_; }
    const std::shared_ptr<WebView>& webView() const { return webView_; }
    void loadView() override;
    void viewDidLoad() override;

private:
    std::string url_;
    std::shared_ptr<WebView> webView_;
};

}  // namespace ui
