#pragma once
// A PNG of the application's resources read straight from its file, past the image library's
// cache: for a picture wanted once, which should not stay in memory afterwards.
#include <string>

#include "platform/Bundle.h"
#include "ui/Image.h"
#include "ui/ImageLibrary.h"

// The image of "<name>.png" in the bundle (the application's own by default); the null image
// when there is no such PNG, even where the library would find an SVG of that name.
inline ui::Image imageNamedContent(const std::string& name, const platform::Bundle& bundle = platform::Bundle::main()) {
    const std::string path = bundle.pathForResource(name, "png");
    if (path.empty()) return {};
    return ui::ImageLibrary::shared().decodeFile(path, name);
}
