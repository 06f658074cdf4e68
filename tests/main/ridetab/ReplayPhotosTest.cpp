// Photos of a headless replay (--photo): the rider's camera takes one photo at a time, so photos
// asked for in one second are taken one after another; each one is stored or reported.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sqlite3.h>

#include "support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

fs::path program() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "src" / "fennowlark"; }

std::string slurp(const fs::path& p) {
    std::ifstream in(p);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The rows of a query, one text per row, "|" between columns.
std::vector<std::string> rows(const fs::path& db, const std::string& sql) {
    std::vector<std::string> out;
    sqlite3* h = nullptr;
    if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr) == SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW) {
                std::string row;
                for (int c = 0; c < sqlite3_column_count(st); ++c) {
                    const auto* text = sqlite3_column_text(st, c);
                    row += (c ? "|" : "") + std::string(text ? reinterpret_cast<const char*>(text) : "");
                }
                out.push_back(row);
            }
        sqlite3_finalize(st);
    }
    sqlite3_close(h);
    return out;
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class ReplayPhotos : public ::testing::Test {
protected:
    void SetUp() override {
        folder.emplace("replay-photos");
        dir = folder->path();
        // Six and a half minutes northwards, a point a second.
        std::ofstream gpx(dir / "ride.gpx");
        gpx << "<?xml version=\"1.0\"?><gpx version=\"1.1\"><trk><trkseg>";
        for (int s = 0; s < 400; ++s) {
            char point[160];
            std::snprintf(point, sizeof point,
                          "<trkpt lat=\"%.6f\" lon=\"11\"><ele>500</ele><time>2024-05-01T08:%02d:%02dZ</time></trkpt>",
                          48 + s * 0.00005, s / 60, s % 60);
            gpx << point;
        }
        gpx << "</trkseg></trk></gpx>";
    }
    void TearDown() override { folder.reset(); }

    fs::path picture(const std::string& name, int w, int h, QColor colour, const char* format = "PNG") {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(colour);
        const fs::path p = dir / name;
        EXPECT_TRUE(image.save(QString::fromStdString(p.string()), format));
        return p;
    }
    // The program's exit code; a run that hangs is ended after a while (timeout's 124).
    int run(const std::string& args, const std::string& data = "data") {
        const std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY FENNOWLARK_DATA_DIR=" + (dir / "home").string() +
                                " timeout -k 10 300 " + program().string() + " --headless --replay " +
                                (dir / "ride.gpx").string() + " " + args + " --data-dir " + (dir / data).string() + " >" +
                                (dir / "out").string() + " 2>" + (dir / "err").string();
        const int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::optional<testsupport::TempFolder> folder;
    fs::path dir;
};

}  // namespace

TEST_F(ReplayPhotos, PhotosOfOneSecondAreEachStoredOrReported) {
    const fs::path a = picture("a.png", 64, 48, QColor(200, 40, 40));
    const fs::path b = picture("b.png", 48, 64, QColor(40, 40, 200));
    std::ofstream(dir / "notes.png") << "no picture";
    ASSERT_EQ(run("--photo " + a.string() + "@100 --photo " + b.string() + "@100 --photo " + a.string() + "@101 --photo " +
                  (dir / "notes.png").string() + "@101 --photo " + b.string() + "@395"),
              0)
        << slurp(dir / "err");
    const std::string err = slurp(dir / "err");

    // The three pictures, in the order asked for, each with a file of its own.
    const auto stored = rows(dir / "data" / "Documents" / "database.sqlite3",
                             "SELECT width || 'x' || height, filename FROM GEOIMAGEDATA ORDER BY timestamp");
    ASSERT_EQ(stored.size(), 3u) << err;
    const std::vector<std::string> sizes{"64x48", "48x64", "64x48"};
    for (std::size_t i = 0; i < stored.size(); ++i) {
        EXPECT_EQ(stored[i].substr(0, stored[i].find('|')), sizes[i]) << i;
        const std::string file = stored[i].substr(stored[i].find('|') + 1);
        EXPECT_TRUE(fs::is_regular_file(dir / "data" / "Documents" / "images" / file)) << file;
        EXPECT_TRUE(fs::is_regular_file(dir / "data" / "Photos" / file)) << file;  // and in the album
    }
    EXPECT_EQ(count(err, "photo stored as"), 3u) << err;
    EXPECT_NE(err.find("(64 x 48): " + a.string()), std::string::npos) << err;
    EXPECT_NE(err.find("(48 x 64): " + b.string()), std::string::npos) << err;

    // The rest each said, with the picture and the reason.
    EXPECT_EQ(count(err, "photo not stored"), 2u) << err;
    EXPECT_TRUE(std::regex_search(err, std::regex("photo not stored: [^\\n]*notes\\.png: the photo cannot be read"))) << err;
    EXPECT_TRUE(std::regex_search(err, std::regex("photo not stored: [^\\n]*b\\.png: the ride ended before it was taken")))
        << err;
}

