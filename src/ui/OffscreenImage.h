#pragma once
// Pictures drawn away from the screen on any thread: a painter (the Qt layer) makes a
// transparent image of a size, lets a drawing fill it through a GraphicsContext and answers
// it. Map overlays are drawn this way on their drawing threads. Without a painter installed
// (tests without Qt) nothing can be drawn offscreen and callers draw directly.
#include <functional>

#include "ui/GraphicsContext.h"
#include "ui/Image.h"

namespace ui {

class OffscreenImage {
public:
    using Drawing = std::function<void(GraphicsContext& ctx)>;
    // size in points, scale in pixels per point; ctx's user space is points, (0, 0) top-left.
    using Painter = std::function<Image(Size size, float scale, const Drawing& drawing)>;

    static void install(Painter painter);  // an empty painter uninstalls
    static bool available();
    // The picture, or a null image without a painter. Thread-safe.
    static Image draw(Size size, float scale, const Drawing& drawing);
};

}  // namespace ui
