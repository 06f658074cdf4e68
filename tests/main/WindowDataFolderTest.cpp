// The window opened on a data folder it cannot use, under a real X server: one another program
// records in, one that cannot be made. It says why it cannot start, touches nothing in the
// folder, and ends with exit code 2 when the rider closes it or quits.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sqlite3.h>
#include <xcb/xcb.h>

#include <QColor>
#include <QImage>
#include <QRect>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "support/Ext4Image.h"
#include "support/PixelChecks.h"
#include "support/ReadOnlyPlace.h"
#include "support/TempFolder.h"
#include "support/VirtualDisplay.h"
#include "support/CannotRunHere.h"
#include "ui/AlertView.h"

namespace window_data_folder {

namespace fs = std::filesystem;

fs::path program() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "src" / "fennowlark"; }

std::string slurp(const fs::path& p) {
    std::ifstream in(p);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The program with these arguments on `display` ("" for none), its console into `err`.
pid_t startProgram(const std::string& display, const std::vector<std::string>& args, const fs::path& err) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    if (display.empty()) {
        ::unsetenv("DISPLAY");
    } else {
        ::setenv("DISPLAY", display.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
    ::unsetenv("WAYLAND_DISPLAY");
    // The keyboard library that Qt's X layer loads reads its strings by length, past what the
    // strict string checks of the sanitized test run allow: not ours to check here.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string options = std::string(asan ? asan : "") + ":strict_string_checks=0";
    ::setenv("ASAN_OPTIONS", options.c_str(), 1);
    if (!std::freopen(err.c_str(), "w", stderr)) ::_exit(126);
    std::vector<char*> argv{const_cast<char*>("fennowlark")};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program().c_str(), argv.data());
    ::_exit(127);
}

// The exit code of `pid` once it ends within `seconds` (128 + the signal that ended it), or -1.
int exitCodeWithin(pid_t pid, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    while (std::chrono::steady_clock::now() < until) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
}

// A picture of the window as a QImage.
QImage imageOf(const testsupport::WindowPicture& p) {
    if (p.empty()) return {};
    return QImage(reinterpret_cast<const uchar*>(p.pixels.data()), p.width, p.height, QImage::Format_RGB32).copy();
}

void keep(const QImage& picture, const std::string& name) {
    if (!picture.isNull())
        picture.save(QString::fromStdString((pixels::pictureFolder() / ("data-folder-" + name + ".png")).string()));
}

constexpr int kStatusBarRows = 40;  // black, 20 points high
// The refusal's brown screen, and the same under the alert's dimming once the alert is in.
const QColor kScreen(65, 46, 34), kDimmedScreen(39, 28, 20);

// The screen's colour in a picture: at its foot, beside where an alert lies.
QColor screenIn(const QImage& picture) { return picture.pixelColor(2, picture.height() - 2); }

// How far the alert has faded in when the picture was painted, from 0 to 1, read from the
// dimming of the screen around it.
double fadedIn(const QImage& picture) {
    return double(kScreen.red() - screenIn(picture).red()) / (kScreen.red() - kDimmedScreen.red());
}

// Where an alert lies in a picture of the window, at whatever point of its fade: the bounds of what
// differs from the screen below the status bar, or an empty rectangle.
QRect alertIn(const QImage& picture) {
    if (picture.isNull()) return {};
    const QColor screen = screenIn(picture);
    QRect box;
    for (int y = kStatusBarRows; y < picture.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            if (!pixels::near(QColor(row[x]), screen, 12)) box |= QRect(x, y, 1, 1);
    }
    return box;
}

// The colour of the alert's panel: beside its text, inside its border.
QColor panelOf(const QImage& picture, const QRect& alert) { return picture.pixelColor(alert.left() + 10, alert.center().y()); }

// The alert's one button, along its foot: rows of a colour of their own on the panel, up from the
// border; an empty rectangle when there is none. The panel's colour is read from the same picture,
// so a picture taken while the alert fades shows the button where it is.
QRect buttonIn(const QImage& picture, const QRect& alert) {
    const QColor panel = panelOf(picture, alert);
    const int x = alert.left() + 40;
    int y = alert.bottom();
    while (y > alert.top() && picture.pixelColor(x, y) != panel) --y;  // the border
    while (y > alert.top() && picture.pixelColor(x, y) == panel) --y;
    const int bottom = y;
    while (y > alert.top() && picture.pixelColor(x, y) != panel) --y;
    return bottom - y > 40 ? QRect(alert.left() + 24, y + 1, alert.width() - 48, bottom - y) : QRect();
}

// How long the window's picture stands unchanged before the rider taps: longer than the alert's
// fade, so that a fade the picture shows has ended by the tap even when the program's paints fall
// behind on a loaded machine.
constexpr double kStillSeconds = ui::AlertView::kMoveDuration + 0.05;

// The window's picture once its alert has come in and stands still over the brown screen (within
// 30 s), kept as data-folder-NAME.png where FENNOWLARK_PICTURES_DIR says (else the temporary
// folder); `alert` is where it lies, empty when none came (`why` then says what was seen instead).
// The pictures on the way show the alert fading in, never out; the first of them that shows it
// partly faded is kept as data-folder-NAME-fading.png, and `fading` says whether there was one (the
// window came up while the alert faded in).
QImage pictureOfTheAlert(xcb_connection_t* c, xcb_window_t window, pid_t pid, const std::string& name, QRect& alert,
                         std::string& why, bool& fading) {
    const testsupport::StillPicture still = testsupport::waitUntilStill(
        c, window, pid, kStillSeconds, 30, [](const testsupport::WindowPicture& p) { return !alertIn(imageOf(p)).isEmpty(); });
    const QImage picture = imageOf(still.picture.empty() ? still.last : still.picture);
    alert = still.picture.empty() ? QRect() : alertIn(picture);
    why = still.why;
    keep(picture, name);
    fading = false;
    double before = 0;
    for (const auto& [seconds, seen] : still.seen) {
        const QImage p = imageOf(seen);
        const QColor screen = p.isNull() ? QColor() : screenIn(p);
        if (p.isNull() || !(screen.red() > screen.green() && screen.green() > screen.blue())) continue;  // not yet painted
        const double f = fadedIn(p);
        EXPECT_GE(f, before - 0.05) << "the alert faded out again " << seconds << " s into the wait";
        before = f;
        if (f > 0.05 && f < 0.95 && !fading) {
            fading = true;
            keep(p, name + "-fading");
            if (!alert.isEmpty()) EXPECT_TRUE(alert.contains(alertIn(p))) << "a fading alert lies where it comes to stand";
        }
    }
    return picture;
}

// A program still running when the test ends is ended with it; pid 0 once it has ended.
struct EndedWithTheTest {
    pid_t pid;
    ~EndedWithTheTest() {
        if (pid > 0 && ::waitpid(pid, nullptr, WNOHANG) == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

// The rider taps the one button of the alert that `picture` shows still, `then` lets the program go
// on where a test held it back, and the program must quit with exit code 2 within 30 s; the
// window's picture after the tap is kept as data-folder-NAME-after-tap.png when it does not.
void quitsThroughItsButton(xcb_connection_t* c, xcb_window_t window, EndedWithTheTest& program, const QImage& picture,
                           const QRect& alert, const std::string& name, const std::string& console,
                           const std::string& held = "", const std::function<void()>& then = {}) {
    const QRect button = buttonIn(picture, alert);
    ASSERT_FALSE(button.isEmpty()) << "no button at the alert's foot (data-folder-" << name << ".png)";
    testsupport::tap(c, window, button.center().x(), button.center().y());
    if (then) then();
    const int code = exitCodeWithin(program.pid, 30);
    if (code >= 0) program.pid = 0;
    if (code != 2) keep(imageOf(testsupport::pictureOf(c, window)), name + "-after-tap");
    EXPECT_EQ(code, 2) << "Quit tapped at " << button.center().x() << "," << button.center().y() << held << " once the "
                       << "alert's picture had stood still for " << std::lround(kStillSeconds * 1000) << " ms (data-folder-"
                       << name << ".png; the window "
                       << "after the tap: data-folder-" << name << "-after-tap.png); -1 is no exit within 30 s\n"
                       << slurp(console);
}

// The bounds of the alert's first line of text, its title: the rows below its border down to the
// first without a letter, inside its rounded corners. Empty when there is none.
QRect titleOf(const QImage& picture, const QRect& alert) {
    const QColor panel = panelOf(picture, alert);
    const int left = alert.left() + 24, right = alert.right() - 24;
    QRect letters;
    auto lit = [&](int y) {
        bool any = false;
        for (int x = left; x <= right; ++x)
            if (!pixels::near(picture.pixelColor(x, y), panel, 48)) {
                letters |= QRect(x, y, 1, 1);
                any = true;
            }
        return any;
    };
    int top = alert.top() + 6;
    while (top < alert.bottom() && !lit(top)) ++top;
    int bottom = top;
    while (bottom < alert.bottom() && lit(bottom)) ++bottom;
    return bottom > top && bottom < alert.bottom() ? letters : QRect();
}

// A fennowlark records in the data folder, here or on btrfs (whose files stat gives a subvolume's
// device where the system's lists of locks give the file system's): a second one's window says
// the folder is in use by that fennowlark, under the title "Fennowlark is already running" alike
// in both places, and touches nothing in the folder.
TEST(WindowDataFolder, ASecondProgramsWindowSaysTheFolderIsInUseAndTouchesNothing) {
    if (!fs::exists(program())) CANNOT_RUN_HERE() << "fennowlark is not built at " << program();
    if (testsupport::xServer().empty()) CANNOT_RUN_HERE() << "no Xvfb on this machine";
    const testsupport::TempFolder folder("fennowlark-in-use");
    const fs::path dir = folder.path();
    testsupport::Ext4Image btrfs("btrfs", testsupport::Ext4Image::kBtrfsBytes);
    testsupport::VirtualDisplay display;
    ASSERT_TRUE(display.start());
    const testsupport::XConnection connection = testsupport::watchTopLevelWindows(display);
    ASSERT_TRUE(connection);
    xcb_connection_t* c = connection.get();
    const struct {
        const char* what;
        fs::path place;  // empty: this machine cannot make it
    } cases[] = {
        {"here", dir},
        {"btrfs", btrfs.mounted() ? fs::path(btrfs.path()) : fs::path()},
    };
    QRect firstTitle;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        if (k.place.empty()) {
            testsupport::caseCannotRunHere(std::string(k.what) + ": no btrfs image can be mounted here: " + btrfs.why());
            continue;
        }
        const fs::path data = k.place / "data", console = dir / k.what;
        struct Stop {
            std::vector<pid_t> pids;
            ~Stop() {
                for (pid_t pid : pids) {
                    ::kill(pid, SIGKILL);
                    ::waitpid(pid, nullptr, 0);
                }
            }
        } stop;

        // The first program records a ride, paced (six minutes), for as long as the case lasts.
        const pid_t first = startProgram("",
                                         {"--headless", "--replay", std::string(FENNOWLARK_SHARED_RIDES) + "/ride-10km.gpx",
                                          "--speed", "5", "--data-dir", data.string()},
                                         console.string() + ".first");
        ASSERT_GT(first, 0);
        stop.pids.push_back(first);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (slurp(console.string() + ".first").find("fennowlark: recording") == std::string::npos) {
            ASSERT_LT(std::chrono::steady_clock::now(), until) << slurp(console.string() + ".first");
            ASSERT_EQ(::waitpid(first, nullptr, WNOHANG), 0) << slurp(console.string() + ".first");
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }

        // The holder's lock file is gone (a rider tidied the folder; a holder with no room for it
        // never made one): the second program makes none either.
        const fs::path lockFile = data / "fennowlark.lock";
        ASSERT_TRUE(fs::remove(lockFile));

        const pid_t second = startProgram(display.name, {"--window", "--data-dir", data.string()}, console);
        ASSERT_GT(second, 0);
        stop.pids.push_back(second);
        const xcb_window_t window = testsupport::nextMappedWindow(c, second, 60);
        ASSERT_NE(window, 0u) << slurp(console);
        EXPECT_NE(slurp(console).find("fennowlark: cannot use the data folder \"" + data.string() +
                                      "\": it is in use by another fennowlark (process " + std::to_string(first) + ")"),
                  std::string::npos)
            << slurp(console);
        QRect alert;
        std::string why;
        bool fading = false;
        const QImage picture = pictureOfTheAlert(c, window, second, std::string("in-use-") + k.what, alert, why, fading);
        ASSERT_FALSE(alert.isEmpty()) << "no alert stood still: " << why << "\n" << slurp(console);
        const QRect title = titleOf(picture, alert);
        ASSERT_FALSE(title.isEmpty());
        if (firstTitle.isEmpty()) firstTitle = title;
        // "Fennowlark is already running", not "Fennowlark cannot start"
        EXPECT_NEAR(title.width(), firstTitle.width(), 2);
        EXPECT_NEAR(title.height(), firstTitle.height(), 2);

        // Closed by the rider: exit code 2, and no start-up of its own ran in the folder.
        testsupport::askToClose(c, window);
        EXPECT_EQ(exitCodeWithin(second, 30), 2) << slurp(console);
        stop.pids.pop_back();
        const std::string events = slurp(data / "analytics.jsonl");
        const auto started = events.find("\"App.Started\"");
        ASSERT_NE(started, std::string::npos) << events;
        EXPECT_EQ(events.find("\"App.Started\"", started + 1), std::string::npos) << events;
        EXPECT_FALSE(fs::exists(lockFile));
        EXPECT_EQ(::waitpid(first, nullptr, WNOHANG), 0);  // still recording
    }
}

// `flock -x FOLDER` holding the folder (or a file) while a shell it started waits, in a process
// group of its own (ended, with that shell, when this goes); pid 0 when it did not say it holds the
// folder within a minute.
struct FlockTool {
    pid_t pid = 0;
    explicit FlockTool(const fs::path& folder) {
        int said[2];
        if (::pipe(said) != 0) return;
        const pid_t child = ::fork();
        if (child == 0) {
            ::setpgid(0, 0);
            ::dup2(said[1], 1);
            ::close(said[0]);
            ::close(said[1]);
            ::execlp("flock", "flock", "-x", folder.c_str(), "sh", "-c", "echo held; exec sleep 600", nullptr);
            ::_exit(127);
        }
        ::close(said[1]);
        if (child < 0) {
            ::close(said[0]);
            return;
        }
        ::setpgid(child, child);
        pid = child;
        pollfd p{said[0], POLLIN, 0};
        char held[8] = {};
        if (::poll(&p, 1, 60'000) != 1 || ::read(said[0], held, sizeof held - 1) <= 0 || std::string(held) != "held\n") end();
        ::close(said[0]);
    }
    ~FlockTool() { end(); }
    void end() {
        if (pid <= 0) return;
        ::kill(-pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        pid = 0;
    }
};

// A data folder the window cannot use: one that cannot be made (on a full ext4 disk of 1 KiB
// blocks), one whose lock file is a FIFO the rider may only read or a link to a device, one another
// program (the flock tool) holds; one whose ride database is a link to a journal name of a database
// that program holds, and one whose database has another database under a journal name of it. The
// window opens and says why, with the system's reason, in an alert whose one button quits with exit
// code 2. The rider who started it from a desktop menu sees it there; nothing is made or changed.
TEST(WindowDataFolder, AFolderItCannotUseIsToldInTheWindowAndItsButtonQuits) {
    if (!fs::exists(program())) CANNOT_RUN_HERE() << "fennowlark is not built at " << program();
    if (testsupport::xServer().empty()) CANNOT_RUN_HERE() << "no Xvfb on this machine";
    const testsupport::TempFolder folder("fennowlark-unusable");
    const fs::path dir = folder.path();
    testsupport::Ext4Image disk;
    if (disk.mounted()) disk.fill();
    const fs::path fifoData = dir / "fifo", fifo = fifoData / "fennowlark.lock";
    fs::create_directories(fifoData);
    fs::permissions(fifoData, fs::perms::owner_all);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0400), 0);
    // Root may open it for writing all the same, unless it is made unchangeable (the refusal is
    // the same either way).
    testsupport::ReadOnlyPlace readOnly(fifo);
    // A lock file that is a link to a device: never followed.
    const fs::path linkData = dir / "link";
    fs::create_directories(linkData);
    fs::permissions(linkData, fs::perms::owner_all);
    fs::create_symlink("/dev/zero", linkData / "fennowlark.lock");
    const fs::path held = dir / "held";
    fs::create_directories(held);
    fs::permissions(held, fs::perms::owner_all);
    FlockTool flock(held);
    ASSERT_GT(flock.pid, 0) << "the flock tool did not hold the folder";
    // Two databases in a folder of the rider's: one the flock tool holds, one with another database
    // under its journal name.
    const fs::path rides = dir / "rides";
    fs::create_directories(rides);
    fs::permissions(rides, fs::perms::owner_all);
    for (const char* name : {"held.sqlite3", "used.sqlite3", "used.sqlite3-journal"}) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((rides / name).c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE rides(name TEXT)", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    const std::string journalBefore = slurp(rides / "used.sqlite3-journal");
    FlockTool holdsADatabase(rides / "held.sqlite3");
    ASSERT_GT(holdsADatabase.pid, 0) << "the flock tool did not hold the database";
    // A data folder whose ride database is a link to `file`.
    auto linkedTo = [&dir](const std::string& folder, const fs::path& file) {
        const fs::path data = dir / folder;
        fs::create_directories(data / "Documents");
        fs::permissions(data, fs::perms::owner_all);
        fs::create_symlink(file, data / "Documents" / "database.sqlite3");
        return data;
    };
    const fs::path journalNameData = linkedTo("journal-name", rides / "held.sqlite3-journal"),
                   hasADatabaseData = linkedTo("has-a-database", rides / "used.sqlite3");

    const struct {
        const char* what;
        fs::path data;  // empty: this machine cannot make what it lies in
        std::string says;
    } cases[] = {
        {"cannot-be-made", disk.mounted() ? fs::path(disk.path()) / "x" : fs::path(), "it cannot be created (No space left on device)."},
        {"fifo-lock-file", fifoData, "its \"fennowlark.lock\" is not a regular file (a FIFO); remove it."},
        {"link-lock-file", linkData, "its \"fennowlark.lock\" is not a regular file (a symbolic link); remove it."},
        {"held-by-flock", held,
         "it is in use by another program, flock (process " + std::to_string(flock.pid) +
             "); one program at a time may use a data folder."},
        {"journal-name-of-a-database-in-use", journalNameData,
         "its \"Documents/database.sqlite3\" (\"" + (fs::canonical(rides) / "held.sqlite3-journal").string() +
             "\") has the name of a journal file of \"" + (fs::canonical(rides) / "held.sqlite3").string() +
             "\", which is in use by another program, flock (process " + std::to_string(holdsADatabase.pid) +
             "); one program at a time may use a data folder."},
        {"a-database-under-its-journal-name", hasADatabaseData,
         "its \"Documents/database.sqlite3-journal\" (\"" + (fs::canonical(rides) / "used.sqlite3-journal").string() +
             "\") is another database, which SQLite would take for this one's journal file and destroy; give it another "
             "name."},
    };
    testsupport::VirtualDisplay display;
    ASSERT_TRUE(display.start());
    const testsupport::XConnection connection = testsupport::watchTopLevelWindows(display);
    ASSERT_TRUE(connection);
    xcb_connection_t* c = connection.get();
    int fadesSeen = 0;  // windows that came up while their alert faded in
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        if (k.data.empty()) {
            testsupport::caseCannotRunHere(std::string(k.what) + ": no ext4 image can be mounted here: " + disk.why());
            continue;
        }
        const fs::path console = dir / (std::string(k.what) + ".console");
        const pid_t pid = startProgram(display.name, {"--window", "--data-dir", k.data.string()}, console);
        ASSERT_GT(pid, 0);
        EndedWithTheTest stop{pid};
        const xcb_window_t window = testsupport::nextMappedWindow(c, pid, 60);
        ASSERT_NE(window, 0u) << slurp(console);
        EXPECT_NE(slurp(console).find("fennowlark: cannot use the data folder \"" + k.data.string() + "\": " + k.says + "\n"),
                  std::string::npos)
            << slurp(console);

        // The alert, once it has come in and stands still, over the brown screen.
        QRect alert;
        std::string why;
        bool fading = false;
        const QImage picture = pictureOfTheAlert(c, window, pid, k.what, alert, why, fading);
        ASSERT_FALSE(alert.isEmpty()) << "no alert stood still: " << why << "\n" << slurp(console);
        fadesSeen += fading;
        EXPECT_NEAR(alert.center().x(), picture.width() / 2, 2);
        EXPECT_GT(alert.width(), picture.width() / 2);
        const QColor around = picture.pixelColor(picture.width() / 2, picture.height() - 4);  // brown, dimmed
        EXPECT_TRUE(around.red() > around.green() && around.green() > around.blue() && around.red() < 0x50)
            << around.name().toStdString();

        // Its one button, along its foot, tapped as soon as the alert stands still: it quits.
        quitsThroughItsButton(c, window, stop, picture, alert, k.what, console);
        // Nothing made: no folder, no lock file, nothing in it.
        EXPECT_EQ(fs::exists(k.data), k.data != fs::path(disk.path()) / "x");
        const bool linked = k.data == journalNameData || k.data == hasADatabaseData;
        EXPECT_EQ(fs::exists(k.data / "Documents"), linked);
        if (linked) EXPECT_EQ(std::distance(fs::directory_iterator(k.data), fs::directory_iterator()), 1);  // Documents
        EXPECT_EQ(fs::exists(fs::symlink_status(k.data / "fennowlark.lock")), k.data == fifoData || k.data == linkData);
    }
    RecordProperty("windows_up_while_their_alert_faded_in", fadesSeen);
    EXPECT_EQ(::waitpid(flock.pid, nullptr, WNOHANG), 0);  // still holding
    EXPECT_EQ(::waitpid(holdsADatabase.pid, nullptr, WNOHANG), 0);
    EXPECT_FALSE(fs::exists(rides / "held.sqlite3-journal"));
    EXPECT_EQ(slurp(rides / "used.sqlite3-journal"), journalBefore);
}

// The program held back as a loaded machine may hold it, here to the extreme: stopped from the
// first picture of its window that shows the alert (as it fades in, where the window shows that)
// until the rider has tapped Quit on the alert, which by then has stood still on the screen for
// longer than its fade. It ran no timer and painted no frame meanwhile, yet the fade's time is up:
// the tap quits as soon as the program goes on.
TEST(WindowDataFolder, QuitTappedOnTheStillAlertOfAProgramHeldBackAsItsAlertCameQuits) {
    if (!fs::exists(program())) CANNOT_RUN_HERE() << "fennowlark is not built at " << program();
    if (testsupport::xServer().empty()) CANNOT_RUN_HERE() << "no Xvfb on this machine";
    const testsupport::TempFolder folder("fennowlark-held-back");
    const fs::path data = folder / "data", console = folder / "console";
    fs::create_directories(data);
    fs::permissions(data, fs::perms::owner_all);
    fs::create_symlink("/dev/zero", data / "fennowlark.lock");  // a lock file it refuses
    testsupport::VirtualDisplay display;
    ASSERT_TRUE(display.start());
    const testsupport::XConnection connection = testsupport::watchTopLevelWindows(display);
    ASSERT_TRUE(connection);
    xcb_connection_t* c = connection.get();
    const pid_t pid = startProgram(display.name, {"--window", "--data-dir", data.string()}, console);
    ASSERT_GT(pid, 0);
    EndedWithTheTest stop{pid};
    const xcb_window_t window = testsupport::nextMappedWindow(c, pid, 60);
    ASSERT_NE(window, 0u) << slurp(console);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (alertIn(imageOf(testsupport::pictureOf(c, window))).isEmpty()) {
        ASSERT_LT(std::chrono::steady_clock::now(), until) << "no alert came\n" << slurp(console);
        ASSERT_EQ(::waitpid(pid, nullptr, WNOHANG), 0) << slurp(console);
    }
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
    ASSERT_TRUE(WIFSTOPPED(status)) << "the program ended before it could be held back\n" << slurp(console);

    // What the display shows of the held program (its first frame), once it has stood still.
    QRect alert;
    std::string why;
    bool fading = false;
    const QImage picture = pictureOfTheAlert(c, window, pid, "held-back", alert, why, fading);
    ASSERT_FALSE(alert.isEmpty()) << "no alert stood still: " << why << "\n" << slurp(console);
    quitsThroughItsButton(c, window, stop, picture, alert, "held-back", console,
                          ", the program stopped since the alert came,", [pid] { ::kill(pid, SIGCONT); });
}

}  // namespace window_data_folder

namespace window_data_folder {

// Whether `pid` maps a file whose name ends in `suffix` within `seconds` (false once it ended).
bool mapsWithin(pid_t pid, const std::string& suffix, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until && ::waitpid(pid, nullptr, WNOHANG) == 0) {
        std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
        for (std::string line; std::getline(maps, line);)
            if (line.size() >= suffix.size() && line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0)
                return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// A folder with a ride on a full ext4 disk of 1 KiB blocks: the window opens, reads the ride
// database (the log's shared index takes real blocks before it is written through its map, or
// the full disk is told), and ends as the rider closes it.
TEST(WindowDataFolder, TheWindowOpensOnAFullDiskOfSmallBlocks) {
    if (!fs::exists(program())) CANNOT_RUN_HERE() << "fennowlark is not built at " << program();
    if (testsupport::xServer().empty()) CANNOT_RUN_HERE() << "no Xvfb on this machine";
    testsupport::Ext4Image disk;
    if (!disk.mounted()) CANNOT_RUN_HERE() << "no ext4 image can be mounted here: " << disk.why();
    const fs::path data = fs::path(disk.path()) / "data";
    const testsupport::TempFolder folder("fennowlark-small-blocks");
    const fs::path console = folder / "console";
    fs::create_directories(data);
    fs::permissions(data, fs::perms::owner_all);
    const pid_t replay = startProgram(
        "", {"--headless", "--replay", std::string(FENNOWLARK_SHARED_RIDES) + "/ride-10km.gpx", "--data-dir", data.string()},
        console);
    ASSERT_EQ(exitCodeWithin(replay, 120), 0) << slurp(console);
    disk.fill();

    testsupport::VirtualDisplay display;
    ASSERT_TRUE(display.start());
    const testsupport::XConnection connection = testsupport::watchTopLevelWindows(display);
    ASSERT_TRUE(connection);
    const pid_t window = startProgram(display.name, {"--window", "--data-dir", data.string()}, console);
    ASSERT_GT(window, 0);
    const xcb_window_t shown = testsupport::nextMappedWindow(connection.get(), window, 60);
    EXPECT_NE(shown, 0u) << slurp(console);
    // The database read, its index mapped (and rebuilt from the log, as after every start).
    EXPECT_TRUE(mapsWithin(window, "/Documents/database.sqlite3-shm", 60)) << slurp(console);
    if (shown) testsupport::askToClose(connection.get(), shown);
    const int code = exitCodeWithin(window, 30);
    if (code < 0) {
        ::kill(window, SIGKILL);
        ::waitpid(window, nullptr, 0);
    }
    EXPECT_EQ(code, 0) << slurp(console);
}

}  // namespace window_data_folder
