#pragma once
// Resolves image names to images. Names are looked up among registered images, then through
// the installed decoder (the Qt layer), then as PNG files under the resources folder, whose
// header gives the size. "name@2x.png" is preferred and counts as scale 2. A bitmap name with
// no bitmap file finds the SVG of the same stem ("gears.png" -> "gears.svg"), sized in points
// by its root's width and height.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "ui/Image.h"

namespace ui {

class ImageDecoder {
public:
    virtual ~ImageDecoder() = default;
    // Decodes the file at `path` into an image named `name`; null image on failure.
    virtual Image decode(const std::string& path, const std::string& name, float scale) = 0;
    // The same for an image held in memory (a tile read from a database).
    virtual Image decodeData(const std::string& bytes, const std::string& name, float scale) = 0;
    // A file of the library's folders, which stays where it is: a decoder may read its size now
    // and its pixels only when the image is drawn.
    virtual Image load(const std::string& path, const std::string& name, float scale) {
        return decode(path, name, scale);
    }
};

class ImageLibrary {
public:
    static ImageLibrary& shared();

    Image image(const std::string& name);
    // Tests and code that draws its own images register them by name.
    void registerImage(const Image& image);
    void setDecoder(std::shared_ptr<ImageDecoder> decoder);
    // Default: resources, resources/images. A folder is listed when first looked in: files put in
    // it later are found after the next setSearchFolders or clear().
    void setSearchFolders(std::vector<std::string> folders);
    // Decodes a file outside the library (a downloaded picture) into an image named `name`,
    // through the installed decoder; without one, a PNG's size only. Any thread; not cached.
    Image decodeFile(const std::string& path, const std::string& name, float scale = 1) const;
    // The same for an image held in memory.
    Image decodeData(const std::string& bytes, const std::string& name, float scale = 1) const;
    // Full path of the best file for a name, or empty.
    std::string pathFor(const std::string& name, float* scale = nullptr) const;
    void clear();  // drops registered and cached images and the folders' listings (tests)

private:
    ImageLibrary();
    // Whether folders_[i] holds a regular file of that name; the caller holds mutex_.
    bool holds(std::size_t i, const std::string& file) const;

    mutable std::mutex mutex_;
    std::map<std::string, Image> cache_;
    std::shared_ptr<ImageDecoder> decoder_;
    std::vector<std::string> folders_;
    // Each folder's regular files, listed at its first lookup: one read of the folder instead of
    // a stat per candidate name (up to six for every image asked for, found or not).
    mutable std::vector<std::optional<std::unordered_set<std::string>>> listings_;
};

// Reads width and height from a PNG file's header; false when it is not a PNG.
bool readPngSize(const std::string& path, int* width, int* height);
// The same from the first bytes of a PNG held in memory.
bool readPngSizeFromBytes(const std::string& bytes, int* width, int* height);
// Reads the width and height (points) of an SVG file's root element; false when it has none.
bool readSvgSize(const std::string& path, float* width, float* height);

}  // namespace ui
