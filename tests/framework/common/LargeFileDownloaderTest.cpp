// A download straight into a file, against a stand-in server on 127.0.0.1.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <thread>

#include "framework/common/LargeFileDownloader.h"
#include "platform/Files.h"
#include "support/StandInServer.h"
#include "support/TempFolder.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// What the delegate was told, in order.
struct Told : LargeFileDownloaderDelegate {
    std::vector<std::string> calls;
    std::vector<float> progress;
    LargeFileDownloadError error;
    // Runs inside the progress callback, on the thread that is downloading.
    std::function<void()> onProgress;
    void largeFileDownloaderWillUseRequest(LargeFileDownloader&, platform::HttpRequest& r) override {
        calls.push_back("request");
        // Changes the request before it is sent; the server's record of this header proves that
        // the delegate's change was used.
        r.setHeader("X-Asked-By", "test");
    }
    void downloadingWillStart(LargeFileDownloader&) override { calls.push_back("start"); }
    void downloadProgressForUpdatedTo(LargeFileDownloader&, float f) override {
        progress.push_back(f);
        if (onProgress) onProgress();
    }
    void downloadingDidEnd(LargeFileDownloader&) override { calls.push_back("end"); }
    void downloadingForFailedWithError(LargeFileDownloader&, const LargeFileDownloadError& e) override {
        calls.push_back("failed");
        error = e;
    }
};

class LargeFileDownloads : public testing::Test {
protected:
    void SetUp() override {
        folder.emplace("fw-download");
        dir = folder->path();
        auto& s = server.server();
        s.Get("/archive.zip", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(3'000'000, 'z'), "application/zip");
        });
        s.Get("/gone", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("not here", "text/plain");
        });
        s.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
            // Chunked, so no total size is announced. At 1 ms or more for each 64 KiB, the 763
            // parts needed to pass 50 MB take over 0.7 s, longer than the 0.3 s time-outs used on
            // this path.
            res.set_chunked_content_provider("application/octet-stream", [](size_t offset, httplib::DataSink& sink) {
                if (offset > 50'000'000) return false;
                std::this_thread::sleep_for(1ms);
                const std::string part(64 * 1024, 's');
                return sink.write(part.data(), part.size());
            });
        });
        s.Get("/cut", [](const httplib::Request&, httplib::Response& res) {
            // Announces 3 MB, then the connection drops after 256 KiB.
            res.set_content_provider(3'000'000, "application/zip", [](size_t offset, size_t, httplib::DataSink& sink) {
                if (offset >= 256 * 1024) return false;
                const std::string part(64 * 1024, 'c');
                return sink.write(part.data(), part.size());
            });
        });
        // The routes are in place before the server starts. A fatal failure here keeps the test
        // body from running without a server.
        ASSERT_GT(server.start(), 0);
    }
    void TearDown() override {
        server.stop();
        folder.reset();
    }
    // Returns both pointers, so the test itself keeps the delegate alive while it reads what was
    // told, whatever hold the downloader has on it.
    std::pair<std::shared_ptr<LargeFileDownloader>, std::shared_ptr<Told>> make(const std::string& path,
                                                                                const std::string& file) {
        auto d = LargeFileDownloader::initWithUrlAndFileName(server.baseUrl() + path, (dir / file).string());
        auto told = std::make_shared<Told>();
        d->setDelegate(told);
        return {d, told};
    }

    testsupport::StandInServer server;
    std::optional<testsupport::TempFolder> folder;
    fs::path dir;
};

}  // namespace

TEST_F(LargeFileDownloads, TheBodyGoesStraightIntoTheFileWithProgress) {
    // Neither `sub` nor `folder` exists yet; the downloader has to create them.
    auto [d, told] = make("/archive.zip", "sub/folder/archive.zip");
    d->startDownloading();
    // startDownloading returns only when the download is over, so the calls can be read right
    // after it.
    EXPECT_EQ(told->calls, (std::vector<std::string>{"start", "request", "end"}));
    EXPECT_EQ(fs::file_size(dir / "sub/folder/archive.zip"), 3'000'000u);
    // Readable and writable for the owner alone; the mask leaves just the permission bits to
    // compare.
    EXPECT_EQ(static_cast<unsigned>(fs::status(dir / "sub/folder/archive.zip").permissions()) & 0777, 0600u);
    ASSERT_FALSE(told->progress.empty());
    EXPECT_TRUE(std::is_sorted(told->progress.begin(), told->progress.end()));
    EXPECT_FLOAT_EQ(told->progress.back(), 1.0f);
    EXPECT_EQ(server.requests()[0].header("X-Asked-By"), "test");
}

