#pragma once
// Cuts and lines found the slow, plain way: by measuring every number of characters a text can
// keep, in the characters the measurer tells (code points, or what a shaping renderer draws as
// one). What the layout finds is checked against them.
#include <string>
#include <vector>

#include "ui/TextLayout.h"

namespace everyLength {

inline const std::string kEllipsis = "\xE2\x80\xA6";

// A line cut by trying every number of characters kept, from the most down.
inline std::string cut(const std::string& line, const ui::Font& font, float width, ui::LineBreakMode mode,
                       const ui::TextMeasurer& m) {
    if (m.width(line, font) <= width) return line;
    const std::vector<std::size_t> at = m.characterBounds(line);
    const std::size_t count = at.size() - 1;
    for (std::size_t keep = count; keep-- > 0;) {
        std::string c;
        if (mode == ui::LineBreakMode::Clip) {
            c = line.substr(0, at[std::max<std::size_t>(keep, 1)]);
            if (m.width(c, font) <= width || keep <= 1) return c;
            continue;
        }
        if (mode == ui::LineBreakMode::TruncateHead) {
            c = kEllipsis + line.substr(at[count - keep]);
        } else if (mode == ui::LineBreakMode::TruncateMiddle) {
            const std::size_t head = (keep + 1) / 2, tail = keep - head;
            c = line.substr(0, at[head]) + kEllipsis + line.substr(at[count - tail]);
        } else {
            std::string head = line.substr(0, at[keep]);
            while (!head.empty() && head.back() == ' ') head.pop_back();
            c = head + kEllipsis;
        }
        if (m.width(c, font) <= width || keep == 0) return c;
    }
    return kEllipsis;
}

// Lines of a paragraph without slashes, each the longest start that fits (at least one
// character), broken after its last space (a word longer than a line is cut).
inline std::vector<std::string> wrap(const std::string& para, const ui::Font& font, float width,
                                     const ui::TextMeasurer& m) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos < para.size()) {
        const std::string rest = para.substr(pos);
        if (m.width(rest, font) <= width) {
            out.push_back(rest);
            break;
        }
        const std::vector<std::size_t> at = m.characterBounds(rest);
        std::size_t n = 1;
        for (std::size_t k = 2; k < at.size() - 1; ++k)
            if (m.width(rest.substr(0, at[k]), font) <= width) n = k;
        std::size_t cut = at[n];
        const std::size_t space = rest.rfind(' ', cut);
        if (space != std::string::npos && space > 0) cut = space;
        std::string line = rest.substr(0, cut);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out.push_back(line);
        pos += cut;
        while (pos < para.size() && para[pos] == ' ') ++pos;
    }
    return out;
}

}  // namespace everyLength
