/*
 * Turns image names into files and files into images. A lookup tries the cache, then searches the
 * folders in order, then loads the file through the decoder or, without one, reads just its size
 * from the header. One mutex guards the cache, decoder, folders and listings, and it is released
 * while files are decoded. Successful lookups are cached under the name asked for.
 */
#include "ui/ImageLibrary.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace ui {

namespace fs = std::filesystem;

ImageLibrary& ImageLibrary::shared() {
    // Never deleted, so it stays usable while other statics are being destroyed at exit.
    static ImageLibrary* lib = new ImageLibrary();
    return *lib;
}

ImageLibrary::ImageLibrary() {
#ifdef FENNOWLARK_RESOURCES_DIR
    folders_ = {FENNOWLARK_RESOURCES_DIR, std::string(FENNOWLARK_RESOURCES_DIR) + "/images"};
#endif
}

void ImageLibrary::registerImage(const Image& image) {
    std::lock_guard lock(mutex_);
    // Replaces an image already cached under that name. Registered images share the cache, so
    // changing the decoder or the folders drops them as well.
    cache_[image.name()] = image;
}

void ImageLibrary::setDecoder(std::shared_ptr<ImageDecoder> decoder) {
    std::lock_guard lock(mutex_);
    decoder_ = std::move(decoder);
    cache_.clear();
}

void ImageLibrary::setSearchFolders(std::vector<std::string> folders) {
    std::lock_guard lock(mutex_);
    folders_ = std::move(folders);
    cache_.clear();
    listings_.clear();
}

void ImageLibrary::clear() {
    std::lock_guard lock(mutex_);
    cache_.clear();
    listings_.clear();
}

bool ImageLibrary::holds(std::size_t i, const std::string& file) const {
    // The listings run parallel to folders_, so a differing size means they were cleared and must
    // be set up again.
    if (listings_.size() != folders_.size()) listings_.assign(folders_.size(), std::nullopt);
    auto& listing = listings_[i];
    if (!listing) {
        // Set before reading, so a folder that cannot be opened counts as empty and is not read
        // again until the listings are cleared.
        listing.emplace();
        std::error_code ec;
        for (fs::directory_iterator it(folders_[i], ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code typeError;
            if (it->is_regular_file(typeError)) listing->insert(it->path().filename().string());
        }
    }
    return listing->count(file) != 0;
}

std::string ImageLibrary::pathFor(const std::string& name, float* scale) const {
    // Keeps names relative to the search folders; two dots in a row are refused anywhere, even in
    // "a..b.png".
    if (name.empty() || name.find("..") != std::string::npos || name.front() == '/') return {};
    // Stem and extension as a path has them: the extension is the file name's last dot on, unless
    // that dot starts the file name.
    const std::size_t slash = name.rfind('/');
    const std::size_t fileStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = name.rfind('.');
    // "icons/gear.png" splits into "icons/gear" and ".png". In "v1.2/gear" the dot belongs to the
    // folder, so the name gets ".png".
    const bool hasExtension = dot != std::string::npos && dot > fileStart;
    const std::string stem = hasExtension ? name.substr(0, dot) : name;
    const std::string ext = hasExtension ? name.substr(dot) : ".png";
    std::lock_guard lock(mutex_);
    // A name with a folder in it is looked for on disk; a plain name in the folders' listings.
    const bool nested = slash != std::string::npos;
    auto join = [&](std::size_t i, const std::string& file) {
        const std::string& folder = folders_[i];
        return folder.empty() || folder.back() == '/' ? folder + file : folder + '/' + file;
    };
    auto found = [&](std::size_t i, const std::string& file) {
        // Listings cover just the top level of a folder, so a nested name has to be checked on
        // disk.
        if (!nested) return holds(i, file);
        std::error_code ec;
        return fs::is_regular_file(join(i, file), ec);
    };
    for (std::size_t i = 0; i < folders_.size(); ++i) {
        // Folder order comes before scale: a plain file in the first folder wins over an @2x file
        // in the second.
        for (float s : {2.0f, 1.0f}) {
            std::string file = s == 2 ? stem + "@2x" + ext : stem + ext;
            if (found(i, file)) {
                if (scale) *scale = s;
                return join(i, file);
            }
        }
    }
    // Images of our own drawing are SVGs, asked for by their bitmap name ("arrows_up.png").
    if (ext == ".png") {
        // Reached after every folder has failed to give a bitmap; a name without an extension gets
        // here too.
        for (std::size_t i = 0; i < folders_.size(); ++i) {
            if (found(i, stem + ".svg")) {
                if (scale) *scale = 1;
                return join(i, stem + ".svg");
            }
        }
    }
    return {};
}

Image ImageLibrary::image(const std::string& name) {
    std::shared_ptr<ImageDecoder> decoder;
    {
        std::lock_guard lock(mutex_);
        auto it = cache_.find(name);
        if (it != cache_.end()) return it->second;
        // Copied so that loading can run unlocked. pathFor() takes the same mutex, which is not
        // recursive, so calling it with the lock held would deadlock.
        decoder = decoder_;
    }
    float scale = 1;
    std::string path = pathFor(name, &scale);
    if (path.empty()) return {};
    Image im;
    if (decoder) {
        im = decoder->load(path, name, scale);
    } else {
        int w = 0, h = 0;
        float sw = 0, sh = 0;
        // Pixels become points: a 64 x 64 file at scale 2 is 32 x 32. SVG sizes are points
        // already.
        if (readPngSize(path, &w, &h)) im = Image(name, {w / scale, h / scale}, scale);
        else if (readSvgSize(path, &sw, &sh)) im = Image(name, {sw, sh}, 1);
    }
    // Failures are not cached, so a missing name is searched for again at each request.
    if (!im.isNull()) {
        std::lock_guard lock(mutex_);
        cache_[name] = im;
    }
    return im;
}

Image ImageLibrary::decodeFile(const std::string& path, const std::string& name, float scale) const {
    std::shared_ptr<ImageDecoder> decoder;
    {
        std::lock_guard lock(mutex_);
        decoder = decoder_;
    }
    // Written this way round so that NaN also becomes 1, before the divisions below.
    if (!(scale > 0)) scale = 1;
    if (decoder) return decoder->decode(path, name, scale);
    int w = 0, h = 0;
    if (!readPngSize(path, &w, &h)) return {};
    return Image(name, {w / scale, h / scale}, scale);
}

Image ImageLibrary::decodeData(const std::string& bytes, const std::string& name, float scale) const {
    std::shared_ptr<ImageDecoder> decoder;
    {
        std::lock_guard lock(mutex_);
        decoder = decoder_;
    }
    if (!(scale > 0)) scale = 1;
    if (decoder) return decoder->decodeData(bytes, name, scale);
    int w = 0, h = 0;
    if (!readPngSizeFromBytes(bytes, &w, &h)) return {};
    return Image(name, {w / scale, h / scale}, scale);
}

bool readPngSize(const std::string& path, int* width, int* height) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    // The signature (8 bytes), chunk length (4), "IHDR" (4), width (4) and height (4). A shorter
    // file gives a shorter string, which the size check rejects.
    char h[24];
    size_t n = std::fread(h, 1, sizeof h, f);
    std::fclose(f);
    return readPngSizeFromBytes(std::string(h, n), width, height);
}

