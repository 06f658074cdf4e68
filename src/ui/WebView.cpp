/*
 * Reads HTML in one forward pass, without building a tree: once into plain text with links, once
 * into styled blocks that the page lays out as positioned pieces to draw and tap. A load asks the
 * delegate first, then goes to a string, a file, a fetch or the system's opener, and what is shown
 * passes through show(). Loads that end later carry a generation number, and an answer with an
 * older number is dropped. The view must be owned by a shared_ptr, because late answers reach it
 * through weak_from_this.
 */
#include "ui/WebView.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/MainLoop.h"
#include "platform/SerialQueue.h"
#include "platform/Text.h"
#include "platform/net/HttpClient.h"
#include "platform/net/Url.h"
#include "ui/Application.h"
#include "ui/GraphicsContext.h"
#include "ui/TextLayout.h"
#include "ui/TextMeasurer.h"

namespace ui {

namespace {

std::string lower(std::string s) {
    for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The name is searched in a lowered copy, but the value is cut from the original tag, so its case
// survives. For the tag a href="x.html", the name is found at 2, the quote at 7 and the closing
// one at 14, which gives the 6 characters from 8. A missing attribute gives an empty string.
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
    // An unquoted value runs to the next blank or to the end of the tag.
    std::size_t e = tag.find_first_of(" >", p);
    return tag.substr(p, e == std::string::npos ? std::string::npos : e - p);
}

// Code points from 0x110000 up append nothing, which decodeEntity then takes as "not an entity".
// For 0xE9 the two-byte branch gives 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29).
void appendUtf8(std::string& out, unsigned cp) {
    if (cp < 0x80) out += char(cp);
    else if (cp < 0x800) out += char(0xC0 | (cp >> 6)), out += char(0x80 | (cp & 0x3F));
    else if (cp < 0x10000)
        out += char(0xE0 | (cp >> 12)), out += char(0x80 | ((cp >> 6) & 0x3F)), out += char(0x80 | (cp & 0x3F));
    else if (cp < 0x110000)
        out += char(0xF0 | (cp >> 18)), out += char(0x80 | ((cp >> 12) & 0x3F)),
            out += char(0x80 | ((cp >> 6) & 0x3F)), out += char(0x80 | (cp & 0x3F));
}

// The entity at html[i] ('&'): its text and where the text after it starts. False when it is
// not one (it then stands as written).
bool decodeEntity(const std::string& html, std::size_t i, std::string& rep, std::size_t& next) {
    std::size_t e = html.find(';', i);
    // At most nine characters may stand between '&' and ';', so a bare '&' in running text does
    // not swallow the words up to some later semicolon.
    if (e == std::string::npos || e - i > 10) return false;
    std::string ent = html.substr(i + 1, e - i - 1);
    rep.clear();
    if (ent == "amp") rep = "&";
    else if (ent == "lt") rep = "<";
    else if (ent == "gt") rep = ">";
    else if (ent == "quot") rep = "\"";
    else if (ent == "apos" || ent == "#39") rep = "'";
    else if (ent == "nbsp") rep = " ";
    else if (!ent.empty() && ent[0] == '#') {
        unsigned cp = 0;
        // stoul throws when there are no digits or the number is too large; both end as 0, and the
        // text then stands as written.
        try {
            cp = ent.size() > 1 && (ent[1] == 'x' || ent[1] == 'X') ? unsigned(std::stoul(ent.substr(2), nullptr, 16))
                                                                    : unsigned(std::stoul(ent.substr(1)));
        } catch (...) {
            cp = 0;
        }
        if (cp) appendUtf8(rep, cp);
    }
    if (rep.empty()) return false;
    next = e + 1;
    return true;
}

// One piece of a page's text at html[i]: an entity, white space folded into one blank (where
// `blankAllowed` lets one stand), or a character. Answers where the next piece begins.
template <class Emit>
std::size_t readTextPiece(const std::string& html, std::size_t i, bool& space, bool blankAllowed, Emit&& emit) {
    std::string rep;
    std::size_t next = 0;
    if (html[i] == '&' && decodeEntity(html, i, rep, next)) {
        // A decoded entity bypasses the folding of white space: a blank from nbsp is emitted even
        // after another blank, and clearing `space` lets an ordinary blank follow it.
        emit(rep);
        space = false;
        return next;
    }
    if (std::isspace(static_cast<unsigned char>(html[i]))) {
        if (!space && blankAllowed) emit(" ");
        space = true;
    } else {
        emit(std::string(1, html[i]));
        space = false;
    }
    return i + 1;
}

}  // namespace

// Links are appended to `links`, so a caller who reuses a vector clears it first. Unlike
// htmlToBlocks, this keeps the text of the title, on a line of its own.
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
            // A '<' with no '>' after it ends the reading; the text gathered so far is kept.
            if (e == std::string::npos) break;
            std::string tag = html.substr(i + 1, e - i - 1);
            // The search for the name's end starts after a leading '/', so "/p" keeps its slash
            // and end tags can be told from start tags, while "br/" still gives "br".
            std::string name = lower(tag.substr(0, tag.find_first_of(" /\t\n", tag[0] == '/' ? 1 : 0)));
            i = e + 1;
            if (name == "script" || name == "style") inScript = true;
            else if (name == "/script" || name == "/style") inScript = false;
            else if (name == "br" || name == "/p" || name == "/div" || name == "/h1" || name == "/h2" ||
                     name == "/h3" || name == "/li" || name == "/tr" || name == "/title") {
                while (!out.empty() && out.back() == ' ') out.pop_back();
                out += '\n';
                // The line break counts as white space already seen, so the indentation between
                // two tags does not start the next line with a blank.
                space = true;
            } else if (name == "a") {
                inLink = true;
                link = {{}, attribute(tag, "href")};
            } else if (name == "/a" && inLink) {
                inLink = false;
                // An anchor without an address is not listed, though its text stays in the page's
                // text.
                if (links && !link.url.empty()) links->push_back(link);
            }
            continue;
        }
        if (inScript) {
            ++i;
            continue;
        }
        i = readTextPiece(html, i, space, !out.empty() && out.back() != '\n', emit);
    }
    while (!out.empty() && (out.back() == ' ' || out.back() == '\n')) out.pop_back();
    // If nothing but blanks and line breaks was gathered, the trimming above has already emptied
    // the text, and the search finds no start.
    std::size_t start = out.find_first_not_of(" \n");
    return start == std::string::npos ? std::string() : out.substr(start);
}

