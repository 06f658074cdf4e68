// The program's pictures of its screens, as a user runs it without a display.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <memory>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/CannotRunHere.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

fs::path program() {
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "src" / "fennowlark";
}

class ProgramScreens : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(program())) CANNOT_RUN_HERE() << "fennowlark is not built at " << program();
        folder_.emplace("fennowlark-screens");
        dir_ = folder_->path();
    }
    void TearDown() override { folder_.reset(); }
    // Runs without a display; the exit code.
    int run(const std::string& args) {
        const std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY FENNOWLARK_DATA_DIR=" + (dir_ / "home").string() +
                                " " + program().string() + " " + args + " >" + (dir_ / "out").string() + " 2>" +
                                (dir_ / "err").string();
        int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::optional<testsupport::TempFolder> folder_;
    fs::path dir_;
};

TEST_F(ProgramScreens, HeadlessStartWritesAPictureOfEachScreen) {
    ASSERT_EQ(run("--headless --data-dir " + (dir_ / "data").string()), 0);
    fs::path first = dir_ / "data" / "screens" / "01-StartUpLoadingViewController.png";
    ASSERT_TRUE(fs::exists(first));
    QImage image(QString::fromStdString(first.string()));
    EXPECT_EQ(image.size(), QSize(640, 960));
    // The splash gives way to the first screen, which has its own picture: each whole, in
    // colours only, and the second not the first one again.
    std::vector<fs::path> pictures;
    for (const auto& entry : fs::directory_iterator(dir_ / "data" / "screens"))
        if (entry.path().extension() == ".png") pictures.push_back(entry.path());
    std::sort(pictures.begin(), pictures.end());
    ASSERT_GE(pictures.size(), 2u);
    for (const auto& picture : pictures) {
        QImage p(QString::fromStdString(picture.string()));
        EXPECT_EQ(p.size(), QSize(640, 960)) << picture;
        EXPECT_FALSE(p.hasAlphaChannel()) << picture;
    }
    EXPECT_NE(QImage(QString::fromStdString(pictures[0].string())), QImage(QString::fromStdString(pictures[1].string())));
    EXPECT_GT(fs::file_size(dir_ / "out"), 0u);  // the replayed ride's summary
}

TEST_F(ProgramScreens, ScreenshotOption) {
    fs::path shot = dir_ / "shot.png";
    ASSERT_EQ(run("--screenshot " + shot.string()), 0);
    EXPECT_EQ(QImage(QString::fromStdString(shot.string())).size(), QSize(640, 960));
    EXPECT_EQ(run("--screenshot " + (dir_ / "missing" / "shot.png").string()), 1);
    EXPECT_EQ(run("--screenshot"), 2);
    EXPECT_EQ(run("--window --headless"), 2);
    EXPECT_EQ(run("--window --screenshot " + shot.string()), 2);
    EXPECT_EQ(run("--window --screens"), 2);  // pictures of a headless run
}

TEST_F(ProgramScreens, PositionSourcesOfTheWindowAreCheckedBeforeItOpens) {
    // A track file for the window is read before the window opens; a bad one is refused.
    EXPECT_EQ(run("--window --replay " + (dir_ / "missing.gpx").string()), 2);
    EXPECT_NE(std::string(std::istreambuf_iterator<char>(*std::make_unique<std::ifstream>(dir_ / "err")), {}).find("cannot replay"),
              std::string::npos);
    EXPECT_EQ(run("--window --replay x.gpx --speed max"), 2);
    EXPECT_EQ(run("--window --gps gpsd --replay x.gpx"), 2);
    EXPECT_EQ(run("--gps gpsd"), 2);  // headless rides are replayed
    EXPECT_EQ(run("--window --gps gpsd:localhost"), 2);
    EXPECT_EQ(run("--window --gps serial"), 2);
}

}  // namespace
