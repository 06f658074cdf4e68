// A headless replay killed with SIGKILL at random moments: every point committed before the kill
// is still there after it, and the next start offers the ride left open, whose answers (resume,
// close, add pause, delete) do what they say. A replay whose database cannot grow ends the
// same way, with its reason.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "DBTestSupport.h"
#include "support/CannotRunHere.h"
#include "support/Ext4Image.h"

#ifndef FENNOWLARK_SHARED_RIDES
#define FENNOWLARK_SHARED_RIDES ""
#endif

namespace {

std::string programPath() {
    if (const char* env = std::getenv("FENNOWLARK_BIN")) return env;
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return (self.parent_path().parent_path() / "src" / "fennowlark").string();
}

struct ReplayRun {
    pid_t pid = -1;
    int errFd = -1;
    int outFd = -1;
    std::string err;
    std::string out;
};

// `fileBytes`: no file may grow beyond it (the program then meets "file too large" as the
// write error it is, the signal that would end it ignored).
ReplayRun start(const std::string& dir, const std::string& openRide, const std::string& speed, rlim_t fileBytes = 0) {
    int errPipe[2], outPipe[2];
    if (pipe(errPipe) != 0 || pipe(outPipe) != 0) return {};
    ReplayRun r;
    r.pid = fork();
    if (r.pid == 0) {
        if (fileBytes > 0) {
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{fileBytes, fileBytes};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        dup2(errPipe[1], 2);
        dup2(outPipe[1], 1);
        close(errPipe[0]);
        close(outPipe[0]);
        std::string prog = programPath();
        std::string ride = std::string(FENNOWLARK_SHARED_RIDES) + "/ride-10km.gpx";
        execl(prog.c_str(), prog.c_str(), "--headless", "--replay", ride.c_str(), "--data-dir", dir.c_str(),
              "--speed", speed.c_str(), "--open-ride", openRide.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(errPipe[1]);
    close(outPipe[1]);
    r.errFd = errPipe[0];
    r.outFd = outPipe[0];
    return r;
}

// Reads stderr until `needle` shows (true) or the stream ends or time runs out (false).
bool waitFor(ReplayRun& r, const std::string& needle, std::chrono::seconds timeout = std::chrono::seconds(60)) {
    auto until = std::chrono::steady_clock::now() + timeout;
    char buf[512];
    while (r.err.find(needle) == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{r.errFd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
        ssize_t n = read(r.errFd, buf, sizeof buf);
        if (n <= 0) return false;
        r.err.append(buf, static_cast<std::size_t>(n));
    }
    return true;
}

int finish(ReplayRun& r) {
    char buf[512];
    ssize_t n;
    while ((n = read(r.outFd, buf, sizeof buf)) > 0) r.out.append(buf, static_cast<std::size_t>(n));
    while ((n = read(r.errFd, buf, sizeof buf)) > 0) r.err.append(buf, static_cast<std::size_t>(n));
    int status = 0;
    waitpid(r.pid, &status, 0);
    close(r.errFd);
    close(r.outFd);
    return status;
}

int killNow(ReplayRun& r) {
    kill(r.pid, SIGKILL);
    return finish(r);
}

// The committed state, seen through a connection of our own.
struct Snapshot {
    int openRide = -1;
    std::set<std::string> pointIds;
};

Snapshot snapshot(const std::string& file) {
    Snapshot s;
    RawDB raw(file);
    sqlite3_busy_timeout(raw.handle(), 5000);
    auto open = raw.column("SELECT session_id FROM session_data WHERE is_active = 0");
    if (open.empty()) return s;
    s.openRide = std::stoi(open.front());
    for (auto& id : raw.column("SELECT gps_data_id FROM gps_data WHERE session_id = " + open.front()))
        s.pointIds.insert(id);
    return s;
}

// Waits, with a bound, until the run has committed its open ride with points and speed samples:
// a busy machine can take its time getting there after the ride started.
bool waitForCommittedRide(const std::string& file) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
        const Snapshot s = snapshot(file);
        if (s.openRide != -1 && !s.pointIds.empty()) {
            RawDB raw(file);
            sqlite3_busy_timeout(raw.handle(), 5000);
            const std::string n = raw.value("SELECT count(*) FROM speed WHERE session_id = " + std::to_string(s.openRide));
            if (std::atoll(n.c_str()) > 0) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

bool containsAll(const std::set<std::string>& after, const std::set<std::string>& before) {
    return std::includes(after.begin(), after.end(), before.begin(), before.end());
}

class DBKillTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(programPath())) CANNOT_RUN_HERE() << "no program at " << programPath();
        if (!std::filesystem::exists(std::string(FENNOWLARK_SHARED_RIDES) + "/ride-10km.gpx"))
            CANNOT_RUN_HERE() << "no shared rides";
        auto seed = static_cast<unsigned>(std::chrono::system_clock::now().time_since_epoch().count());
        rng.seed(seed);
        RecordProperty("seed", std::to_string(seed));
    }
    std::string file() const { return dir.file("Documents/database.sqlite3"); }

    // Starts a run, lets it record for a random while once its ride is on disk, kills it;
    // answers what was committed just before the kill.
    Snapshot killMidRide(const std::string& openRide, std::string* errOut = nullptr) {
        ReplayRun r = start(dir.path(), openRide, "40");
        EXPECT_TRUE(waitFor(r, "fennowlark: recording")) << r.err;
        EXPECT_TRUE(waitForCommittedRide(file())) << r.err;
        std::uniform_int_distribution<int> ms(200, 3000);
        std::this_thread::sleep_for(std::chrono::milliseconds(ms(rng)));
        Snapshot before = snapshot(file());
        int status = killNow(r);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the run ended before the kill: " << r.err;
        if (errOut) *errOut = r.err;
        return before;
    }

    TempDir dir;
    std::mt19937 rng;
};

}  // namespace

TEST_F(DBKillTest, KilledRidesKeepEveryCommittedPointAndAreOfferedForResuming) {
    Snapshot before = killMidRide("resume");
    ASSERT_NE(before.openRide, -1);
    ASSERT_FALSE(before.pointIds.empty());
    const int ride = before.openRide;
    for (int round = 0; round < 3; ++round) {
        Snapshot after = snapshot(file());
        EXPECT_EQ(after.openRide, ride);
        EXPECT_TRUE(containsAll(after.pointIds, before.pointIds)) << "round " << round;
        // Resume: the same ride goes on recording into the same row.
        std::string err;
        before = killMidRide("resume", &err);
        EXPECT_NE(err.find("ride " + std::to_string(ride) + " was left open by an earlier run: resume"),
                  std::string::npos)
            << err;
        EXPECT_EQ(before.openRide, ride);
        EXPECT_GE(before.pointIds.size(), after.pointIds.size());
    }
    EXPECT_TRUE(containsAll(snapshot(file()).pointIds, before.pointIds));

    // Resume to the end: the ride closes with every point it ever committed, and with the figures
    // of an uninterrupted run of the same file; it goes on from its last stored point each time,
    // so no point is stored twice and no distance goes back.
    ReplayRun last = start(dir.path(), "resume", "max");
    ASSERT_EQ(finish(last), 0) << last.err;
    EXPECT_NE(last.out.find("\"local_id\":" + std::to_string(ride)), std::string::npos) << last.out;
    TempDir other;
    ReplayRun whole = start(other.path(), "close", "max");
    ASSERT_EQ(finish(whole), 0) << whole.err;
    const auto resumed = nlohmann::json::parse(last.out), uninterrupted = nlohmann::json::parse(whole.out);
    const double distance = uninterrupted["distance_m"].get<double>();
    EXPECT_NEAR(resumed["distance_m"].get<double>(), distance, distance * 0.001) << last.out << whole.out;
    EXPECT_NEAR(resumed["duration_ms"].get<double>(), uninterrupted["duration_ms"].get<double>(), 5000);
    EXPECT_EQ(resumed["end_ms"], uninterrupted["end_ms"]);
    EXPECT_GE(resumed["pause_ms"].get<std::int64_t>(), 0);
    RawDB raw(file());
    EXPECT_EQ(raw.value("SELECT is_active FROM session_data WHERE session_id = " + std::to_string(ride)), "1");
    std::set<std::string> finalIds;
    for (auto& id : raw.column("SELECT gps_data_id FROM gps_data WHERE session_id = " + std::to_string(ride)))
        finalIds.insert(id);
    EXPECT_TRUE(containsAll(finalIds, before.pointIds));
    EXPECT_EQ(raw.count("session_data"), 1);
    auto numbers = [&](const std::string& sql) {
        std::vector<double> out;
        for (const auto& v : raw.column(sql)) out.push_back(std::stod(v));
        return out;
    };
    const std::string ofRide = " FROM gps_data WHERE session_id = " + std::to_string(ride) + " ORDER BY gps_data_id";
    const auto times = numbers("SELECT unix_timestamp" + ofRide), fixes = numbers("SELECT gps_unix_timestamp" + ofRide);
    const auto stops = numbers("SELECT speed_type = 1000" + ofRide), distances = numbers("SELECT distanceInMeter" + ofRide);
    const auto sampled =
        numbers("SELECT distance FROM speed WHERE session_id = " + std::to_string(ride) + " ORDER BY speed_id");
    for (std::size_t i = 1; i < times.size(); ++i) {
        EXPECT_GE(distances[i], distances[i - 1]) << "point " << i;
        if (i + 1 == times.size()) break;  // the copy of the last point that closes the ride
        EXPECT_GE(times[i], times[i - 1]) << "point " << i;
        // A stop point repeats the fix before it; any other point is a fix of its own.
        if (!stops[i] && !stops[i - 1]) EXPECT_GT(fixes[i], fixes[i - 1]) << "point " << i;
    }
    for (std::size_t i = 1; i < sampled.size(); ++i) EXPECT_GE(sampled[i], sampled[i - 1]) << "speed sample " << i;
}

TEST_F(DBKillTest, CloseAddPauseAndDeleteAnswersForARideLeftOpen) {
    // Close: the open ride is finished with its points, and a new ride is recorded.
    Snapshot killed = killMidRide("close");
    ASSERT_NE(killed.openRide, -1);
    ReplayRun closing = start(dir.path(), "close", "max");
    ASSERT_EQ(finish(closing), 0) << closing.err;
    {
        RawDB raw(file());
        EXPECT_EQ(raw.value("SELECT is_active FROM session_data WHERE session_id = " + std::to_string(killed.openRide)),
                  "1");
        std::set<std::string> kept;
        for (auto& id : raw.column("SELECT gps_data_id FROM gps_data WHERE session_id = " +
                                   std::to_string(killed.openRide)))
            kept.insert(id);
        EXPECT_TRUE(containsAll(kept, killed.pointIds));
        EXPECT_EQ(raw.count("session_data"), 2);
    }

    // Add pause: the ride is reopened and continues.
    killed = killMidRide("close");
    ASSERT_NE(killed.openRide, -1);
    ReplayRun pausing = start(dir.path(), "add-pause", "max");
    ASSERT_EQ(finish(pausing), 0) << pausing.err;
    EXPECT_NE(pausing.out.find("\"local_id\":" + std::to_string(killed.openRide)), std::string::npos) << pausing.out;
    {
        RawDB raw(file());
        EXPECT_GE(raw.count("gps_data", "session_id = " + std::to_string(killed.openRide)),
                  static_cast<long long>(killed.pointIds.size()));
        EXPECT_EQ(raw.count("session_data", "is_active = 0"), 0);
    }

    // Delete: the ride's row and positions are gone; its samples are left as they were.
    killed = killMidRide("close");
    ASSERT_NE(killed.openRide, -1);
    const std::string id = std::to_string(killed.openRide);
    std::map<std::string, long long> samples;
    for (const char* table : {"heartrate", "cadence", "speed"})
        samples[table] = RawDB(file()).count(table, "session_id = " + id);
    EXPECT_GT(samples["speed"], 0);
    ReplayRun deleting = start(dir.path(), "delete", "max");
    ASSERT_EQ(finish(deleting), 0) << deleting.err;
    RawDB raw(file());
    for (const char* table : {"session_data", "gps_data"})
        EXPECT_EQ(raw.count(table, "session_id = " + id), 0) << table;
    for (const auto& [table, count] : samples) EXPECT_EQ(raw.count(table, "session_id = " + id), count) << table;
}

TEST_F(DBKillTest, ARideThatRunsOutOfRoomEndsWithItsReasonOpenAsStoredAndResumesToTheWhole) {
    // The database may grow to about half of what the ride needs.
    ReplayRun limited = start(dir.path(), "close", "max", 256 * 1024);
    const int status = finish(limited);
    ASSERT_TRUE(WIFEXITED(status)) << limited.err;
    EXPECT_EQ(WEXITSTATUS(status), 3) << limited.err;
    EXPECT_TRUE(limited.out.empty()) << limited.out;  // no figures of a ride that is not stored whole
    EXPECT_NE(limited.err.find("fennowlark: ride 1 could not be stored whole: File too large; it is stored up to "),
              std::string::npos)
        << limited.err;
    EXPECT_NE(limited.err.find("left open"), std::string::npos) << limited.err;
    const Snapshot stored = snapshot(file());
    EXPECT_EQ(stored.openRide, 1);
    EXPECT_FALSE(stored.pointIds.empty());

    // With room, the same replay resumed goes on from there to the ride an uninterrupted run records.
    ReplayRun resumed = start(dir.path(), "resume", "max");
    ASSERT_EQ(finish(resumed), 0) << resumed.err;
    TempDir other;
    ReplayRun whole = start(other.path(), "close", "max");
    ASSERT_EQ(finish(whole), 0) << whole.err;
    const auto a = nlohmann::json::parse(resumed.out), b = nlohmann::json::parse(whole.out);
    EXPECT_EQ(a["local_id"], 1);
    EXPECT_NEAR(a["distance_m"].get<double>(), b["distance_m"].get<double>(), b["distance_m"].get<double>() * 0.01);
    EXPECT_EQ(a["end_ms"], b["end_ms"]);
    RawDB raw(file());
    EXPECT_EQ(raw.value("SELECT is_active FROM session_data WHERE session_id = 1"), "1");
    std::set<std::string> after;
    for (auto& id : raw.column("SELECT gps_data_id FROM gps_data WHERE session_id = 1")) after.insert(id);
    EXPECT_TRUE(containsAll(after, stored.pointIds));
    EXPECT_GT(after.size(), stored.pointIds.size());
}

// A data folder never used before whose files cannot grow at all: the database cannot take its
// tables, and the replay names the system's reason, not the missing table's.
TEST_F(DBKillTest, ANeverUsedFolderWithNoRoomNamesTheSystemsReason) {
    ReplayRun refused = start(dir.path(), "close", "max", 1);
    const int status = finish(refused);
    ASSERT_TRUE(WIFEXITED(status)) << refused.err;
    EXPECT_EQ(WEXITSTATUS(status), 1) << refused.err;
    EXPECT_TRUE(refused.out.empty()) << refused.out;
    EXPECT_NE(refused.err.find("the ride could not be stored: File too large"), std::string::npos) << refused.err;
    EXPECT_EQ(refused.err.find("SQL logic error"), std::string::npos) << refused.err;
}

// A ride killed mid-way on a disk of 1 KiB blocks (ext4, and ext2 and ext3, whose files take no
// fallocate), then the disk filled and 16 KiB given back: the next start rebuilds the log's
// index from the log, through its map. Each start is told the full disk, never ended by a signal,
// and once there is room the ride left open is closed and a new one recorded. The first start on
// a folder cuts the index file short anyway; it is taken away before the disk is filled, so that
// the room given back is all the start has, whenever the kill came.
TEST_F(DBKillTest, ARideKilledOnAFullDiskOfSmallBlocksIsToldNeverASignalAtTheNextStarts) {
    for (const char* type : {"ext4", "ext2", "ext3"}) {
        SCOPED_TRACE(type);
        testsupport::Ext4Image disk(type);
        if (!disk.mounted()) CANNOT_RUN_HERE() << "no " << type << " image can be mounted here: " << disk.why();
        const std::string data = disk.file("data");
        std::filesystem::create_directory(data);
        std::filesystem::permissions(data, std::filesystem::perms::owner_all);
        ReplayRun killed = start(data, "close", "40");
        ASSERT_TRUE(waitFor(killed, "fennowlark: recording")) << killed.err;
        EXPECT_TRUE(waitForCommittedRide(data + "/Documents/database.sqlite3")) << killed.err;
        const int status = killNow(killed);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the run ended before the kill: " << killed.err;
        ASSERT_TRUE(std::filesystem::remove(data + "/Documents/database.sqlite3-shm"));
        ASSERT_GT(std::filesystem::file_size(data + "/Documents/database.sqlite3-wal"), 0u);
        disk.fill();
        disk.giveBack(16 << 10);
        for (int again = 1; again <= 2; ++again) {
            SCOPED_TRACE("start " + std::to_string(again));
            ReplayRun full = start(data, "close", "max");
            const int ended = finish(full);
            ASSERT_TRUE(WIFEXITED(ended)) << "signal " << WTERMSIG(ended) << "\n" << full.err;
            // 0: it fitted; 1: nothing could be stored; 3: stored up to where the room ended.
            const int code = WEXITSTATUS(ended);
            EXPECT_TRUE(code == 0 || code == 1 || code == 3) << code << "\n" << full.err;
            if (code != 0) EXPECT_NE(full.err.find("No space left on device"), std::string::npos) << full.err;
            // A signal, as the sanitizer reports it.
            EXPECT_EQ(full.err.find("Sanitizer"), std::string::npos) << full.err;
        }
        disk.makeRoom();
        ReplayRun roomy = start(data, "close", "max");
        ASSERT_EQ(finish(roomy), 0) << roomy.err;
        EXPECT_NE(roomy.out.find("\"local_id\":"), std::string::npos) << roomy.out;
    }
}
