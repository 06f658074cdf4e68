#include "ui/TextLayout.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>
#include <vector>

namespace ui {

namespace {

const char* kEllipsis = "\xE2\x80\xA6";

bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

bool wraps(LineBreakMode mode) { return mode == LineBreakMode::WordWrap || mode == LineBreakMode::CharacterWrap; }

// The most bytes one line of `width` holds: 32 a font size, more than any script packs into
// that width (the narrowest letters, accents stacked on letters, emoji joined of seven
// characters). Only a run of characters without width reaches it, and then the line ends there:
// whatever the text, a line is looked for in a bounded part of it.
std::size_t lineBytes(const Font& font, float width) {
    const float ems = std::ceil(std::max(width, 0.0f) / std::max(font.size(), 1.0f));
    return 256 + 32 * std::size_t(std::min(ems, 65536.0f));
}

// A character more can make a text narrower: lam and alef become one glyph narrower than the
// lam alone, a letter's wide final form gives way to its narrow joined one. What is lost is made
// up within a few characters (two at most in the scripts shaped here): a text longer by this
// many characters or more is never the narrower. So once this many lengths in a row do not fit,
// no longer one does.
constexpr std::size_t kCatchUp = 4;

// The most characters, up to `most`, for which `measure` says they fit; 0 when none do (0 itself
// is not asked). Tried first: `guess`, then on up from it by steps doubling from `step` while
// they fit, or down from it by steps doubling from 1 until one does; halving between the last
// two finds where they stop fitting. Then every fit found is looked past by `span` characters
// (kCatchUp, or twice that for a text kept at both ends): what trying every length finds, for
// a few lengths measured more.
template <class Measure>
std::size_t longestThatFits(std::size_t most, std::size_t span, std::size_t guess, std::size_t step,
                            Measure&& measure) {
    std::vector<std::pair<std::size_t, bool>> known;  // each length is measured once
    auto fits = [&](std::size_t k) {
        for (const auto& [at, fit] : known)
            if (at == k) return fit;
        const bool fit = measure(k);
        known.emplace_back(k, fit);
        return fit;
    };
    std::size_t lo = 0, hi = most + 1;  // lo fits (or is 0), hi does not (or is past the most)
    auto up = [&](std::size_t by) {
        for (std::size_t k = std::min(lo + by, most); k > lo; by *= 2, k = std::min(lo + by, most)) {
            if (!fits(k)) {
                hi = k;
                return;
            }
            lo = k;
        }
    };
    guess = std::min(guess, most);
    if (guess > 0 && fits(guess)) {
        lo = guess;
        up(step);
    } else if (guess > 0) {
        hi = guess;
        for (std::size_t by = 1; by < hi; by *= 2) {
            if (fits(hi - by)) {
                lo = hi - by;
                break;
            }
            hi -= by;
        }
    }
    for (;;) {
        while (hi - lo > 1) {
            const std::size_t mid = lo + (hi - lo) / 2;
            (fits(mid) ? lo : hi) = mid;
        }
        // lo fits and lo + 1 does not: a longer one fits only within the span.
        std::size_t next = 0;
        for (std::size_t k = lo + 2; k <= std::min(most, lo + span) && next == 0; ++k)
            if (fits(k)) next = k;
        if (next == 0) return lo;
        // Past a narrowing: on up from there.
        lo = next;
        hi = most + 1;
        up(1);
    }
}

// The measurer's character bounds of `text`, made safe to step by: rising, from 0 to the end,
// never inside a code point. A bound told twice (a measurer that mapped both halves of a UTF-16
// pair to one byte did) would make a character of no bytes, which "fits" in any width and
// leaves a line where it was: every character here holds at least one byte.
std::vector<std::size_t> boundsOf(std::string_view text, const TextMeasurer& m) {
    std::vector<std::size_t> told = m.characterBounds(text), out{0};
    out.reserve(told.size() + 1);
    for (std::size_t b : told)
        if (b > out.back() && b < text.size() && !continuation(text[b])) out.push_back(b);
    if (!text.empty()) out.push_back(text.size());
    return out;
}

// The first `len` bytes of `line` (or its last, `fromEnd`) as whole characters, and their bounds
// (offsets within, then the end). The measurer is asked about a little more than the window, so
// that the window's edge is not taken for a character's.
std::string_view characters(std::string_view line, std::size_t len, bool fromEnd, const TextMeasurer& m,
                            std::vector<std::size_t>& bounds) {
    constexpr std::size_t kContext = 64;
    if (len >= line.size()) {
        bounds = boundsOf(line, m);
        return line;
    }
    if (!fromEnd) {
        std::size_t look = std::min(line.size(), len + kContext);
        while (look < line.size() && continuation(line[look])) ++look;
        bounds = boundsOf(line.substr(0, look), m);
        // Up to the last bound within the window; a character longer than it is taken whole.
        auto past = std::upper_bound(bounds.begin(), bounds.end(), len);
        if (past - bounds.begin() < 2) past = std::min(bounds.begin() + 2, bounds.end());
        bounds.erase(past, bounds.end());
        return line.substr(0, bounds.back());
    }
    std::size_t from = line.size() - len, look = from > kContext ? from - kContext : 0;
    while (look > 0 && continuation(line[look])) --look;
    bounds = boundsOf(line.substr(look), m);
    for (std::size_t& b : bounds) b += look;
    auto begin = std::lower_bound(bounds.begin(), bounds.end(), from);
    if (bounds.end() - begin < 2) begin = bounds.end() - std::min<std::ptrdiff_t>(2, std::ssize(bounds));
    bounds.erase(bounds.begin(), begin);
    const std::size_t start = bounds.front();
    for (std::size_t& b : bounds) b -= start;
    return line.substr(start);
}

// The longest start of a line (or end, `fromEnd`) that fits `width`, looked for in a window of
// the line that grows from `first` bytes while what fits reaches near its end, up to a line's
// most bytes.
struct Fit {
    std::string_view window;          // the start (or end) of the line looked at, whole characters
    std::vector<std::size_t> bounds;  // its characters' bounds, then its end
    std::size_t n = 0;                // how many of them fit
    bool whole = false;               // the whole line fits
    std::size_t count() const { return bounds.size() - 1; }
    // How many a line shows: at least one, even when it does not fit.
    std::size_t shown() const { return std::min(count(), std::max<std::size_t>(n, 1)); }
};

Fit fitWithin(std::string_view line, const Font& font, float width, const TextMeasurer& m, bool fromEnd = false,
              std::size_t first = 256) {
    const std::size_t most = lineBytes(font, width);
    Fit f;
    for (std::size_t window = std::min(std::max<std::size_t>(first, 1), most);; window = std::min(window * 4, most)) {
        f.window = characters(line, window, fromEnd, m, f.bounds);
        const std::size_t count = f.count();
        f.n = longestThatFits(count, kCatchUp, 16, 16, [&](std::size_t k) {
            const std::string_view s = fromEnd ? f.window.substr(f.bounds[count - k]) : f.window.substr(0, f.bounds[k]);
            return m.width(std::string(s), font) <= width;
        });
        f.whole = f.n == count && f.window.size() == line.size();
        // More past the window may fit unless enough lengths in a row at its end do not.
        if (f.n + kCatchUp <= count || f.window.size() == line.size() || window >= most) return f;
    }
}

// Where a line that holds the first `cut` bytes of `rest` (the paragraph from `pos` on) ends
// when it breaks between words: after its last space, as words wrap. A word holding '/' that is
// longer than a whole line (a file's path in a failure's reason) begins on the line and breaks
// after its last '/' that fits, so that each line ends with a folder; only a part between two
// slashes that is longer than a line is cut inside.
std::size_t wordBreak(std::string_view para, std::size_t pos, std::string_view rest, std::size_t cut,
                      const Font& font, float width, const TextMeasurer& m) {
    const std::size_t space = rest.rfind(' ', cut);
    const bool afterSpace = space != std::string_view::npos && space > 0;  // a leading space breaks nothing
    if (afterSpace && space == cut) return cut;  // a word ends right where the line is full
    const std::size_t wordStart = space == std::string_view::npos ? 0 : space + 1;
    // A slash that begins the word would stand alone on the line.
    const std::size_t slash = cut > 0 ? rest.rfind('/', cut - 1) : std::string_view::npos;
    if (slash != std::string_view::npos && slash > wordStart) {
        bool longerThanALine = wordStart == 0;  // the line began inside it and is full
        if (!longerThanALine) {
            // Measured as far as a few windows reach: enough to tell, without measuring (or
            // looking through) a word of any length whole.
            const std::size_t from = pos + wordStart;
            const std::string_view ahead = para.substr(from, 4 * rest.size());
            std::size_t len = std::min(ahead.find(' '), ahead.size());
            while (from + len < para.size() && len > 0 && continuation(para[from + len])) --len;
            longerThanALine = m.width(std::string(para.substr(from, len)), font) > width;
        }
        if (longerThanALine) return slash + 1;
    }
    return afterSpace ? space : cut;
}

// Lines of one paragraph, at most `limit` of them (0: all).
void wrapParagraph(std::string_view para, const Font& font, float width, bool byWord, const TextMeasurer& m,
                   std::size_t limit, std::vector<std::string>& out) {
    // An empty paragraph (two line breaks in a row) is a blank line.
    if (width <= 0 || para.empty()) {
        out.emplace_back(para);
        return;
    }
    std::size_t pos = 0, made = 0;
    std::size_t window = 256;  // bytes looked at first for a line: twice the line before, at least 256
    while (pos < para.size()) {
        if (limit > 0 && made == limit) return;
        const Fit fit = fitWithin(para.substr(pos), font, width, m, false, window);
        const std::string_view rest = fit.window;
        std::size_t cut = fit.bounds[fit.shown()];
        if (pos + cut >= para.size()) {
            out.emplace_back(para.substr(pos));
            return;
        }
        if (byWord) cut = wordBreak(para, pos, rest, cut, font, width, m);
        // A line takes at least its first character, whatever the width: the paragraph moves on.
        cut = std::max(cut, fit.bounds[1]);
        std::string_view line = rest.substr(0, cut);
        while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
        out.emplace_back(line);
        ++made;
        pos += cut;
        while (pos < para.size() && para[pos] == ' ') ++pos;
        window = std::max<std::size_t>(256, 2 * cut);
    }
}

std::string truncate(std::string_view line, const Font& font, float width, LineBreakMode mode,
                     const TextMeasurer& m) {
    if (width <= 0) return std::string(line);
    const Fit head = fitWithin(line, font, width, m);
    if (head.whole) return std::string(line);
    if (mode == LineBreakMode::Clip || wraps(mode))
        return std::string(head.window.substr(0, head.bounds[head.shown()]));
    // Keep as many characters as fit beside the ellipsis; at least the ellipsis itself. What is
    // kept beside it fits without it, so only the start (and end) that fit are looked at, and the
    // number kept is looked for from about the most that fit down.
    const std::size_t atStart = head.n;
    Fit tail;
    std::size_t most = atStart;
    if (mode == LineBreakMode::TruncateHead || mode == LineBreakMode::TruncateMiddle) {
        tail = fitWithin(line, font, width, m, true);
        most = tail.n;
    }
    // The head keeps one character more than the tail when the number is odd.
    if (mode == LineBreakMode::TruncateMiddle) most = std::min(2 * atStart, 2 * tail.n + 1);
    // A cut keeps fewer characters than the line has: told when the windows meet.
    if (head.window.size() == line.size()) most = std::min(most, head.count() - 1);
    else if (tail.window.size() == line.size()) most = std::min(most, tail.count() - 1);
    else if (head.window.size() + tail.window.size() >= line.size())
        most = std::min(most, boundsOf(line, m).size() - 2);
    auto candidate = [&](std::size_t keep) {
        switch (mode) {
        case LineBreakMode::TruncateHead:
            return kEllipsis + std::string(tail.window.substr(tail.bounds[tail.count() - keep]));
        case LineBreakMode::TruncateMiddle: {
            const std::size_t h = (keep + 1) / 2, t = keep - h;
            return std::string(head.window.substr(0, head.bounds[h])) + kEllipsis +
                   std::string(tail.window.substr(tail.bounds[tail.count() - t]));
        }
        default: {
            std::string_view kept = head.window.substr(0, head.bounds[keep]);
            while (!kept.empty() && kept.back() == ' ') kept.remove_suffix(1);
            return std::string(kept) + kEllipsis;
        }
        }
    };
    // Kept at both ends, a middle cut's width catches up over twice the characters, and what it
    // keeps is about what fits at one end.
    const bool middle = mode == LineBreakMode::TruncateMiddle;
    const std::size_t span = middle ? 2 * kCatchUp : kCatchUp;
    const std::size_t guess = middle ? std::max(atStart, tail.n) : most;
    return candidate(longestThatFits(most, span, guess, 1, [&](std::size_t keep) {
        return m.width(candidate(keep), font) <= width;
    }));
}

}  // namespace

std::string truncateLine(const std::string& line, const Font& font, float width, LineBreakMode mode,
                         const TextMeasurer& m) {
    return truncate(line, font, width, mode, m);
}

std::size_t tailThatFits(const std::string& line, const Font& font, float width, const TextMeasurer& m) {
    // Only the line's end is looked at: a window that grows while the whole of it fits.
    const Fit end = fitWithin(line, font, width, m, true);
    return line.size() - end.window.size() + end.bounds[end.count() - end.shown()];
}

bool fitsOnALine(const std::string& text, const Font& font, float width, const TextMeasurer& m) {
    return fitWithin(text, font, width, m).whole;
}

std::vector<std::string> layoutLines(const std::string& text, const Font& font, float width, int maxLines,
                                     LineBreakMode mode, const TextMeasurer& m) {
    std::vector<std::string> lines;
    const bool byWord = mode != LineBreakMode::CharacterWrap;
    const LineBreakMode cut = wraps(mode) ? LineBreakMode::Clip : mode;
    // Paragraphs end at line breaks; carriage returns are dropped, and a break that ends the
    // text starts no paragraph of its own. Only the paragraphs the lines need are looked at.
    std::string withoutReturns;
    auto paragraph = [&](std::size_t from, std::size_t to) -> std::string_view {
        std::string_view p = std::string_view(text).substr(from, to - from);
        if (p.find('\r') == std::string_view::npos) return p;
        withoutReturns.clear();
        for (char c : p)
            if (c != '\r') withoutReturns += c;
        return withoutReturns;
    };
    if (maxLines == 1) {
        // One line: the first paragraph, cut by the mode; a tail cut shows that more follows.
        const std::size_t br = text.find('\n');
        const std::string_view first = paragraph(0, std::min(br, text.size()));
        bool more = false;
        if (br != std::string::npos)
            for (std::size_t i = br + 1; i < text.size() && !more; ++i) more = text[i] != '\r';
        if (more && cut == LineBreakMode::TruncateTail) {
            // The ellipsis goes after what can be looked at of the paragraph: a line's most bytes.
            const std::string_view seen = width > 0 ? first.substr(0, lineBytes(font, width) + 4) : first;
            lines.push_back(truncate(std::string(seen) + kEllipsis, font, width, cut, m));
        } else {
            lines.push_back(truncate(first, font, width, cut, m));
        }
        return lines;
    }
    const std::size_t limit = maxLines > 0 ? std::size_t(maxLines) + 1 : 0;  // one more tells that more follows
    for (std::size_t from = 0; from <= text.size();) {
        std::size_t br = text.find('\n', from);
        if (br == std::string::npos) br = text.size();
        const std::string_view para = paragraph(from, br);
        if (br == text.size() && para.empty() && from > 0) break;  // after the closing break
        wrapParagraph(para, font, width, byWord, m, limit > 0 ? limit - lines.size() : 0, lines);
        if (limit > 0 && lines.size() >= limit) break;
        from = br + 1;
    }
    if (maxLines > 0 && int(lines.size()) > maxLines) {
        // The last shown line carries what follows, cut by the mode.
        std::string last = std::move(lines[maxLines - 1]);
        lines.resize(maxLines);
        // More text follows, so a tail cut always shows the ellipsis.
        lines.back() = truncate(cut == LineBreakMode::TruncateTail ? last + kEllipsis : last, font, width, cut, m);
    }
    return lines;
}

Size measureText(const std::string& text, const Font& font, Size constraint, LineBreakMode mode, int maxLines,
                 const TextMeasurer& m) {
    if (text.empty()) return {0, 0};
    float lh = m.lineHeight(font);
    if (constraint.height > 0) {
        int fit = std::max(1, int(std::floor(constraint.height / lh + 1e-3f)));
        maxLines = maxLines > 0 ? std::min(maxLines, fit) : fit;
    }
    auto lines = layoutLines(text, font, constraint.width, maxLines, mode, m);
    float w = 0;
    for (const auto& l : lines) w = std::max(w, m.width(l, font));
    if (constraint.width > 0) w = std::min(w, constraint.width);
    return {std::ceil(w), std::ceil(lh * float(lines.size()))};
}

float fittingFontSize(const std::string& text, const Font& font, float width, float minimumSize,
                      const TextMeasurer& m) {
    const float size = font.size();
    if (width <= 0) return size;
    // Whether it fits as it is, from about a line of it.
    const Fit atSize = fitWithin(text, font, width, m);
    if (atSize.whole) return size;
    const float lowest = std::min(minimumSize, size);
    // A text longer than what was looked at is measured whole below only once it is known to
    // fit at the smallest size, from about a line of it at that size.
    if (atSize.window.size() < text.size() && !fitWithin(text, font.withSize(lowest), width, m).whole) return lowest;
    const float full = m.width(text, font);
    // Halving the range between the smallest size and the font's until it is narrower than a
    // twentieth of a point. Each face size tried is a face to load, and all but one are never
    // drawn: the halving is followed on widths guessed in proportion to the size the face is set
    // at, then the two ends where it stopped are measured. Widths grow with the size, so a
    // fitting lower end and an overflowing upper one mean that every decision on the way holds.
    // When an end does not hold, the halving is followed again with the face sizes measured so
    // far answered by their measurement. Either way the size found is the one a measured halving
    // finds.
    const float fullFace = m.faceSize(font);
    // Whether the text fits, by the size of the face: sizes set at the same face measure alike.
    std::vector<std::pair<float, bool>> measured{{fullFace, false}};
    auto known = [&](float face) -> const bool* {
        for (const auto& [at, fit] : measured)
            if (at == face) return &fit;
        return nullptr;
    };
    auto fits = [&](float s) {
        const float face = m.faceSize(font.withSize(s));
        if (const bool* fit = known(face)) return *fit;
        return fullFace > 0 && full * (face / fullFace) <= width;
    };
    auto measure = [&](float s) {
        const float face = m.faceSize(font.withSize(s));
        if (const bool* fit = known(face)) return *fit;
        const bool fit = m.width(text, font.withSize(s)) <= width;
        measured.emplace_back(face, fit);
        return fit;
    };
    auto halve = [&](auto&& fit) {
        float lo = lowest, hi = size;
        for (int i = 0; i < 20 && hi - lo > 0.05f; ++i) {
            const float mid = (lo + hi) / 2;
            if (fit(mid)) lo = mid;
            else hi = mid;
        }
        return std::pair{lo, hi};
    };
    // Each round that does not hold measures a face size more, so a few settle it; past them
    // (widths that do not grow with the size) the halving measures every step.
    for (int round = 0; round < 8; ++round) {
        const auto [lo, hi] = halve(fits);
        // The smallest size is the answer whether or not it fits (no size above it did).
        const bool loHolds = lo == lowest || measure(lo);
        const bool hiHolds = !measure(hi);
        if (loHolds && hiHolds) return lo;
    }
    if (m.width(text, font.withSize(lowest)) > width) return lowest;
    return halve([&](float s) { return m.width(text, font.withSize(s)) <= width; }).first;
}

}  // namespace ui