bool readPngSizeFromBytes(const std::string& bytes, int* width, int* height) {
    static const unsigned char sig[8] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
    const auto* h = reinterpret_cast<const unsigned char*>(bytes.data());
    if (bytes.size() < 24 || std::memcmp(h, sig, 8) != 0 || std::memcmp(h + 12, "IHDR", 4) != 0) return false;
    // Big-endian: bytes 0, 0, 1, 64 give 320. A value with its top bit set comes out negative and
    // fails the check below.
    auto be32 = [&](int o) { return int((unsigned(h[o]) << 24) | (h[o + 1] << 16) | (h[o + 2] << 8) | h[o + 3]); };
    *width = be32(16);
    *height = be32(20);
    return *width > 0 && *height > 0;
}

bool readSvgSize(const std::string& path, float* width, float* height) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char head[2048];
    // The root tag must close within these first 2047 bytes; the last place is for the terminator
    // that strstr needs.
    size_t n = std::fread(head, 1, sizeof head - 1, f);
    std::fclose(f);
    head[n] = 0;
    const char* tag = std::strstr(head, "<svg");
    if (!tag) return false;
    const char* end = std::strchr(tag, '>');
    if (!end) return false;
    std::string open(tag, end);
    auto attribute = [&](const char* key, float* out) {
        // The leading space keeps "width" from matching inside "stroke-width".
        std::string needle = std::string(" ") + key + "=\"";
        auto at = open.find(needle);
        if (at == std::string::npos) return false;
        *out = std::strtof(open.c_str() + at + needle.size(), nullptr);
        return *out > 0;
    };
    return attribute("width", width) && attribute("height", height);
}

}  // namespace ui