std::vector<WebBlock> htmlToBlocks(const std::string& html) {
    std::vector<WebBlock> blocks;
    bool open = false;  // the last block takes more text
    // These are depths, not flags: in <b><strong>x</strong>y</b> the y is still bold, because the
    // inner end tag only takes 2 down to 1. Closing a block does not reset them, so the looks
    // carry over into the next one.
    int bold = 0, italic = 0, skip = 0;
    std::string link;
    bool space = true;
    auto close = [&] {
        if (open && !blocks.empty()) {
            auto& runs = blocks.back().runs;
            // Blanks at a block's end may be spread over several runs, so a run that becomes empty
            // is removed and the one before it is trimmed in turn.
            while (!runs.empty() && !runs.back().text.empty() && runs.back().text.back() == ' ') {
                runs.back().text.pop_back();
                if (runs.back().text.empty()) runs.pop_back();
            }
        }
        open = false;
        // White space right after a closed block is swallowed this way; otherwise the line breaks
        // between two tags would open a paragraph holding one blank.
        space = true;
    };
    auto start = [&](WebBlock::Kind kind) {
        close();
        blocks.push_back({kind, {}});
        open = true;
    };
    auto emit = [&](const std::string& text) {
        // Text outside any block tag, such as words after a </p>, opens a paragraph by itself.
        if (!open) start(WebBlock::Kind::Paragraph);
        auto& runs = blocks.back().runs;
        // Neighbouring text with the same looks and link grows one run; a change in any of them
        // begins a new one.
        const bool b = bold > 0, it = italic > 0;
        if (runs.empty() || runs.back().bold != b || runs.back().italic != it || runs.back().link != link ||
            runs.back().text == "\n")
            runs.push_back({{}, b, it, link});
        runs.back().text += text;
    };
    for (std::size_t i = 0; i < html.size();) {
        const char c = html[i];
        if (c == '<') {
            std::size_t e = html.find('>', i);
            if (e == std::string::npos) break;
            std::string tag = html.substr(i + 1, e - i - 1);
            std::string name = lower(tag.substr(0, tag.find_first_of(" /\t\n", tag[0] == '/' ? 1 : 0)));
            i = e + 1;
            // A title inside a head raises the depth to 2, so text stays hidden until both have
            // ended. The end tags clamp at 0, so a stray one cannot make a later start tag lose
            // its effect.
            if (name == "script" || name == "style" || name == "head" || name == "title") ++skip;
            else if (name == "/script" || name == "/style" || name == "/head" || name == "/title")
                skip = std::max(0, skip - 1);
            else if (name == "h1") start(WebBlock::Kind::Heading1);
            else if (name == "h2") start(WebBlock::Kind::Heading2);
            else if (name.size() == 2 && name[0] == 'h' && name[1] >= '3' && name[1] <= '6')
                start(WebBlock::Kind::Heading3);
            else if (name == "li") start(WebBlock::Kind::ListItem);
            else if (name == "p" || name == "div" || name == "tr" || name == "/p" || name == "/div" || name == "/tr" ||
                     name == "/li" || name == "/ul" || name == "/ol" || name == "blockquote" || name == "/blockquote" ||
                     (name.size() == 3 && name[0] == '/' && name[1] == 'h'))
                close();
            else if (name == "br") {
                if (open) {
                    emit("\n");
                    space = true;
                }
            } else if (name == "b" || name == "strong") ++bold;
            else if (name == "/b" || name == "/strong") bold = std::max(0, bold - 1);
            else if (name == "i" || name == "em") ++italic;
            else if (name == "/i" || name == "/em") italic = std::max(0, italic - 1);
            else if (name == "a") link = attribute(tag, "href");
            else if (name == "/a") link.clear();
            continue;
        }
        if (skip > 0) {
            ++i;
            continue;
        }
        i = readTextPiece(html, i, space, true, emit);
    }
    close();
    return blocks;
}