TEST_F(LargeFileDownloads, AStatusOutsideTwoHundredsFailsWithItsCodeAndWritesNothing) {
    auto [d, told] = make("/gone", "gone.zip");
    d->startDownloading();
    EXPECT_EQ(told->calls, (std::vector<std::string>{"start", "request", "failed"}));
    EXPECT_EQ(told->error.statusCode, 404);
    EXPECT_EQ(told->error.domain, "LargeFileDownloader encountered response code other than 200 <= x < 300: 404");
    EXPECT_EQ(told->error.description, "The server answered with an error (404).");
    EXPECT_FALSE(fs::exists(dir / "gone.zip"));

    auto [big, bigTold] = make("/archive.zip", "big.zip");
    big->setMaxBytes(1000);
    big->startDownloading();
    EXPECT_EQ(bigTold->calls.back(), "failed");
    // The server answered normally and the limit of 1000 bytes ended the download, so there is no
    // failing status to report and the code stays 0.
    EXPECT_EQ(bigTold->error.statusCode, 0);
    EXPECT_EQ(bigTold->error.description, "The server's answer was too large.");
}

TEST_F(LargeFileDownloads, ADownloadThatFailsHalfWayLeavesNoPartialFile) {
    struct Case {
        const char* path;
        std::int64_t maxBytes;
        double totalTimeout;
    };
    // Three ways to fail after bytes have arrived: a dropped connection, a limit of 1,000,000
    // bytes against a body of 3,000,000, and a total time of 0.3 s. The limit thus counts received
    // bytes and does not refuse the announced size up front.
    const Case cases[] = {{"/cut", 0, 600}, {"/archive.zip", 1'000'000, 600}, {"/slow", 0, 0.3}};
    for (const auto& c : cases) {
        // Put back for each case, since a failed download takes the older file with it: the path
        // is empty afterwards, not restored.
        ASSERT_TRUE(platform::files::writeAtomically((dir / "download.zip").string(), "an older archive"));
        auto [d, told] = make(c.path, "download.zip");
        d->setMaxBytes(c.maxBytes);
        d->setTotalTimeout(c.totalTimeout);
        d->startDownloading();
        EXPECT_EQ(told->calls.back(), "failed") << c.path;
        EXPECT_GT(d->downloadedBytes(), 0) << c.path;  // the file had been started
        EXPECT_FALSE(fs::exists(dir / "download.zip")) << c.path;
    }
}

TEST_F(LargeFileDownloads, ACancelEndsTheWaitAndNothingMoreIsTold) {
    auto [d, told] = make("/slow", "slow.bin");
    // A plain pointer for the other thread. `d` keeps the downloader alive long enough, because
    // `running` is declared later, is destroyed first, and its destructor waits for the task.
    auto raw = d.get();
    told->onProgress = [] {};
    auto running = std::async(std::launch::async, [raw] { raw->startDownloading(); });
    while (d->downloadedBytes() == 0) std::this_thread::sleep_for(1ms);
    const auto start = std::chrono::steady_clock::now();
    d->cancel();
    ASSERT_EQ(running.wait_for(5s), std::future_status::ready);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    // A cancel is neither an end nor a failure to the delegate. The list can be read here without
    // a lock because the other thread has finished.
    EXPECT_EQ(told->calls, (std::vector<std::string>{"start", "request"}));
    EXPECT_FALSE(fs::exists(dir / "slow.bin"));

    // A total time-out bounds a download that never ends.
    auto [late, lateTold] = make("/slow", "late.bin");
    late->setTotalTimeout(0.3);
    late->startDownloading();
    EXPECT_EQ(lateTold->calls.back(), "failed");
}
