#pragma once
// ui::Font to QFont: the DejaVu faces stand in for the phone's fonts. Sizes are points, drawn on
// devices of 72 dots per inch, so one point is one logical pixel.
#include <QFont>
#include <QImage>

#include "ui/Font.h"

namespace ui::qt {

QFont toQFont(const Font& font);
// A 72-dpi image that metrics are taken against, so measuring and painting agree.
const QImage& referenceDevice();
// Gives an image 72 dots per inch, so a point-sized font is as many pixels high.
void setPointResolution(QImage& image);

}  // namespace ui::qt