// The page: its blocks laid out in lines of pieces, scrolled as one; a tap on a link's piece
// follows the link.
class WebView::Page : public ScrollView {
public:
    // The page has no background of its own; the white one is set on the WebView.
    explicit Page(WebView& owner) : ScrollView(owner.bounds()), owner_(owner) { setBackgroundColor(std::nullopt); }
    std::string className() const override { return "WebPage"; }

    void setBlocks(std::vector<WebBlock> blocks) {
        blocks_ = std::move(blocks);
        // No real width equals -1, so the next layOut() rebuilds the pieces even when the view's
        // width has not changed.
        laidOutWidth_ = -1;
        setContentOffset({0, 0});
        setNeedsLayout();
        setNeedsDisplay();
    }
    Rect rectForLink(const std::string& url) {
        // The layout is brought up to date first, so the answer does not depend on the page having
        // been drawn. The address is compared as written in the href, before resolvedURL() is
        // applied.
        layOut();
        for (const auto& p : pieces_)
            if (p.link == url) return convertRectTo(p.rect, &owner_);
        return {};
    }
    void layoutSubviews() override { layOut(); }
    void draw(GraphicsContext& ctx, const Rect&) override {
        layOut();
        for (const auto& p : pieces_) {
            if (p.rule) {
                ctx.setFillColor(p.color);
                ctx.fillRect(p.rect);
                continue;
            }
            ctx.drawText(p.text, p.rect.origin, p.font, p.color);
            if (!p.link.empty()) {
                ctx.setFillColor(p.color);
                // The underline is 1 high and starts 2 above the piece's bottom edge, in the
                // link's own colour, which was set just before.
                ctx.fillRect({p.rect.x(), p.rect.maxY() - 2, p.rect.width(), 1});
            }
        }
    }
    void touchesEnded(const Touches& t) override {
        if (t.empty()) return;
        const Point at = t.front().locationIn(this);
        for (const auto& p : pieces_) {
            // Negative insets widen the target by 2 at the sides and 4 above and below, so a tap
            // slightly beside a thin line of text still counts. Where two widened pieces overlap,
            // the earlier one wins.
            if (p.link.empty() || !p.rect.insetBy(-2, -4).contains(at)) continue;
            // The page goes when the link loads: keep the address, not the piece.
            const std::string url = p.link;
            owner_.userTappedLink(url);
            return;
        }
    }

private:
    // Text that stands on one line with one font and link, or a heading's rule. Rectangles are in
    // the page's own coordinates, the same ones the touches are read in.
    struct Piece {
        std::string text;
        Rect rect;
        Font font;
        Color color;
        std::string link;
        bool rule = false;  // a line under a heading
    };
    static constexpr float kInset = 8;
    static Font fontFor(WebBlock::Kind k, const WebRun& r) {
        // Headings ignore the run's bold and italic. In other blocks bold wins when a run is both.
        switch (k) {
        case WebBlock::Kind::Heading1: return Font::bold(20);
        case WebBlock::Kind::Heading2: return Font::bold(17);
        case WebBlock::Kind::Heading3: return Font::bold(15);
        default: return r.bold ? Font::bold(14) : r.italic ? Font::italic(14) : Font::system(14);
        }
    }
    void layOut() {
        const float width = bounds().width();
        // Drawing, layout and link queries all come through here, so an unchanged width must cost
        // nothing. Whatever changes the blocks has to reset laidOutWidth_, as setBlocks() does.
        if (width == laidOutWidth_) return;
        laidOutWidth_ = width;
        pieces_.clear();
        const TextMeasurer& m = TextMeasurer::current();
        const Color text = Color::white(0.13f), heading = Color::rgb255(65, 46, 34);
        const Color linkColor = Color::rgb255(25, 90, 190);
        float y = kInset;
        bool first = true;
        for (const auto& block : blocks_) {
            const bool isHeading = block.kind == WebBlock::Kind::Heading1 || block.kind == WebBlock::Kind::Heading2 ||
                                   block.kind == WebBlock::Kind::Heading3;
            if (!first) y += isHeading ? 14 : 8;
            first = false;
            float left = kInset;
            // A very narrow view still gets a column: at width 0 the text runs from 8 to 48, where
            // the plain inset would put the right edge at -8. At width 320 the edge is 312.
            const float right = std::max(left + 40, width - kInset);
            if (block.kind == WebBlock::Kind::ListItem) {
                const Font f = Font::system(14);
                pieces_.push_back({"\u2022", {left + 4, y, m.width("\u2022", f), m.lineHeight(f)}, f, text, {}});
                // Raising `left` itself makes wrapped lines of the item align with its first word:
                // the bullet stands at 12, the text at 26.
                left += 18;
            }
            float x = left, lineHeight = 0;
            // Taken after the bullet was added, so the first word cannot be joined to the bullet's
            // piece.
            std::size_t lineStart = pieces_.size();
            auto newLine = [&] {
                // A line on which nothing was placed still gets the height of body text.
                y += lineHeight > 0 ? lineHeight : m.lineHeight(Font::system(14));
                x = left;
                lineHeight = 0;
                lineStart = pieces_.size();
            };
            for (const auto& run : block.runs) {
                if (run.text == "\n") {
                    newLine();
                    continue;
                }
                const Font f = fontFor(block.kind, run);
                const Color c = !run.link.empty() ? linkColor : isHeading ? heading : text;
                const float lh = m.lineHeight(f);
                // Word by word, each with the space after it.
                std::size_t i = 0;
                while (i < run.text.size()) {
                    std::size_t end = run.text.find(' ', i);
                    end = end == std::string::npos ? run.text.size() : end + 1;
                    std::string word = run.text.substr(i, end - i);
                    i = end;
                    // Fitting is judged without the trailing blanks, so a word that just reaches
                    // the edge is not pushed down by the space after it.
                    std::string shown = word;
                    while (!shown.empty() && shown.back() == ' ') shown.pop_back();
                    float w = m.width(shown, f);
                    if (w > right - left) {
                        // A word wider than a whole line (an address) breaks where the line
                        // ends instead of running past the edge.
                        if (x > left) newLine();
                        const auto parts = layoutLines(shown, f, right - left, 0, LineBreakMode::CharacterWrap, m);
                        // All parts but the last fill a line each. The last one gets the word's
                        // trailing blanks back and goes on below as an ordinary word, so more text
                        // can follow it on its line.
                        for (std::size_t k = 0; k + 1 < parts.size(); ++k) {
                            pieces_.push_back({parts[k], {x, y, m.width(parts[k], f), lh}, f, c, run.link});
                            lineHeight = std::max(lineHeight, lh);
                            newLine();
                        }
                        word = parts.back() + word.substr(shown.size());
                        shown = parts.back();
                        w = m.width(shown, f);
                    }
                    // A word already at the line's start is not moved down again, which would only
                    // leave an empty line above it.
                    if (x > left && x + w > right) newLine();
                    if (x == left && shown.empty()) continue;  // no space at a line's start
                    // Words of one run on one line make one piece.
                    if (pieces_.size() > lineStart && pieces_.back().link == run.link && pieces_.back().font == f &&
                        pieces_.back().rect.maxX() <= x && !pieces_.back().rule && pieces_.back().rect.y() == y) {
                        Piece& last = pieces_.back();
                        // Pieces hold no trailing blanks, so those between two joined words are
                        // worked out again from the gap the cursor left.
                        last.text = last.text + spaceBetween(last, x, f, m) + shown;
                        last.rect = {last.rect.x(), y, x + w - last.rect.x(), std::max(last.rect.height(), lh)};
                    } else {
                        pieces_.push_back({shown, {x, y, w, lh}, f, c, run.link});
                    }
                    // The cursor moves by the word with its blanks, unlike the width used for
                    // fitting; that difference is the gap spaceBetween() reads.
                    x += m.width(word, f);
                    lineHeight = std::max(lineHeight, lh);
                }
            }
            // Moves below the last line if it holds anything, so the rule and the next block start
            // under the text.
            if (x > left || lineHeight > 0) newLine();
            if (block.kind == WebBlock::Kind::Heading1 || block.kind == WebBlock::Kind::Heading2) {
                const float rule = block.kind == WebBlock::Kind::Heading1 ? 2.0f : 1.0f;
                pieces_.push_back({{}, {kInset, y + 2, right - kInset, rule}, Font::system(14),
                                   Color::rgb255(65, 46, 34, 0.35f), {}, true});
                // Makes room for the rule: under a first-level heading it covers y + 2 to y + 4
                // and so ends exactly at the new y.
                y += 4;
            }
        }
        setContentSize({width, y + kInset});
    }
    // The spaces that stood between a piece and the word joined to it.
    static std::string spaceBetween(const Piece& last, float x, const Font& f, const TextMeasurer& m) {
        const float gap = x - last.rect.maxX();
        // The floor of 1 keeps the division sound if a font reports no width for a blank. With a
        // blank 4 wide, a gap of 8 gives two blanks.
        const float space = std::max(1.0f, m.width(" ", f));
        return std::string(std::size_t(std::max(0L, std::lround(gap / space))), ' ');
    }

