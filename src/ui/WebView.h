#pragma once
// A web page view, reduced to what runs here: a page is shown as styled text (headings, bold
// and italic runs, list items, links underlined) and no script runs; a tap on a link follows it.
// Local HTML (a string or a file) loads at once. A remote page the program can fetch itself
// (https, or http to this machine) is fetched off the main loop, with a short timeout and a size
// cap, and shown in place the same way; other addresses are opened outside through the
// application's open-address hook, and the page says where they went. The delegate sees every
// load as on the phone, and hears an address the desktop could not open as a failed load.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/Color.h"
#include "ui/Font.h"
#include "ui/ScrollView.h"

namespace platform {
class HttpCancellation;
}

namespace ui {

class WebView;

enum class WebViewNavigationType { LinkClicked, FormSubmitted, BackForward, Reload, FormResubmitted, Other };

struct WebViewError {
    enum class Code {
        CannotLoad,         // the page could not be read or fetched
        CannotOpenOutside,  // an address for outside that the desktop could not open (no browser)
    };
    Code code = Code::CannotLoad;
    std::string url;
    std::string description;  // for a log, not for the rider
};

class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;
    virtual bool webViewShouldStartLoadWithRequest(WebView& wv, const std::string& url, WebViewNavigationType type) {
        (void)wv, (void)url, (void)type;
        return true;
    }
    virtual void webViewDidStartLoad(WebView& wv) { (void)wv; }
    virtual void webViewDidFinishLoad(WebView& wv) { (void)wv; }
    virtual void webViewDidFailLoadWithError(WebView& wv, const WebViewError& error) { (void)wv, (void)error; }
};

struct WebLink {
    std::string text, url;
};

class WebView : public View {
public:
    static constexpr double kRemotePageTimeoutSeconds = 10;     // connecting and reading together
    static constexpr std::size_t kRemotePageMaxBytes = 1 << 20;  // a page's text, once decoded

    WebView();
    explicit WebView(const Rect& frame);
    ~WebView() override;
    std::string className() const override { return "WebView"; }

    void setDelegate(std::weak_ptr<WebViewDelegate> d) { delegate_ = std::move(d); }
    std::shared_ptr<WebViewDelegate> delegate() const { return delegate_.lock(); }
    // The load finishes (delegate calls) on the next turn of the main loop.
    void loadHTMLString(const std::string& html, const std::string& baseURL = {});
    // file:// addresses and plain paths load here, so do the remote pages shown in place (the
    // load finishes when the fetch has); other addresses open outside.
    void loadRequest(const std::string& url);
    // Whether the view fetches the page at this address itself and shows it in place: https,
    // and plain http to this machine only.
    static bool showsRemotePagesInPlace(const std::string& url);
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
    void fetch(const std::string& url);
    void fetched(std::uint64_t generation, const std::string& url, const std::optional<std::string>& page,
                 const std::string& why);
    // False (and the delegate hears it) when the desktop could not open the address.
    bool openOutside(const std::string& url);
    // A new load: the one before is dropped (a fetch cancelled). Answers the load's generation.
    std::uint64_t beginLoad();
    void finishOnNextTurn(std::uint64_t generation);
    void show(const std::string& html);
    class Page;
    std::shared_ptr<Page> page_;
    std::weak_ptr<WebViewDelegate> delegate_;
    std::string url_, html_, text_;
    std::vector<WebLink> links_;
    bool loading_ = false, scales_ = false;
    std::uint64_t generation_ = 0;
    std::shared_ptr<platform::HttpCancellation> fetching_;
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
