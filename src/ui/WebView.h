#pragma once
// A web page view, reduced to what runs here: local HTML (a string or a file) is shown as its
// text, with its links kept for tapping; remote addresses are opened outside through the
// application's open-address hook. The delegate sees every load as on the phone.
#include <memory>
#include <string>
#include <vector>

#include "ui/TextView.h"

namespace ui {

class WebView;

enum class WebViewNavigationType { LinkClicked, FormSubmitted, BackForward, Reload, FormResubmitted, Other };

class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;
    virtual bool webViewShouldStartLoadWithRequest(WebView& wv, const std::string& url, WebViewNavigationType type) {
        (void)wv, (void)url, (void)type;
        return true;
    }
    virtual void webViewDidStartLoad(WebView& wv) { (void)wv; }
    virtual void webViewDidFinishLoad(WebView& wv) { (void)wv; }
    virtual void webViewDidFailLoadWithError(WebView& wv, const std::string& error) { (void)wv, (void)error; }
};

struct WebLink {
    std::string text, url;
};

class WebView : public View {
public:
    WebView();
    explicit WebView(const Rect& frame);
    std::string className() const override { return "WebView"; }

    void setDelegate(std::weak_ptr<WebViewDelegate> d) { delegate_ = std::move(d); }
    std::shared_ptr<WebViewDelegate> delegate() const { return delegate_.lock(); }
    // The load finishes (delegate calls) on the next turn of the main loop.
    void loadHTMLString(const std::string& html, const std::string& baseURL = {});
    // file:// addresses and plain paths load here; http(s) and other schemes open outside.
    void loadRequest(const std::string& url);
    // Whether a remote page can be shown inside the view (not here: see loadRequest).
    static constexpr bool showsRemotePagesInPlace() { return false; }
    void stopLoading();
    void reload();
    bool isLoading() const { return loading_; }
    const std::string& currentURL() const { return url_; }
    // The page as shown: its text and its links.
    const std::string& pageText() const { return text_; }
    const std::vector<WebLink>& links() const { return links_; }
    // A tap on a link of the page.
    void userTappedLink(const std::string& url);
    bool scalesPageToFit() const { return scales_; }
    void setScalesPageToFit(bool on) { scales_ = on; }
    ScrollView& scrollView() { return *textView_; }

    void layoutSubviews() override;

private:
    void load(const std::string& url, WebViewNavigationType type);
    void show(const std::string& html);
    std::shared_ptr<TextView> textView_;
    std::weak_ptr<WebViewDelegate> delegate_;
    std::string url_, html_, text_;
    std::vector<WebLink> links_;
    bool loading_ = false, scales_ = false;
    std::uint64_t generation_ = 0;
};

// The text of HTML: tags dropped, block ends as line breaks, common entities decoded, and the
// links (<a href>) collected.
std::string htmlToText(const std::string& html, std::vector<WebLink>* links = nullptr);

}  // namespace ui