    WebView& owner_;
    std::vector<WebBlock> blocks_;
    // Derived from blocks_ for the width in laidOutWidth_, and rebuilt as a whole.
    std::vector<Piece> pieces_;
    float laidOutWidth_ = -1;
};

namespace {

// Remote pages are fetched one at a time, off the main loop.
platform::SerialQueue& pageQueue() {
    static auto* queue = new platform::SerialQueue("web-pages");  // never released
    return *queue;
}

bool isLocalAddress(const std::string& url) { return url.rfind("file://", 0) == 0 || (!url.empty() && url.front() == '/'); }

bool isWebAddress(const std::string& url) {
    auto parts = platform::url::parse(url);
    return parts && (parts->scheme == "http" || parts->scheme == "https");
}

// "https://host:port" of a web address.
std::string originOf(const std::string& url) {
    // The search starts behind "://", whose own slashes would otherwise end the origin. Port and
    // host stay in; path, query and fragment go.
    const std::size_t host = url.find("://");
    return url.substr(0, url.find_first_of("/?#", host == std::string::npos ? 0 : host + 3));
}

// Needed because show() reads its input as HTML: an '&' or '<' in an address would be taken for an
// entity or a tag. Quotes stay, so the result fits between tags, not inside an attribute.
std::string escapedHtml(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out += c;
    }
    return out;
}

