#pragma once
// Loads an image for a web address and hands it to a completion on the main loop, preferring a
// local copy named after the address: localImageBasePath followed by the SHA-1 of the address
// (40 lower-case hex digits; the base is a plain prefix, so a folder ends with "/").
//
// A downloaded image is kept as that local copy. Only data that begins with a PNG, JPEG, GIF or
// WebP signature and is at most kMaxImageBytes counts as an image, read or downloaded; the
// loader writes nothing but its own file names below its base path.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

class KVFURLImage {
public:
    KVFURLImage(std::string format, std::string bytes) : format_(std::move(format)), bytes_(std::move(bytes)) {}
    // "png", "jpeg", "gif" or "webp"
    const std::string& format() const { return format_; }
    const std::string& bytes() const { return bytes_; }

    // The image in data whose signature is known and whose size is within the cap; else null.
    static std::shared_ptr<KVFURLImage> fromData(std::string data);

private:
    std::string format_;
    std::string bytes_;
};

class KVFURLImageLoader {
public:
    static constexpr std::size_t kMaxImageBytes = 8 * 1024 * 1024;
    using Completion = std::function<void(std::shared_ptr<KVFURLImage>)>;

    explicit KVFURLImageLoader(std::string imagePath) : localImageBasePath_(std::move(imagePath)) {}

    // The local copy when there is one (null when it is no image), else the download (null when
    // it failed or is no image); the completion runs on the main loop.
    void loadImageWithURLCompletionBlock(const std::string& url, Completion completion) const;
    // Drops the local copy; a missing file is fine.
    void invalidateImageWithURL(const std::string& url) const;
    bool imageStoredLocallyAtPath(const std::string& path) const;
    std::string imagePathFromURL(const std::string& url) const;

    const std::string& localImageBasePath() const { return localImageBasePath_; }
    void setLocalImageBasePath(std::string v) { localImageBasePath_ = std::move(v); }

private:
    std::string localImageBasePath_;
};
