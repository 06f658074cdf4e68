#include "ui/TextLayout.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>
#include <vector>

namespace ui {

namespace {

const char* kEllipsis = "\xE2\x80\xA6";

// Byte offsets of each code point's start, plus the end.
std::vector<std::size_t> codePoints(const std::string& s) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < s.size(); ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) out.push_back(i);
    out.push_back(s.size());
    return out;
}

// A line break ends a paragraph; one that ends the text starts no line of its own.
std::vector<std::string> splitParagraphs(const std::string& text) {
    std::vector<std::string> out(1);
    for (char c : text) {
        if (c == '\n') out.emplace_back();
        else if (c != '\r') out.back() += c;
    }
    if (out.size() > 1 && out.back().empty()) out.pop_back();
    return out;
}

// Longest prefix (in code points) of s that fits width, or the longest suffix `fromEnd`; at
// least one code point. Grows the candidate exponentially first, so that only about a line's
// worth of text is ever measured.
std::size_t fitPrefix(const std::string& s, const std::vector<std::size_t>& cps, const Font& font, float width,
                      const TextMeasurer& m, bool fromEnd = false) {
    std::size_t count = cps.size() - 1;
    if (count == 0) return 0;
    auto fits = [&](std::size_t k) {
        return m.width(fromEnd ? s.substr(cps[count - k]) : s.substr(0, cps[k]), font) <= width;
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
    if (!fits(lo)) return 1;
    while (lo < hi) {
        std::size_t mid = (lo + hi + 1) / 2;
        if (fits(mid)) lo = mid;
        else hi = mid - 1;
    }
    return lo;
}

// Where a line that holds the first `cut` bytes of `rest` (the paragraph from `pos` on) ends
// when it breaks between words: after its last space, as words wrap. A word holding '/' that is
// longer than a whole line (a file's path in a failure's reason) begins on the line and breaks
// after its last '/' that fits, so that each line ends with a folder; only a part between two
// slashes that is longer than a line is cut inside.
std::size_t wordBreak(const std::string& para, std::size_t pos, const std::string& rest, std::size_t cut,
                      const Font& font, float width, const TextMeasurer& m) {
    const std::size_t space = rest.rfind(' ', cut);
    const bool afterSpace = space != std::string::npos && space > 0;  // a leading space breaks nothing
    if (afterSpace && space == cut) return cut;  // a word ends right where the line is full
    const std::size_t wordStart = space == std::string::npos ? 0 : space + 1;
    // A slash that begins the word would stand alone on the line.
    const std::size_t slash = cut > 0 ? rest.rfind('/', cut - 1) : std::string::npos;
    if (slash != std::string::npos && slash > wordStart) {
        bool longerThanALine = wordStart == 0;  // the line began inside it and is full
        if (!longerThanALine) {
            // Measured as far as a few windows reach: enough to tell, without measuring a
            // word of any length whole.
            const std::size_t from = pos + wordStart;
            std::size_t end = std::min(para.find(' ', from), para.size());
            std::size_t len = std::min(end - from, 4 * rest.size());
            while (from + len < para.size() && len > 0 && (static_cast<unsigned char>(para[from + len]) & 0xC0) == 0x80)
                --len;
            longerThanALine = m.width(para.substr(from, len), font) > width;
        }
        if (longerThanALine) return slash + 1;
    }
    return afterSpace ? space : cut;
}

void wrapParagraph(const std::string& para, const Font& font, float width, bool byWord, const TextMeasurer& m,
                   std::vector<std::string>& out) {
    // An empty paragraph (two line breaks in a row) is a blank line.
    if (width <= 0 || para.empty()) {
        out.push_back(para);
        return;
    }
    std::size_t pos = 0;
    std::size_t window = 256;  // bytes looked at for one line; grows when a line is longer
    while (pos < para.size()) {
        std::string rest;
        std::vector<std::size_t> cps;
        std::size_t n = 0;
        for (;;) {
            rest = para.substr(pos, std::min(para.size() - pos, window));
            cps = codePoints(rest);
            n = fitPrefix(rest, cps, font, width, m);
            if (n + 1 < cps.size() || rest.size() == para.size() - pos) break;
            window *= 4;  // the whole window fits on the line: look further
        }
        std::size_t cut = cps[n];
        if (cut >= para.size() - pos) {
            out.push_back(para.substr(pos));
            return;
        }
        if (byWord) cut = wordBreak(para, pos, rest, cut, font, width, m);
        std::string line = rest.substr(0, cut);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out.push_back(line);
        pos += cut;
        while (pos < para.size() && para[pos] == ' ') ++pos;
    }
}

}  // namespace