// What a fetched answer may be shown as: a page, or text.
bool isPageType(const std::string& contentType) {
    // Parameters and case do not count: "Text/HTML; charset=utf-8" becomes "text/html". A blank
    // type is trimmed to nothing and accepted as a page.
    std::string type = lower(contentType.substr(0, contentType.find(';')));
    type.erase(0, type.find_first_not_of(" \t"));
    type.erase(type.find_last_not_of(" \t") + 1);
    return type.empty() || type == "text/html" || type == "text/plain" || type == "application/xhtml+xml";
}

}  // namespace

WebView::WebView() : WebView(Rect{}) {}

WebView::WebView(const Rect& frame) : View(frame) {
    page_ = std::make_shared<Page>(*this);
    addSubview(page_);
    setBackgroundColor(Color::white());
}

WebView::~WebView() {
    // A fetch can outlive the view, since its job holds only a weak pointer; cancelling tells it
    // that nobody waits for the answer.
    if (fetching_) fetching_->cancel();
}

bool WebView::showsRemotePagesInPlace(const std::string& url) {
    return isWebAddress(url) && platform::url::isEncryptedOrLoopback(url);
}

ScrollView& WebView::scrollView() { return *page_; }

// A new width reaches the page here and makes its next layOut() break the lines afresh.
void WebView::layoutSubviews() { page_->setFrame(bounds()); }

