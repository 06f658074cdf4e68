#include "ui/TextLayout.h"

#include <algorithm>
#include <cmath>
#include <string_view>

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

std::vector<std::string> splitParagraphs(const std::string& text) {
    std::vector<std::string> out(1);
    for (char c : text) {
        if (c == '\n') out.emplace_back();
        else if (c != '\r') out.back() += c;
    }
    return out;
}

// Longest prefix (in code points) of s that fits width; at least one code point. Grows the
// candidate exponentially first, so that only about a line's worth of text is ever measured.
std::size_t fitPrefix(const std::string& s, const std::vector<std::size_t>& cps, const Font& font, float width,
                      const TextMeasurer& m) {
    std::size_t count = cps.size() - 1;
    if (count == 0) return 0;
    auto fits = [&](std::size_t k) { return m.width(s.substr(0, cps[k]), font) <= width; };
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

void wrapParagraph(const std::string& para, const Font& font, float width, bool byWord, const TextMeasurer& m,
                   std::vector<std::string>& out) {
    if (width <= 0) {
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
        if (byWord) {
            // Break after the last space within the fitting prefix, if there is one.
            std::size_t space = rest.rfind(' ', cut);
            if (space != std::string::npos && space > 0 && space <= cut) cut = space;
        }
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
    float size = font.size();
    if (width <= 0 || m.width(text, font) <= width) return size;
    float lo = std::min(minimumSize, size), hi = size;
    if (m.width(text, font.withSize(lo)) > width) return lo;
    for (int i = 0; i < 20 && hi - lo > 0.05f; ++i) {
        float mid = (lo + hi) / 2;
        if (m.width(text, font.withSize(mid)) <= width) lo = mid;
        else hi = mid;
    }
    return lo;
}

}  // namespace ui
