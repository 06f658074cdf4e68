#include "ui/WebView.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "platform/MainLoop.h"
#include "ui/Application.h"

namespace ui {

namespace {

std::string lower(std::string s) {
    for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string attribute(const std::string& tag, const std::string& name) {
    std::string l = lower(tag);
    std::size_t p = l.find(name + "=");
    if (p == std::string::npos) return {};
    p += name.size() + 1;
    if (p >= tag.size()) return {};
    char q = tag[p];
    if (q == '"' || q == '\'') {
        std::size_t e = tag.find(q, p + 1);
        return tag.substr(p + 1, e == std::string::npos ? std::string::npos : e - p - 1);
    }
    std::size_t e = tag.find_first_of(" >", p);
    return tag.substr(p, e == std::string::npos ? std::string::npos : e - p);
}

void appendUtf8(std::string& out, unsigned cp) {
    if (cp < 0x80) out += char(cp);
    else if (cp < 0x800) out += char(0xC0 | (cp >> 6)), out += char(0x80 | (cp & 0x3F));
    else if (cp < 0x10000)
        out += char(0xE0 | (cp >> 12)), out += char(0x80 | ((cp >> 6) & 0x3F)), out += char(0x80 | (cp & 0x3F));
    else if (cp < 0x110000)
        out += char(0xF0 | (cp >> 18)), out += char(0x80 | ((cp >> 12) & 0x3F)),
            out += char(0x80 | ((cp >> 6) & 0x3F)), out += char(0x80 | (cp & 0x3F));
}

}  // namespace

std::string htmlToText(const std::string& html, std::vector<WebLink>* links) {
    std::string out;
    bool inScript = false;
    bool inLink = false;
    WebLink link;
    bool space = false;
    auto emit = [&](const std::string& s) {
        out += s;
        if (inLink) link.text += s;
    };
    for (std::size_t i = 0; i < html.size();) {
        char c = html[i];
        if (c == '<') {
            std::size_t e = html.find('>', i);
            if (e == std::string::npos) break;
            std::string tag = html.substr(i + 1, e - i - 1);
            std::string name = lower(tag.substr(0, tag.find_first_of(" /\t\n", tag[0] == '/' ? 1 : 0)));
            i = e + 1;
            if (name == "script" || name == "style") inScript = true;
            else if (name == "/script" || name == "/style") inScript = false;
            else if (name == "br" || name == "/p" || name == "/div" || name == "/h1" || name == "/h2" ||
                     name == "/h3" || name == "/li" || name == "/tr" || name == "/title") {
                while (!out.empty() && out.back() == ' ') out.pop_back();
                out += '\n';
                space = true;
            } else if (name == "a") {
                inLink = true;
                link = {{}, attribute(tag, "href")};
            } else if (name == "/a" && inLink) {
                inLink = false;
                if (links && !link.url.empty()) links->push_back(link);
            }
            continue;
        }
        if (inScript) {
            ++i;
            continue;
        }
        if (c == '&') {
            std::size_t e = html.find(';', i);
            if (e != std::string::npos && e - i <= 10) {
                std::string ent = html.substr(i + 1, e - i - 1);
                std::string rep;
                if (ent == "amp") rep = "&";
                else if (ent == "lt") rep = "<";
                else if (ent == "gt") rep = ">";
                else if (ent == "quot") rep = "\"";
                else if (ent == "apos" || ent == "#39") rep = "'";
                else if (ent == "nbsp") rep = " ";
                else if (!ent.empty() && ent[0] == '#') {
                    unsigned cp = 0;
                    try {
                        cp = ent.size() > 1 && (ent[1] == 'x' || ent[1] == 'X') ? unsigned(std::stoul(ent.substr(2), nullptr, 16))
                                                                                : unsigned(std::stoul(ent.substr(1)));
                    } catch (...) {
                        cp = 0;
                    }
                    if (cp) appendUtf8(rep, cp);
                }
                if (!rep.empty()) {
                    emit(rep);
                    space = false;
                    i = e + 1;
                    continue;
                }
            }
        }
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!space && !out.empty() && out.back() != '\n') emit(" ");
            space = true;
        } else {
            emit(std::string(1, c));
            space = false;
        }
        ++i;
    }
    while (!out.empty() && (out.back() == ' ' || out.back() == '\n')) out.pop_back();
    std::size_t start = out.find_first_not_of(" \n");
    return start == std::string::npos ? std::string() : out.substr(start);
}

WebView::WebView() : WebView(Rect{}) {}

WebView::WebView(const Rect& frame) : View(frame) {
    textView_ = std::make_shared<TextView>(bounds());
    textView_->setEditable(false);
    textView_->setFont(Font::system(14));
    addSubview(textView_);
    setBackgroundColor(Color::white());
}

void WebView::layoutSubviews() { textView_->setFrame(bounds()); }

void WebView::show(const std::string& html) {
    html_ = html;
    links_.clear();
    text_ = htmlToText(html, &links_);
    textView_->setText(text_);
}

void WebView::loadHTMLString(const std::string& html, const std::string& baseURL) {
    auto d = delegate_.lock();
    std::string url = baseURL.empty() ? "about:blank" : baseURL;
    if (d && !d->webViewShouldStartLoadWithRequest(*this, url, WebViewNavigationType::Other)) return;
    url_ = url;
    show(html);
    loading_ = true;
    if (d) d->webViewDidStartLoad(*this);
    std::uint64_t gen = ++generation_;
    std::weak_ptr<View> self = weak_from_this();
    platform::MainLoop::main().post([self, gen] {
        auto v = self.lock();
        auto* wv = static_cast<WebView*>(v.get());
        if (!wv || gen != wv->generation_ || !wv->loading_) return;
        wv->loading_ = false;
        if (auto dd = wv->delegate_.lock()) dd->webViewDidFinishLoad(*wv);
    });
}

void WebView::loadRequest(const std::string& url) { load(url, WebViewNavigationType::Other); }

void WebView::userTappedLink(const std::string& url) { load(url, WebViewNavigationType::LinkClicked); }

void WebView::load(const std::string& url, WebViewNavigationType type) {
    auto d = delegate_.lock();
    if (d && !d->webViewShouldStartLoadWithRequest(*this, url, type)) return;
    std::string path;
    if (url.rfind("file://", 0) == 0) path = url.substr(7);
    else if (!url.empty() && url.front() == '/') path = url;
    if (path.empty()) {
        // Nothing here renders remote pages: the address goes to the system, and the page says so.
        Application::shared().openURL(url);
        url_ = url;
        show("<p>Opened outside: " + url + "</p>");
        if (d) d->webViewDidStartLoad(*this);
        if (d) d->webViewDidFinishLoad(*this);
        return;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (d) d->webViewDidFailLoadWithError(*this, "The file could not be read: " + path);
        return;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    url_ = url;
    loading_ = true;
    show(ss.str());
    if (d) d->webViewDidStartLoad(*this);
    std::uint64_t gen = ++generation_;
    std::weak_ptr<View> self = weak_from_this();
    platform::MainLoop::main().post([self, gen] {
        auto v = self.lock();
        auto* wv = static_cast<WebView*>(v.get());
        if (!wv || gen != wv->generation_ || !wv->loading_) return;
        wv->loading_ = false;
        if (auto dd = wv->delegate_.lock()) dd->webViewDidFinishLoad(*wv);
    });
}

void WebView::stopLoading() {
    loading_ = false;
    ++generation_;
}

void WebView::reload() {
    if (url_.empty() || url_ == "about:blank") loadHTMLString(html_);
    else load(url_, WebViewNavigationType::Reload);
}

}  // namespace ui