void WebView::show(const std::string& html) {
    // On a reload `html` can be html_ itself, so html_ must not be cleared or changed before the
    // readings below are done.
    html_ = html;
    links_.clear();
    text_ = htmlToText(html, &links_);
    page_->setBlocks(htmlToBlocks(html));
}

Rect WebView::rectForLink(const std::string& url) const { return page_->rectForLink(url); }

std::string WebView::resolvedURL(const std::string& url) const {
    // A colon before the first slash marks a scheme, so "mailto:x" is complete as it stands, while
    // "a/b:c" is still relative.
    const std::size_t colon = url.find(':');
    if (url.empty() || (colon != std::string::npos && colon < url.find('/'))) return url;
    const bool onWebPage = isWebAddress(url_);
    if (url.front() == '/') {
        if (!onWebPage) return url;  // a path of this machine
        // From a web page: the same scheme ("//host/..."), or the root of the page's site.
        if (url.rfind("//", 0) == 0) return url_.substr(0, url_.find(':') + 1) + url;
        return originOf(url_) + url;
    }
    // Relative: beside the page's own address (a folder address ends with '/').
    const std::string here = url_.substr(0, url_.find_first_of("?#"));
    // With no path after the host, the last slash is the one in "://", and cutting there would
    // replace the host with the link.
    if (onWebPage && here == originOf(here)) return here + "/" + url;
    const std::size_t slash = here.rfind('/');
    if (slash == std::string::npos || url_ == "about:blank") return url;
    // Seen from "/docs/a.html", the link "b.html" becomes "/docs/b.html".
    return here.substr(0, slash + 1) + url;
}

