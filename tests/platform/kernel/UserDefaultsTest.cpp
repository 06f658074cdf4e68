#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TempDir.h"
#include "platform/Config.h"
#include "platform/Files.h"
#include "platform/Json.h"
#include "platform/KeyValueStore.h"
#include "platform/SecretStore.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "support/ReadOnlyPlace.h"
#include "support/CannotRunHere.h"

using namespace platform;

TEST(UserDefaults, RegisteredDefaultsAnswerButAreNeverWritten) {
    TempDir dir;
    std::string path = dir / "d.json";
    {
        UserDefaults d(path);
        d.registerDefaults({{"weight", 75}, {"metric", true}, {"name", "rider"}});
        EXPECT_EQ(d.integerForKey("weight"), 75);
        EXPECT_TRUE(d.boolForKey("metric"));
        EXPECT_FALSE(d.hasKey("weight"));
        d.setInt("weight", 80);
        EXPECT_EQ(d.integerForKey("weight"), 80);
        d.remove("weight");
        EXPECT_EQ(d.integerForKey("weight"), 75);  // back to the registered value
        d.setString("name", "Anna");
    }
    UserDefaults again(path);
    EXPECT_EQ(again.stringForKey("name"), "Anna");
    EXPECT_FALSE(again.hasKey("weight"));
    EXPECT_FALSE(again.hasKey("metric"));
    EXPECT_EQ(again.integerForKey("weight"), 0);  // registrations live in memory only
}

