#pragma once
// Paints a view tree into an image or a PNG file, at a pixel scale (2 for the phone's screen).
#include <QColor>
#include <QImage>
#include <string>

namespace ui {
class View;
}

namespace ui::qt {

// The view and its subviews, its bounds filling the image; `background` shows where nothing
// was drawn. Needs a QGuiApplication (ensureApplication()).
QImage renderToImage(View& view, float scale = 2, QColor background = Qt::white);
// Writes the PNG; false (with a message on stderr) when it cannot be written.
bool renderToPng(View& view, const std::string& path, float scale = 2, QColor background = Qt::white);

}  // namespace ui::qt