std::uint64_t WebView::beginLoad() {
    if (fetching_) {
        fetching_->cancel();
        fetching_.reset();
    }
    // Callbacks waiting with an earlier number no longer match and do nothing, even when
    // cancelling came too late to stop them.
    return ++generation_;
}

void WebView::finishOnNextTurn(std::uint64_t generation) {
    std::weak_ptr<View> self = weak_from_this();
    platform::MainLoop::main().post([self, generation] {
        auto v = self.lock();
        auto* wv = static_cast<WebView*>(v.get());
        // The load may have been stopped or replaced, or the view released, between posting and
        // this turn.
        if (!wv || generation != wv->generation_ || !wv->loading_) return;
        // Cleared before the delegate is called, so the delegate sees a finished load and may
        // start another from inside the call.
        wv->loading_ = false;
        if (auto d = wv->delegate_.lock()) d->webViewDidFinishLoad(*wv);
    });
}

void WebView::loadHTMLString(const std::string& html, const std::string& baseURL) {
    auto d = delegate_.lock();
    std::string url = baseURL.empty() ? "about:blank" : baseURL;
    // Asked before beginLoad(), so a refusal leaves the present page and any running load
    // untouched.
    if (d && !d->webViewShouldStartLoadWithRequest(*this, url, WebViewNavigationType::Other)) return;
    const std::uint64_t generation = beginLoad();
    url_ = url;
    show(html);
    loading_ = true;
    if (d) d->webViewDidStartLoad(*this);
    finishOnNextTurn(generation);
}

void WebView::loadRequest(const std::string& url) { load(url, WebViewNavigationType::Other); }

void WebView::userTappedLink(const std::string& url) {
    if (url.empty() || url.front() == '#') return;  // a place on this page: it is all shown
    // Resolving comes before the check for local addresses: on a web page "/a" means the root of
    // that site, and only the resolved form shows this.
    const std::string target = resolvedURL(url);
    // A page from the web never reads the files of this machine.
    if (isWebAddress(url_) && isLocalAddress(target)) return;
    load(target, WebViewNavigationType::LinkClicked);
}

bool WebView::openOutside(const std::string& url) {
    if (Application::shared().openURL(url)) return true;
    if (auto d = delegate_.lock())
        d->webViewDidFailLoadWithError(*this, {WebViewError::Code::CannotOpenOutside, url, "no program opened the address"});
    return false;
}