TEST(UserDefaults, TypedValuesSurviveTheFile) {
    TempDir dir;
    std::string path = dir / "d.json";
    Value nested = Dictionary{{"list", Array{1, 2.5, "x"}}, {"when", Date{1'600'000'000.25}}, {"raw", Bytes{0, 255, 7}}};
    {
        UserDefaults d(path);
        d.setBool("b", true);
        d.setInt("i", -9'000'000'000);
        d.setUInt("song", 18'000'000'000'000'000'123u);
        d.setDouble("f", 0.1);
        d.setObject("nested", nested);
    }
    UserDefaults d(path);
    EXPECT_EQ(d.objectForKey("b"), Value(true));
    EXPECT_EQ(d.integerForKey("i"), -9'000'000'000);
    EXPECT_EQ(d.unsignedIntegerForKey("song"), 18'000'000'000'000'000'123u);
    EXPECT_TRUE(d.objectForKey("f").isDouble());
    EXPECT_EQ(d.doubleForKey("f"), 0.1);
    EXPECT_EQ(d.objectForKey("nested"), nested);
    EXPECT_EQ(d.stringForKey("i"), "-9000000000");  // numbers answer their text
    EXPECT_EQ(d.stringForKey("nested"), "");
}

// Run in a child process by the test below: writes a new version of the file and dies half-way.
TEST(UserDefaultsCrashChild, DiesMidWrite) {
    const char* path = std::getenv("FW_DEFAULTS_CRASH_PATH");
    if (!path) GTEST_SKIP() << "only run as the crash test's child";
    files::testing::setMidWriteHook([](const std::string&) { ::_exit(3); });
    UserDefaults d(path);
    d.setString("kept", std::string(100000, 'n'));
    d.synchronize();
    ::_exit(0);  // not reached: the hook ends the process
}

TEST(UserDefaults, CrashMidWriteLeavesTheOldFileWhole) {
    TempDir dir;
    std::string path = dir / "d.json";
    {
        UserDefaults d(path);
        d.setString("kept", "old value");
    }
    std::string before = files::read(path).value();

    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A fresh process image: the writer thread of this one does not survive a fork.
        ::setenv("FW_DEFAULTS_CRASH_PATH", path.c_str(), 1);
        ::execl("/proc/self/exe", "child", "--gtest_filter=UserDefaultsCrashChild.DiesMidWrite", nullptr);
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 3);  // it died inside the write

    EXPECT_EQ(files::read(path).value(), before);
    bool tempLeft = false;
    for (const auto& name : files::list(dir.path())) tempLeft |= name.find(".tmp-") != std::string::npos;
    EXPECT_TRUE(tempLeft);  // the crash left its half-written temp file, beside the untouched original
    UserDefaults d(path);
    EXPECT_EQ(d.stringForKey("kept"), "old value");
}

TEST(UserDefaults, FailedWriteKeepsOldFileAndRetriesOnSynchronize) {
    TempDir dir;
    std::string folder = dir / "prefs";
    std::string path = folder + "/d.json";
    UserDefaults d(path);
    d.setInt("n", 1);
    ASSERT_TRUE(d.synchronize());
    // The folder vanishes and a plain file takes its name: no write can succeed.
    ASSERT_TRUE(files::removeAll(folder));
    ASSERT_TRUE(files::writeAtomically(folder, "in the way"));
    d.setInt("n", 2);
    EXPECT_FALSE(d.synchronize());
    EXPECT_FALSE(d.lastError().empty());
    EXPECT_EQ(d.integerForKey("n"), 2);  // still answered from memory
    ASSERT_TRUE(files::remove(folder));
    EXPECT_TRUE(d.synchronize());
    EXPECT_EQ(UserDefaults(path).integerForKey("n"), 2);
}

TEST(UserDefaults, DamagedFileIsKeptAsideAndReadsEmpty) {
    struct Case {
        const char* text;
        const char* error;
    };
    // A whole object can still be one tagged value: read as settings it was a null dictionary.
    const Case cases[] = {{"{\"half\": ", ""},
                          {"[1, 2]", "not a JSON object"},
                          {"{\"$date\": 1600000000}", "a single tagged value, not settings"},
                          {"{\"$data\": \"AAE=\"}", "a single tagged value, not settings"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TempDir dir;
        std::string path = dir / "d.json";
        ASSERT_TRUE(files::writeAtomically(path, c.text));
        UserDefaults d(path);
        EXPECT_TRUE(d.storedValues().empty());
        EXPECT_NE(d.lastError().find(c.error), std::string::npos) << d.lastError();
        EXPECT_EQ(files::read(path + ".damaged").value_or(""), c.text);
        EXPECT_FALSE(files::exists(path));
    }
}

TEST(UserDefaults, BatchedChangesWaitForSynchronizeAndNotify) {
    TempDir dir;
    std::string path = dir / "d.json";
    UserDefaults d(path);
    std::vector<std::string> keys;
    auto token = NotificationCenter::defaultCenter().addObserver(
        UserDefaults::didChangeNotification, &d, [&](const Notification& n) { keys.push_back(n.userInfo["key"].toString()); });
    d.setAutoSynchronize(false);
    d.setInt("a", 1);
    d.setInt("a", 1);  // unchanged: no notification
    d.setObject("b", "x");
    d.setObject("b", Value());  // null removes
    EXPECT_FALSE(files::exists(path));
    ASSERT_TRUE(d.synchronize());
    EXPECT_EQ(UserDefaults(path).integerForKey("a"), 1);
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "b"}));
}

TEST(UserDefaults, StoredFilesNestedBeyondTheLimitAreRefusedNotACrash) {
    // 300 000 levels: every start would overflow the stack converting it.
    const std::string deep = "{\"k\": " + std::string(300000, '[') + std::string(300000, ']') + "}";
    TempDir dir;
    const std::string defaults = dir / "defaults.json", cloud = dir / "cloud.json", secrets = dir / "secrets.json";
    for (const auto& path : {defaults, cloud, secrets}) ASSERT_TRUE(files::writeAtomically(path, deep));

    UserDefaults d(defaults);
    EXPECT_TRUE(d.storedValues().empty());
    EXPECT_NE(d.lastError().find("nested too deeply"), std::string::npos) << d.lastError();
    EXPECT_TRUE(files::exists(defaults + ".damaged"));

    KeyValueStore kv(cloud);
    EXPECT_TRUE(kv.dictionaryRepresentation().empty());
    EXPECT_TRUE(files::exists(cloud + ".damaged"));

    SecretStore s(secrets);
    EXPECT_FALSE(s.get("k"));
    EXPECT_TRUE(files::exists(secrets + ".damaged"));

    std::string error;
    EXPECT_FALSE(Config::parse(deep, &error));
    EXPECT_EQ(error, "JSON nested too deeply");
    // The limit itself is fine.
    const std::string atLimit = "{\"k\": " + std::string(json::kMaxDepth - 1, '[') + std::string(json::kMaxDepth - 1, ']') + "}";
    ASSERT_TRUE(files::writeAtomically(defaults, atLimit));
    EXPECT_TRUE(UserDefaults(defaults).objectForKey("k").isArray());
}

namespace {

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// From the middle of every atomic write on, the file being written lies on a full disk: its
// descriptor is pointed at /dev/full, which refuses every byte with ENOSPC.
void fillTheDiskMidWrite(bool on) {
    if (!on) return files::testing::setMidWriteHook(nullptr);
    files::testing::setMidWriteHook([](const std::string& temp) {
        std::vector<int> written;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd", ec))
            if (std::filesystem::read_symlink(e.path(), ec) == temp) written.push_back(std::stoi(e.path().filename()));
        const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        for (int fd : written) ::dup2(full, fd);
        ::close(full);
    });
}

}  // namespace

// One start changes the user defaults many times, each change written: on a full disk that is one
// line on the console, with the cause. A different cause is told again, and so is the same one
// after a save worked.
TEST(UserDefaults, AFailingSaveIsToldOncePerCause) {
    TempDir dir;
    const std::string path = dir / "prefs/d.json";
    UserDefaults d(path);
    int n = 0;
    auto saveOften = [&] {
        ::testing::internal::CaptureStderr();
        for (int i = 0; i < 5; ++i) {
            d.setInt("n", ++n);
            d.synchronize();
        }
        return linesOf(::testing::internal::GetCapturedStderr());
    };
    const std::string full = "user defaults not saved: cannot write " + path + ": " + std::strerror(ENOSPC);
    const std::string taken = "user defaults not saved: cannot replace " + path + ": " + std::strerror(EISDIR);

    fillTheDiskMidWrite(true);
    EXPECT_EQ(saveOften(), std::vector<std::string>{full});
    EXPECT_EQ(d.lastError(), "cannot write " + path + ": " + std::strerror(ENOSPC));
    fillTheDiskMidWrite(false);
    ASSERT_TRUE(files::createDirectories(path + "/in-the-way"));  // a folder takes the file's place
    EXPECT_EQ(saveOften(), std::vector<std::string>{taken});
    ASSERT_TRUE(files::removeAll(path));
    EXPECT_TRUE(saveOften().empty());
    EXPECT_EQ(UserDefaults(path).integerForKey("n"), n);
    fillTheDiskMidWrite(true);
    EXPECT_EQ(saveOften(), std::vector<std::string>{full});
    fillTheDiskMidWrite(false);
}

// A data folder never used before, on a place that cannot be written: the folder that cannot be
// made is named with the system's reason, not the file that then cannot be found - for the user
// defaults and the secret store alike, once each.
TEST(UserDefaults, ANeverUsedFolderThatCannotBeMadeIsNamedWithItsCause) {
    TempDir dir;
    const std::string folder = dir / "never-used";
    testsupport::ReadOnlyPlace readOnly(dir.path());
    if (!readOnly.made()) CANNOT_RUN_HERE() << readOnly.why();
    ASSERT_NE(::mkdir((dir / "probe").c_str(), 0700), 0);
    const std::string cause = "cannot create folder " + folder + ": " + std::strerror(errno);

    UserDefaults d(folder + "/Library/Preferences/UserDefaults.json");
    SecretStore secrets(folder + "/Library/secrets.json");
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i) {
        d.setInt("n", i);
        EXPECT_FALSE(d.synchronize());
        EXPECT_FALSE(secrets.set("token", std::to_string(i)));
    }
    EXPECT_EQ(linesOf(::testing::internal::GetCapturedStderr()),
              (std::vector<std::string>{"user defaults not saved: " + cause, "secret store not saved: " + cause}));
    EXPECT_EQ(d.lastError(), cause);
}
