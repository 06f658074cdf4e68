/*
 * Serves images from files named after their addresses and falls back to the web. A file already
 * there is read on the main loop; otherwise a background task downloads the bytes, checks them,
 * stores them and posts the result back. Both ways end in KVFURLImage::fromData, so stored and
 * downloaded bytes meet the same size and signature tests. The tasks hold copies of the path, the
 * address and the completion rather than the loader, so they can outlast it and a changed base
 * path does not touch them.
 */
#include "framework/server/KVFURLImageLoader.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "framework/common/KVHelper.h"
#include "platform/MainLoop.h"
#include "platform/SerialQueue.h"
#include "platform/net/HttpClient.h"

namespace fs = std::filesystem;

namespace {

bool hasImagePrefix(const std::string& data, std::string_view prefix) {
    return data.size() >= prefix.size() && data.compare(0, prefix.size(), prefix) == 0;
}

std::string imageFormat(const std::string& data) {
    using namespace std::string_view_literals;
    if (hasImagePrefix(data, "\x89PNG\r\n\x1a\n"sv)) return "png";
    if (hasImagePrefix(data, "\xFF\xD8\xFF"sv)) return "jpeg";
    if (hasImagePrefix(data, "GIF87a"sv) || hasImagePrefix(data, "GIF89a"sv)) return "gif";
    // RIFF also wraps other formats, such as WAV, so the kind at bytes 8 to 11 decides. The length
    // test keeps compare from throwing when the data ends before byte 8.
    if (data.size() >= 12 && hasImagePrefix(data, "RIFF"sv) && data.compare(8, 4, "WEBP") == 0) return "webp";
    return {};
}

// The file's content when it is a regular file (not a link to somewhere else) within the cap.
std::shared_ptr<KVFURLImage> readImageFile(const std::string& path) {
    std::error_code ec;
    // symlink_status looks at the link itself, where status would report its target; a missing
    // file fails here as well.
    if (!fs::is_regular_file(fs::symlink_status(path, ec))) return nullptr;
    const auto size = fs::file_size(path, ec);
    if (ec || size > KVFURLImageLoader::kMaxImageBytes) return nullptr;
    std::ifstream in(path, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return KVFURLImage::fromData(std::move(data));
}

// Written beside the final name, then renamed over it: never half a file, and a link planted
// at the name is replaced, not followed.
void keepLocalCopy(const std::string& path, const std::string& bytes) {
    std::error_code ec;
    const fs::path target(path);
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
    // Numbers the temporary files (.part0, .part1), so two downloads of one address in this
    // process do not write into the same one; atomic because they run on background threads.
    static std::atomic<unsigned> serial{0};
    const fs::path tmp = target.string() + ".part" + std::to_string(serial++);
    // The numbering restarts with the process, so an earlier run may have left a file of this name
    // behind.
    fs::remove(tmp, ec);
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return;
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            out.close();
            fs::remove(tmp, ec);
            return;
        }
    }
    fs::rename(tmp, target, ec);
    if (ec) fs::remove(tmp, ec);
}

}  // namespace

std::shared_ptr<KVFURLImage> KVFURLImage::fromData(std::string data) {
    if (data.size() > KVFURLImageLoader::kMaxImageBytes) return nullptr;
    auto format = imageFormat(data);
    if (format.empty()) return nullptr;
    return std::make_shared<KVFURLImage>(std::move(format), std::move(data));
}

std::string KVFURLImageLoader::imagePathFromURL(const std::string& url) const {
    return localImageBasePath_ + KVHelper::sha1(url);
}

bool KVFURLImageLoader::imageStoredLocallyAtPath(const std::string& path) const {
    std::error_code ec;
    return fs::exists(path, ec);
}

void KVFURLImageLoader::invalidateImageWithURL(const std::string& url) const {
    std::error_code ec;
    fs::remove(imagePathFromURL(url), ec);
}

void KVFURLImageLoader::loadImageWithURLCompletionBlock(const std::string& url, Completion completion) const {
    const std::string path = imagePathFromURL(url);
    // Without a completion a stored file does not count: the download runs and renews it.
    if (imageStoredLocallyAtPath(path) && completion) {
        platform::MainLoop::main().post([path, completion] { completion(readImageFile(path)); });
        return;
    }
    platform::runInBackground([url, path, completion] {
        platform::HttpRequest request;
        request.url = url;
        request.maxResponseBytes = kMaxImageBytes;
        request.headers.emplace_back("Cache-Control", "no-cache");
        auto response = platform::HttpClient::perform(request);
        std::shared_ptr<KVFURLImage> image;
        if (response.isSuccess()) image = KVFURLImage::fromData(std::move(response.body));
        // A copy that cannot be written does not hold up the caller, who still gets the image.
        if (image) keepLocalCopy(path, image->bytes());
        if (completion) platform::MainLoop::main().post([completion, image] { completion(image); });
    });
}
