// The headless replay as a user runs it: the fennowlark program, its output and exit code.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>

#include <nlohmann/json.hpp>

namespace fs = std::filesystem;

namespace {

fs::path program() {
    // Tests live in <build>/tests, the program in <build>/src.
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "src" / "fennowlark";
}

struct Run {
    int code = -1;
    std::string out;
};

Run run(const std::string& args, const fs::path& errFile) {
    Run r;
    // Caches and defaults of runs without --data-dir stay out of the home folder.
    // Never a window, even where a display is set.
    const std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY FENNOWLARK_DATA_DIR=" +
                            (errFile.parent_path() / "home").string() + " " + program().string() + " " + args + " 2>" +
                            errFile.string();
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf{};
    while (std::size_t n = fread(buf.data(), 1, buf.size(), p)) r.out.append(buf.data(), n);
    const int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ReplayCli : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(program())) GTEST_SKIP() << "fennowlark is not built at " << program();
        dir = fs::temp_directory_path() / ("fennowlark-cli-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path write(const std::string& name, const std::string& text) {
        std::ofstream(dir / name) << text;
        return dir / name;
    }
    fs::path dir;
};

TEST_F(ReplayCli, ReplaysARideAndPrintsOneJsonLine) {
    const auto r = run("--headless --replay " + std::string(FENNOWLARK_SHARED_RIDES) + "/ride-10km.gpx", dir / "err");
    ASSERT_EQ(r.code, 0) << slurp(dir / "err");
    ASSERT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1);
    const auto j = nlohmann::json::parse(r.out);
    for (const char* key : {"local_id", "start_ms", "end_ms", "duration_ms", "pause_ms", "distance_m", "ascent_m",
                            "descent_m", "avg_speed_mps", "max_speed_mps", "calories", "points_stored"})
        EXPECT_TRUE(j.contains(key)) << key;
    EXPECT_EQ(j["start_ms"].get<std::int64_t>(), 1367349837000);  // 2013-04-30T19:23:57Z
    EXPECT_EQ(j["end_ms"].get<std::int64_t>(), 1367351651000);    // 19:54:11Z
    EXPECT_EQ(j["duration_ms"].get<std::int64_t>(), 1814000);
    EXPECT_GT(j["distance_m"].get<double>(), 9000);
    EXPECT_LT(j["distance_m"].get<double>(), 11000);
    EXPECT_GT(j["points_stored"].get<int>(), 1);
}

TEST_F(ReplayCli, WithoutArgumentsReplaysTheSampleRide) {
    const auto r = run("", dir / "err");
    ASSERT_EQ(r.code, 0) << slurp(dir / "err");
    EXPECT_EQ(nlohmann::json::parse(r.out)["duration_ms"].get<std::int64_t>(), 1814000);
}

TEST_F(ReplayCli, BadInputIsRefusedWithExitCodeTwoAndNoRide) {
    struct Case { const char* name; std::string text; const char* says; };
    const Case cases[] = {
        {"empty.gpx", "", "empty"},
        {"broken.gpx", "<gpx><trk><trkseg><trkpt lat=\"1\"", "line"},
        {"nopoints.gpx", "<?xml version=\"1.0\"?><gpx version=\"1.1\"><trk><trkseg></trkseg></trk></gpx>", ""},
        {"text.txt", "hello", ""},
    };
    for (const auto& c : cases) {
        const auto r = run("--headless --replay " + write(c.name, c.text).string(), dir / "err");
        EXPECT_EQ(r.code, 2) << c.name;
        EXPECT_TRUE(r.out.empty()) << c.name;
        const std::string err = slurp(dir / "err");
        EXPECT_NE(err.find(c.name), std::string::npos) << err;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
    }
    EXPECT_EQ(run("--headless --replay " + (dir / "missing.gpx").string(), dir / "err").code, 2);
    EXPECT_EQ(run("--headless --replay x.gpx --speed fast", dir / "err").code, 2);
    EXPECT_EQ(run("--headless --replay x.gpx --speed 0", dir / "err").code, 2);
    EXPECT_EQ(run("--frobnicate", dir / "err").code, 2);
}

TEST_F(ReplayCli, PacedReplayGivesTheSameRide) {
    // 20 points 2 s apart, 38 s of riding, played at 200 times real time.
    std::string gpx = "<?xml version=\"1.0\"?><gpx version=\"1.1\" xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><trkseg>";
    for (int i = 0; i < 20; ++i) {
        char buf[200];
        std::snprintf(buf, sizeof buf, "<trkpt lat=\"%.6f\" lon=\"11.0\"><ele>500</ele><time>2020-01-01T10:00:%02dZ</time></trkpt>",
                      48.0 + i * 0.0001, i * 2);
        gpx += buf;
    }
    gpx += "</trkseg></trk></gpx>";
    const auto file = write("short.gpx", gpx);
    const auto fast = run("--headless --replay " + file.string(), dir / "err");
    const auto paced = run("--headless --replay " + file.string() + " --speed 200", dir / "err");
    ASSERT_EQ(fast.code, 0);
    ASSERT_EQ(paced.code, 0) << slurp(dir / "err");
    const auto a = nlohmann::json::parse(fast.out), b = nlohmann::json::parse(paced.out);
    EXPECT_EQ(a["duration_ms"], 38000);
    EXPECT_NEAR(a["distance_m"].get<double>(), b["distance_m"].get<double>(), 0.01);
    EXPECT_NEAR(a["distance_m"].get<double>(), 19 * 11.12, 2.0);
}

TEST_F(ReplayCli, ADataFolderKeepsTheRideInItsDatabase) {
    const auto r = run("--headless --replay " + std::string(FENNOWLARK_SHARED_RIDES) + "/ride-10km.gpx --data-dir " +
                           (dir / "data").string(),
                       dir / "err");
    ASSERT_EQ(r.code, 0) << slurp(dir / "err");
    EXPECT_TRUE(fs::exists(dir / "data" / "database.sqlite3"));
    EXPECT_GT(nlohmann::json::parse(r.out)["points_stored"].get<int>(), 1);
}

}  // namespace
