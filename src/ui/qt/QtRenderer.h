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
// The same into `canvas`, whose pixels are reused when it already has the size (one buffer for
// many pictures: no fresh pages to fault in for each). `canvas` must not be shared then.
void renderInto(View& view, QImage& canvas, float scale = 2, QColor background = Qt::white);
// The size in pixels of the view's picture (after its layout).
QSize renderSize(const View& view, float scale = 2);
// Writes the PNG; false (with a message on stderr) when it cannot be written.
bool renderToPng(View& view, const std::string& path, float scale = 2, QColor background = Qt::white);
// Writes an image painted before as a PNG (from any thread); false as above. `opaque`: the image
// was painted over an opaque background, so its alpha channel carries nothing. The image is
// converted a few rows at a time, never copied whole.
bool savePng(const QImage& image, const std::string& path, bool opaque = true);
// The same, the image freed as soon as its rows are taken (before they are compressed) when this
// was its last holder.
bool savePng(QImage&& image, const std::string& path, bool opaque = true);
// The same for a picture whose buffer is painted again for the next one: its pixels are used up
// (an opaque picture held only here becomes the PNG's rows where it lies), its buffer stays.
bool savePngReusing(QImage& image, const std::string& path, bool opaque = true);
// The compressor and output room a thread keeps for its next PNG, freed (that thread's own).
void releasePngScratch();

}  // namespace ui::qt
