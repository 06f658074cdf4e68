#pragma once
// Breaking text into lines, truncating, and shrinking to fit, with a TextMeasurer.
#include <string>
#include <vector>

#include "ui/Geometry.h"
#include "ui/TextMeasurer.h"

namespace ui {

// Lines of text for a box `width` wide (0 or less: no wrapping) and at most maxLines lines
// (0: unlimited). Text that does not fit is cut by `mode` on the last line. Every line is found,
// cut or shrunk by measuring about a line's worth of text, however long the text: a line holds
// at most 32 bytes for each font size of its width (only characters without width come near).
// Lines and cuts fall between characters as the measurer tells them (grapheme clusters), never
// inside one, and keep the most of them that fit, as trying every length would find, also where
// a character more can make a text narrower (joined letters). Every line takes at least one
// whole character, however narrow the box.
std::vector<std::string> layoutLines(const std::string& text, const Font& font, float width, int maxLines,
                                     LineBreakMode mode, const TextMeasurer& m = TextMeasurer::current());

// One line cut to `width` by `mode` ("…" marks what was left out, except for Clip and the wraps).
// Measures about as much of the line as fits, however long it is.
std::string truncateLine(const std::string& line, const Font& font, float width, LineBreakMode mode,
                         const TextMeasurer& m = TextMeasurer::current());

// Where the longest end of one line that fits `width` begins (a byte offset); at least its last
// character. Measures about as much of the line as fits, however long it is.
std::size_t tailThatFits(const std::string& line, const Font& font, float width,
                         const TextMeasurer& m = TextMeasurer::current());

// Whether the whole text fits on one line of `width`, told from about a line's worth of it.
bool fitsOnALine(const std::string& text, const Font& font, float width,
                 const TextMeasurer& m = TextMeasurer::current());

// Size the text takes within `constraint` (a zero or negative extent is unbounded).
Size measureText(const std::string& text, const Font& font, Size constraint, LineBreakMode mode,
                 int maxLines = 0, const TextMeasurer& m = TextMeasurer::current());

// The largest size, not above the font's nor below minimumSize, at which the single line fits.
// Measures about a line of the text at the smallest size, however long it is.
float fittingFontSize(const std::string& text, const Font& font, float width, float minimumSize,
                      const TextMeasurer& m = TextMeasurer::current());

}  // namespace ui
