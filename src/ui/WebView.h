#pragma once
// A web page view, reduced to what runs here: local HTML (a string or a file) is shown as
// styled text (headings, bold and italic runs, list items, links underlined), and a tap on a
// link follows it; remote addresses are opened outside through the application's open-address
// hook. The delegate sees every load as on the phone.
#include <memory>
#include <string>
#include <vector>

#include "ui/Color.h"
#include "ui/Font.h"
#include "ui/ScrollView.h"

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
    // Where the page shows a link's text (the first piece, in the view's coordinates, as
    // scrolled now); empty when the page has no such link.
    Rect rectForLink(const std::string& url) const;
    // The address a link leads to, seen from this page.
    std::string resolvedURL(const std::string& url) const;
    bool scalesPageToFit() const { return scales_; }
    void setScalesPageToFit(bool on) { scales_ = on; }
    ScrollView& scrollView();

    void layoutSubviews() override;

private:
    // A tap on a link of the page (reached by the page's touches). A relative address is
    // taken from the page's own address.
    void userTappedLink(const std::string& url);

    void load(const std::string& url, WebViewNavigationType type);
    void show(const std::string& html);
    class Page;
    std::shared_ptr<Page> page_;
    std::weak_ptr<WebViewDelegate> delegate_;
    std::string url_, html_, text_;
    std::vector<WebLink> links_;
    bool loading_ = false, scales_ = false;
    std::uint64_t generation_ = 0;
};

// The text of HTML: tags dropped, block ends as line breaks, common entities decoded, and the
// links (<a href>) collected.
std::string htmlToText(const std::string& html, std::vector<WebLink>* links = nullptr);

// The page as styled blocks, for laying out: what htmlToText reads, with the looks kept.
struct WebRun {
    std::string text;  // "\n": a line break
    bool bold = false, italic = false;
    std::string link;  // the address, or empty
};
struct WebBlock {
    enum class Kind { Paragraph, Heading1, Heading2, Heading3, ListItem } kind = Kind::Paragraph;
    std::vector<WebRun> runs;
};
std::vector<WebBlock> htmlToBlocks(const std::string& html);

}  // namespace ui