// The order of the cases matters: pages the view can fetch come first, then local paths are picked
// out, and an address left without a path goes outside. Only a tapped link keeps the old page in
// that case; other requests replace it with a notice.
void WebView::load(const std::string& url, WebViewNavigationType type) {
    auto d = delegate_.lock();
    if (d && !d->webViewShouldStartLoadWithRequest(*this, url, type)) return;
    if (showsRemotePagesInPlace(url)) {
        fetch(url);
        return;
    }
    std::string path;
    if (url.rfind("file://", 0) == 0) path = url.substr(7);
    else if (!url.empty() && url.front() == '/') path = url;
    if (path.empty() && type == WebViewNavigationType::LinkClicked) {
        // A followed link this view cannot show opens outside; the page it was on stays.
        openOutside(url);
        return;
    }
    if (path.empty()) {
        // Not fetched here: the address goes to the system, and the page says where it went.
        const bool opened = Application::shared().openURL(url);
        beginLoad();
        url_ = url;
        show("<p>" + std::string(opened ? "Opened outside: " : "No web browser found to open ") + escapedHtml(url) + "</p>");
        // The delegate hears the start and the outcome within this same call, not on a later turn
        // as with a file.
        if (d) d->webViewDidStartLoad(*this);
        if (d && opened) d->webViewDidFinishLoad(*this);
        if (d && !opened)
            d->webViewDidFailLoadWithError(*this, {WebViewError::Code::CannotOpenOutside, url, "no program opened the address"});
        return;
    }
    std::ifstream in(path, std::ios::binary);
    // The file is opened before beginLoad(), so a failure keeps the page on show and any load
    // under way, and the delegate hears the failure without a start.
    if (!in) {
        if (d) d->webViewDidFailLoadWithError(*this, {WebViewError::Code::CannotLoad, url, "The file could not be read: " + path});
        return;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    const std::uint64_t generation = beginLoad();
    url_ = url;
    loading_ = true;
    show(ss.str());
    if (d) d->webViewDidStartLoad(*this);
    finishOnNextTurn(generation);
}

// The old page and url_ stay until the answer arrives; fetched() replaces them, and only on
// success.
void WebView::fetch(const std::string& url) {
    const std::uint64_t generation = beginLoad();
    auto cancellation = std::make_shared<platform::HttpCancellation>();
    fetching_ = cancellation;
    loading_ = true;
    if (auto d = delegate_.lock()) d->webViewDidStartLoad(*this);
    std::weak_ptr<View> self = weak_from_this();
    // The job works on its own copies and does not touch the view from the queue; the view is
    // reached again after the post to the main loop. The token is shared, so beginLoad() can
    // cancel the job while it waits or runs.
    pageQueue().async([self, generation, url, cancellation] {
        platform::HttpRequest request;
        request.url = url;
        request.connectTimeout = kRemotePageTimeoutSeconds;
        request.totalTimeout = kRemotePageTimeoutSeconds;
        request.maxResponseBytes = kRemotePageMaxBytes;
        request.setHeader("Accept", "text/html, text/plain;q=0.8");
        const platform::HttpResponse answer = platform::HttpClient::perform(request, cancellation);
        std::optional<std::string> page;
        std::string why;
        if (!answer.isSuccess())
            why = answer.description();
        else if (!isPageType(answer.header("Content-Type")))
            why = "not a page: " + answer.header("Content-Type");
        else
            page = platform::validUtf8(answer.body);
        // An empty `page` means failure, with the reason in `why`; a page with no text is still a
        // success.
        platform::MainLoop::main().post([self, generation, url, page = std::move(page), why] {
            if (auto v = std::static_pointer_cast<WebView>(self.lock())) v->fetched(generation, url, page, why);
        });
    });
}

void WebView::fetched(std::uint64_t generation, const std::string& url, const std::optional<std::string>& page,
                      const std::string& why) {
    if (generation != generation_ || !loading_) return;  // stopped, or another load came after
    loading_ = false;
    // The load's state is settled before the delegate is called, so a load started from there does
    // not find this fetch still pending.
    fetching_.reset();
    auto d = delegate_.lock();
    if (!page) {
        if (d) d->webViewDidFailLoadWithError(*this, {WebViewError::Code::CannotLoad, url, "The page could not be fetched: " + why});
        return;
    }
    url_ = url;
    show(*page);
    if (d) d->webViewDidFinishLoad(*this);
}

void WebView::stopLoading() {
    loading_ = false;
    // Raising the generation makes a waiting finish or fetch answer fall away; the delegate is not
    // told about the stop.
    beginLoad();
}

void WebView::reload() {
    // A page given as a string without a base address has nothing to be read from again, so the
    // kept HTML is used. With a base address, the reload goes to that address instead.
    if (url_.empty() || url_ == "about:blank") loadHTMLString(html_);
    else load(url_, WebViewNavigationType::Reload);
}

}  // namespace ui