// Files that are no pictures meet the camera as they come: a FIFO, a device, a huge file and a
// cut JPEG are each reported with their own name and reason, never read whole or waited on; the
// ride ends with its line, nothing of them reaches the album, and the photo after them is
// reported as its own.
TEST_F(ReplayPhotos, FilesThatAreNoPicturesAreReportedAsThemselves) {
    const fs::path good = picture("a.jpg", 64, 48, QColor(200, 40, 40), "JPEG");
    const fs::path fifo = dir / "fifo.jpg";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path zero = dir / "zero.jpg";
    fs::create_symlink("/dev/zero", zero);
    const fs::path big = dir / "big-video.mp4";
    std::ofstream(big).close();
    fs::resize_file(big, 4ull << 30);  // sparse: costs the disk nothing
    const std::string whole = slurp(picture("whole.jpg", 320, 240, QColor(40, 40, 200), "JPEG"));
    const fs::path cut = dir / "cut.jpg";
    std::ofstream(cut, std::ios::binary) << whole.substr(0, 200);  // ends in its tables, before the picture

    const struct {
        const char* what;
        fs::path file;
        const char* says;
    } cases[] = {
        {"a FIFO", fifo, "not a regular file"},
        {"a link to /dev/zero", zero, "not a regular file"},
        {"a sparse 4 GiB file", big, "larger than"},
        {"a JPEG cut short", cut, "cannot be read"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string data = "data-" + std::to_string(++n);
        const int code = run("--photo " + c.file.string() + "@100 --photo " + good.string() + "@101", data);
        const std::string err = slurp(dir / "err");
        if (code != 0) {
            ADD_FAILURE() << c.what << ": exit " << code << ": " << err;
            continue;
        }
        EXPECT_NE(slurp(dir / "out").find("\"local_id\""), std::string::npos) << c.what;
        EXPECT_EQ(count(err, "photo not stored"), 1u) << c.what << ": " << err;
        EXPECT_NE(err.find("photo not stored: " + c.file.string() + ": "), std::string::npos) << c.what << ": " << err;
        EXPECT_TRUE(std::regex_search(err, std::regex("photo not stored: [^\\n]*: [^\\n]*" + std::string(c.says))))
            << c.what << ": " << err;
        EXPECT_EQ(count(err, "photo stored as"), 1u) << c.what << ": " << err;
        EXPECT_NE(err.find("(64 x 48): " + good.string()), std::string::npos) << c.what << ": " << err;

        // Only the good photo, in the ride and in the album.
        const auto stored = rows(dir / data / "Documents" / "database.sqlite3", "SELECT filename FROM GEOIMAGEDATA");
        EXPECT_EQ(stored.size(), 1u) << c.what;
        std::error_code ec;
        const auto album = std::distance(fs::directory_iterator(dir / data / "Photos", ec), fs::directory_iterator());
        EXPECT_EQ(album, 1) << c.what;
        EXPECT_TRUE(stored.size() == 1 && fs::is_regular_file(dir / data / "Photos" / stored.front())) << c.what;
    }
}
