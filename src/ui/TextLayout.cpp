#include "ui/TextLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

namespace ui {

namespace {

const char* kEllipsis = "\xE2\x80\xA6";

bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Byte offsets of each code point's start, plus the end.
std::vector<std::size_t> codePoints(std::string_view s) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (!continuation(s[i])) out.push_back(i);
    out.push_back(s.size());
    return out;
}

bool wraps(LineBreakMode mode) { return mode == LineBreakMode::WordWrap || mode == LineBreakMode::CharacterWrap; }

// The most bytes one line of `width` holds: 32 a font size, more than any script packs into
// that width (the narrowest letters, accents stacked on letters, emoji joined of seven
// characters). Only a run of characters without width reaches it, and then the line ends there:
// whatever the text, a line is looked for in a bounded part of it.
std::size_t lineBytes(const Font& font, float width) {
    const float ems = std::ceil(std::max(width, 0.0f) / std::max(font.size(), 1.0f));
    return 256 + 32 * std::size_t(std::min(ems, 65536.0f));
}

// Longest prefix (in code points) of s that fits width, or the longest suffix `fromEnd` (none
// when not even one code point fits). Grows the candidate exponentially first, so that only
// about a line's worth of text is ever measured.
std::size_t fitPrefix(std::string_view s, const std::vector<std::size_t>& cps, const Font& font, float width,
                      const TextMeasurer& m, bool fromEnd = false) {
    std::size_t count = cps.size() - 1;
    if (count == 0) return 0;
    auto fits = [&](std::size_t k) {
        return m.width(std::string(fromEnd ? s.substr(cps[count - k]) : s.substr(0, cps[k])), font) <= width;
    };
    std::size_t lo = 1, hi = 16;
    while (hi < count && fits(hi)) {
        lo = hi;
        hi *= 2;
    }
    if (hi >= count) {
        if (fits(count)) return count;
        hi = count - 1;
    } else {
        hi -= 1;  // hi itself does not fit
    }
    if (!fits(lo)) return 0;
    while (lo < hi) {
        std::size_t mid = (lo + hi + 1) / 2;
        if (fits(mid)) lo = mid;
        else hi = mid - 1;
    }
    return lo;
}

// The longest start of a line (or end, `fromEnd`) that fits `width`, looked for in a window of
// the line that grows from `first` bytes while the whole of it fits, up to a line's most bytes.
struct Fit {
    std::string_view window;       // the start (or end) of the line looked at, whole characters
    std::vector<std::size_t> cps;  // its code points' offsets, plus its end
    std::size_t n = 0;             // how many of them fit
    bool whole = false;            // the whole line fits
    // How many a line shows: at least one, even when it does not fit.
    std::size_t shown() const { return std::min(cps.size() - 1, std::max<std::size_t>(n, 1)); }
};

Fit fitWithin(std::string_view line, const Font& font, float width, const TextMeasurer& m, bool fromEnd = false,
              std::size_t first = 256) {
    const std::size_t most = lineBytes(font, width);
    Fit f;
    for (std::size_t window = std::min(std::max<std::size_t>(first, 1), most);; window = std::min(window * 4, most)) {
        std::size_t len = std::min(window, line.size());
        if (fromEnd) {
            while (len < line.size() && continuation(line[line.size() - len])) ++len;
            f.window = line.substr(line.size() - len);
        } else {
            while (len < line.size() && continuation(line[len])) ++len;
            f.window = line.substr(0, len);
        }
        f.cps = codePoints(f.window);
        f.n = fitPrefix(f.window, f.cps, font, width, m, fromEnd);
        const bool all = f.n + 1 == f.cps.size();
        f.whole = all && len == line.size();
        if (!all || f.whole || window >= most) return f;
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
        std::size_t cut = fit.cps[fit.shown()];
        if (pos + cut >= para.size()) {
            out.emplace_back(para.substr(pos));
            return;
        }
        if (byWord) cut = wordBreak(para, pos, rest, cut, font, width, m);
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
    if (mode == LineBreakMode::Clip || wraps(mode)) return std::string(head.window.substr(0, head.cps[head.shown()]));
    // Keep as many characters as fit beside the ellipsis; at least the ellipsis itself. What is
    // kept beside it fits without it, so only the start (and end) that fit are looked at, and
    // the number kept is halved towards the most that fit.
    const std::size_t atStart = head.n;
    Fit tail;
    std::size_t most = atStart;
    if (mode == LineBreakMode::TruncateHead || mode == LineBreakMode::TruncateMiddle) {
        tail = fitWithin(line, font, width, m, true);
        most = tail.n;
    }
    std::size_t count = std::numeric_limits<std::size_t>::max();  // characters of the line, when it matters
    if (head.window.size() == line.size()) count = head.cps.size() - 1;
    else if (tail.window.size() == line.size()) count = tail.cps.size() - 1;
    if (mode == LineBreakMode::TruncateMiddle) {
        // The head keeps one character more than the tail when the number is odd.
        most = std::min(2 * atStart, 2 * tail.n + 1);
        if (count == std::numeric_limits<std::size_t>::max() && line.size() / 4 <= most + 1) count = utf8Length(line);
    }
    if (count != std::numeric_limits<std::size_t>::max()) most = std::min(most, count - 1);
    auto candidate = [&](std::size_t keep) {
        switch (mode) {
        case LineBreakMode::TruncateHead: {
            const std::size_t tn = tail.cps.size() - 1;
            return kEllipsis + std::string(tail.window.substr(tail.cps[tn - keep]));
        }
        case LineBreakMode::TruncateMiddle: {
            const std::size_t h = (keep + 1) / 2, t = keep - h, tn = tail.cps.size() - 1;
            return std::string(head.window.substr(0, head.cps[h])) + kEllipsis +
                   std::string(tail.window.substr(tail.cps[tn - t]));
        }
        default: {
            std::string_view kept = head.window.substr(0, head.cps[keep]);
            while (!kept.empty() && kept.back() == ' ') kept.remove_suffix(1);
            return std::string(kept) + kEllipsis;
        }
        }
    };
    std::size_t lo = 0, hi = most;
    while (lo < hi) {
        const std::size_t mid = (lo + hi + 1) / 2;
        if (m.width(candidate(mid), font) <= width) lo = mid;
        else hi = mid - 1;
    }
    return candidate(lo);
}

}  // namespace

std::string truncateLine(const std::string& line, const Font& font, float width, LineBreakMode mode,
                         const TextMeasurer& m) {
    return truncate(line, font, width, mode, m);
}

std::size_t tailThatFits(const std::string& line, const Font& font, float width, const TextMeasurer& m) {
    // Only the line's end is looked at: a window that grows while the whole of it fits.
    const Fit end = fitWithin(line, font, width, m, true);
    return line.size() - end.window.size() + end.cps[end.cps.size() - 1 - end.shown()];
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