std::string truncateLine(const std::string& line, const Font& font, float width, LineBreakMode mode,
                         const TextMeasurer& m) {
    if (width <= 0 || m.width(line, font) <= width) return line;
    auto cps = codePoints(line);
    std::size_t count = cps.size() - 1;
    if (mode == LineBreakMode::Clip || mode == LineBreakMode::WordWrap || mode == LineBreakMode::CharacterWrap) {
        return line.substr(0, cps[fitPrefix(line, cps, font, width, m)]);
    }
    // Keep as many characters as fit beside the ellipsis; at least the ellipsis itself.
    for (std::size_t keep = count; keep-- > 0;) {
        std::string candidate;
        switch (mode) {
        case LineBreakMode::TruncateHead:
            candidate = kEllipsis + line.substr(cps[count - keep]);
            break;
        case LineBreakMode::TruncateMiddle: {
            std::size_t head = (keep + 1) / 2, tail = keep - head;
            candidate = line.substr(0, cps[head]) + kEllipsis + line.substr(cps[count - tail]);
            break;
        }
        default: {
            std::string head = line.substr(0, cps[keep]);
            while (!head.empty() && head.back() == ' ') head.pop_back();
            candidate = head + kEllipsis;
            break;
        }
        }
        if (m.width(candidate, font) <= width || keep == 0) return candidate;
    }
    return kEllipsis;
}

std::size_t tailThatFits(const std::string& line, const Font& font, float width, const TextMeasurer& m) {
    // Only the line's end is looked at: a window that grows while the whole of it fits.
    for (std::size_t window = 256;; window *= 4) {
        std::size_t from = line.size() > window ? line.size() - window : 0;
        while (from > 0 && (static_cast<unsigned char>(line[from]) & 0xC0) == 0x80) --from;
        const std::string rest = line.substr(from);
        const auto cps = codePoints(rest);
        const std::size_t n = fitPrefix(rest, cps, font, width, m, true);
        if (n + 1 < cps.size() || from == 0) return from + cps[cps.size() - 1 - n];
    }
}

std::vector<std::string> layoutLines(const std::string& text, const Font& font, float width, int maxLines,
                                     LineBreakMode mode, const TextMeasurer& m) {
    std::vector<std::string> lines;
    bool byWord = mode != LineBreakMode::CharacterWrap;
    for (const auto& para : splitParagraphs(text)) {
        if (maxLines == 1) lines.push_back(para);
        else wrapParagraph(para, font, width, byWord, m, lines);
        if (maxLines > 0 && int(lines.size()) > maxLines) break;
    }
    if (maxLines > 0 && int(lines.size()) > maxLines) {
        // The last shown line carries what follows, cut by the mode.
        std::string last = lines[maxLines - 1];
        lines.resize(maxLines);
        LineBreakMode cut = (mode == LineBreakMode::WordWrap || mode == LineBreakMode::CharacterWrap)
                                ? LineBreakMode::Clip
                                : mode;
        // More text follows, so a tail cut always shows the ellipsis.
        lines.back() = truncateLine(cut == LineBreakMode::TruncateTail ? last + kEllipsis : last, font, width, cut, m);
    } else if (maxLines == 1 && !lines.empty()) {
        LineBreakMode cut = (mode == LineBreakMode::WordWrap || mode == LineBreakMode::CharacterWrap)
                                ? LineBreakMode::Clip
                                : mode;
        lines[0] = truncateLine(lines[0], font, width, cut, m);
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
    const float full = m.width(text, font);
    if (full <= width) return size;
    // Halving the range between the smallest size and the font's until it is narrower than a
    // twentieth of a point. Each face size tried is a face to load, and all but one are never
    // drawn: the halving is followed on widths guessed in proportion to the size the face is set
    // at, then the two ends where it stopped are measured. Widths grow with the size, so a
    // fitting lower end and an overflowing upper one mean that every decision on the way holds.
    // When an end does not hold, the halving is followed again with the face sizes measured so
    // far answered by their measurement. Either way the size found is the one a measured halving
    // finds.
    const float lowest = std::min(minimumSize, size);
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
