// The URL image loader against a stand-in image server.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "framework/server/KVFURLImageLoader.h"
#include "platform/MainLoop.h"
#include "support/StandInServer.h"
#include "support/framework/FrameworkTestEnvironment.h"

namespace {

namespace fs = std::filesystem;

// The eight bytes that open a PNG file plus 64 filler bytes, 72 in all: enough for a check of the
// signature, but no decodable picture.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, 'p');

class ImageLoaderTest : public testsupport::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        // Capture group 1 is the name after /img/. page.png is labelled image/png but carries
        // HTML, so a loader that believed the content type would accept it. huge.png has a valid
        // signature and is 72 bytes over the limit, so only its size can rule it out.
        server.server().Get(R"(/img/(.*))", [](const httplib::Request& req, httplib::Response& res) {
            const std::string name = req.matches[1];
            if (name == "photo.png") res.set_content(kPng, "image/png");
            else if (name == "page.png") res.set_content("<html>not an image</html>", "image/png");
            else if (name == "huge.png") res.set_content(kPng + std::string(KVFURLImageLoader::kMaxImageBytes, 'x'), "image/png");
            else res.status = 404;
        });
        ASSERT_NE(server.start(), 0);
        cache = dataDir() / "cache";
        fs::create_directories(cache);
    }
    void TearDown() override {
        server.stop();
        FrameworkTest::TearDown();
    }
    // Loads and waits for the completion; `called` tells whether it came.
    std::shared_ptr<KVFURLImage> load(const KVFURLImageLoader& loader, const std::string& url, bool* called = nullptr) {
        bool done = false;
        std::shared_ptr<KVFURLImage> image;
        loader.loadImageWithURLCompletionBlock(url, [&](std::shared_ptr<KVFURLImage> i) {
            EXPECT_TRUE(platform::MainLoop::main().isMainThread());
            image = std::move(i);
            done = true;
        });
        // The completion is expected on this thread, so the loop has to be run here until it has
        // come; simply blocking would hold it up.
        platform::MainLoop::main().runUntil([&] { return done; }, 20);
        // A null image can mean a refused download or a wait that ran out; this flag tells the two
        // apart.
        if (called) *called = done;
        return image;
    }
    std::size_t filesIn(const fs::path& dir) {
        std::size_t n = 0;
        // Directories count as well as files, so 0 means a completely empty folder without
        // half-written leftovers.
        for ([[maybe_unused]] const auto& e : fs::recursive_directory_iterator(dir)) ++n;
        return n;
    }
    testsupport::StandInServer server;
    fs::path cache;
};

TEST_F(ImageLoaderTest, LocalPathIsTheBaseFollowedByTheAddressHash) {
    KVFURLImageLoader loader(cache.string() + "/");
    // The addresses differ only in their query, so the query must be part of what is hashed;
    // otherwise two sizes of one picture would share a file.
    const auto a = loader.imagePathFromURL("https://img.example.org/a.png?w=58");
    const auto b = loader.imagePathFromURL("https://img.example.org/a.png?w=150");
    EXPECT_NE(a, b);
    EXPECT_EQ(a.rfind(cache.string() + "/", 0), 0u);
    const auto name = fs::path(a).filename().string();
    EXPECT_EQ(name.size(), 40u);
    EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST_F(ImageLoaderTest, DownloadIsKeptAndReadLocallyUntilInvalidated) {
    KVFURLImageLoader loader(cache.string() + "/");
    const std::string url = server.baseUrl() + "/img/photo.png";
    auto image = load(loader, url);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->format(), "png");
    EXPECT_EQ(image->bytes(), kPng);
    EXPECT_TRUE(loader.imageStoredLocallyAtPath(loader.imagePathFromURL(url)));
    EXPECT_EQ(server.requestCount(), 1u);

    ASSERT_NE(load(loader, url), nullptr);  // from the local copy
    EXPECT_EQ(server.requestCount(), 1u);

    loader.invalidateImageWithURL(url);
    loader.invalidateImageWithURL(url);  // already gone: fine
    EXPECT_FALSE(loader.imageStoredLocallyAtPath(loader.imagePathFromURL(url)));
    ASSERT_NE(load(loader, url), nullptr);
    EXPECT_EQ(server.requestCount(), 2u);
}

TEST_F(ImageLoaderTest, WhatIsNoImageOrTooLargeGivesNothingAndIsNotKept) {
    KVFURLImageLoader loader(cache.string() + "/");
    // These three names reach the server once each, which gives the count of 3 at the end: the
    // refused connection goes to another port and the bad local copy is answered from disk.
    for (const char* name : {"page.png", "huge.png", "missing.png"}) {
        bool called = false;
        EXPECT_EQ(load(loader, server.baseUrl() + "/img/" + name, &called), nullptr) << name;
        EXPECT_TRUE(called) << name;
    }
    EXPECT_EQ(load(loader, "http://127.0.0.1:9/img/photo.png"), nullptr);  // nobody listens
    EXPECT_EQ(filesIn(cache), 0u);

    // A local copy that is no image (or was tampered with) is no image either.
    const std::string url = server.baseUrl() + "/img/photo.png";
    // Puts a bad file where the loader looks first. The load ends in null without falling back to
    // a download, though the server has a good photo.png.
    std::ofstream(loader.imagePathFromURL(url)) << "GIF? no";
    bool called = false;
    EXPECT_EQ(load(loader, url, &called), nullptr);
    EXPECT_TRUE(called);
    EXPECT_EQ(server.requestCount(), 3u);
}

TEST_F(ImageLoaderTest, SignaturesOfTheKnownFormats) {
    struct Case {
        std::string data;
        std::string format;  // empty: no image
    };
    // The WebP case passes its length, 4 + 4 + 4 + 4 = 16, because it holds four zero bytes and a
    // plain literal would end at the first of them.
    const Case cases[] = {
        {kPng, "png"},
        {std::string("\xFF\xD8\xFF\xE0", 4) + "jfif", "jpeg"},
        {"GIF89a....", "gif"},
        {"GIF87a....", "gif"},
        {std::string("RIFF\0\0\0\0WEBPVP8 ", 16), "webp"},
        {"RIFF....WAVEfmt ", ""},
        {"<svg/>", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        auto image = KVFURLImage::fromData(c.data);
        EXPECT_EQ(image ? image->format() : "", c.format) << c.data;
    }
}

TEST_F(ImageLoaderTest, NeverReadsOrWritesThroughALinkAtItsFileName) {
    KVFURLImageLoader loader(cache.string() + "/");
    const std::string url = server.baseUrl() + "/img/photo.png";
    const fs::path outside = dataDir() / "outside.png";
    // The target is a valid PNG, so following the link would produce an image and fail the null
    // check below.
    std::ofstream(outside, std::ios::binary) << kPng;
    const fs::path local = loader.imagePathFromURL(url);
    fs::create_symlink(outside, local);
    EXPECT_EQ(load(loader, url), nullptr);  // the link is not followed
    loader.invalidateImageWithURL(url);     // drops the link, not its target
    EXPECT_TRUE(fs::exists(outside));
    ASSERT_NE(load(loader, url), nullptr);
    // symlink_status looks at the entry itself and not at its target, so this shows that the
    // download put a new file in place of the link.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(local)));
    std::ifstream in(outside, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), kPng);
}

}  // namespace
