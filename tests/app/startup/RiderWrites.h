#pragma once
// The writes a rider starts, met on a small real file system that is full or read-only: each is
// stored, or the rider is told the system's reason; none is shown as done when it was not stored.
// One table of cases (RiderWritesTest.cpp), its rows kept by area of the application.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/SmallDisk.h"
#include "support/TempFolder.h"
#include "support/framework/FrameworkTestEnvironment.h"
#include "ui/ActionSheet.h"
#include "ui/AlertView.h"
#include "ui/Window.h"

class AddSessionTableViewController;
class DBModule;
class HistoryViewSessionController;
class KVLoginModuleViewController;
class KVURoutesDetailViewController;
class KVUMapView;
class MainViewController;
class SwitchViewController;

namespace riderwrites {

enum class Disk { Full, ReadOnly };

class RiderWrites;

struct Case {
    std::string what;  // letters and digits: the case's name in the test list
    // With room, the application (its own settings) started on the folder, on its first screen
    // as a new rider finds it: what the write needs stored first. May be empty.
    std::function<void(RiderWrites&)> seed;
    // On the full or the read-only disk, through the window's touches: the write and what the
    // rider is shown of it.
    std::function<void(RiderWrites&, Disk)> act;
    // Before the application first starts: what the write needs outside it (a stand-in service
    // and the configuration that names it), kept until the row has ended. May be empty.
    std::function<std::shared_ptr<void>()> outside = {};
    // Also on a read-only disk: false for a write that cannot be reached there.
    bool readOnlyToo = true;
};

// The rows, by area.
std::vector<Case> rideCases();      // manual entry, a ride's additional information, edit, delete, photos, downloads,
                                    // the countdown, the camera's pause switch, the grid's layout, a ride discarded
std::vector<Case> accountCases();   // log-in, sign-up, user data, zones, wheel size, voice packs, sensors, logout
std::vector<Case> mapCases();       // routes kept for use, offline maps

class RiderWrites : public testsupport::FrameworkTest {
public:
    // The system's words for the disk's state ("No space left on device", "Read-only file system").
    static std::string reason(Disk disk);

    // A new small disk with the data folder on it, and the application started there. Empty, or
    // why no such disk can be had here.
    std::string begin();
    // The application started on a new data folder on the machine's own disk.
    void beginInAFolder();
    // The disk filled up (blocks and inodes) while the application runs; or the application
    // ended and started again on a read-only mount of the same files.
    void makeFull();
    std::string makeReadOnly();  // empty, or why no read-only mount can be had here
    // Room again on the disk (after makeFull): what filled it removed, or `bytes` of it.
    void makeRoom();
    void giveBack(long long bytes);
    // The application ended and started again on the folder as it stands (full or read-only).
    void startAgain();
    void end();

    // The application as it stands.
    ui::Window& window() { return *window_; }
    SwitchViewController* root();
    // The ride tab, through the login screen's "Remind Me Later" (and the terms of service
    // accepted, as a new rider is asked to) when the rider is asked to log in.
    MainViewController* rideTab();
    // A tab of the root screen tapped (0 ride, 1 History, 2 Routes, 3 Offline Map, 4 Settings).
    void openTab(int index);
    std::shared_ptr<DBModule> db();
    std::filesystem::path dataFolder() const { return data_; }
    // Runs what is due on the main loop, then moves the clock on.
    static void settle(double seconds = 1);

    // The texts (title and message) of the alerts shown now, one string each.
    static std::vector<std::string> alertTexts();
    // An alert shown now names the disk's reason.
    static bool told(Disk disk);
    // Taps every alert shown away (its first button).
    static void dismissAlerts();
    // After makeReadOnly, of a ride that was recording when the application ended: it is never
    // taken up where nothing can be written (no question, no countdown resuming it; what a rider
    // does during a ride has no road there), Start names the disk's reason, and the ride stays
    // open as stored.
    void expectTheRideLeftOpenStaysOpen();

protected:
    void TearDown() override;
    std::shared_ptr<void> outside_;  // the row's Case::outside, ended after the application

private:
    void startOn(const std::filesystem::path& dataFolder);
    void stopApplication();

    std::unique_ptr<testsupport::SmallDisk> disk_;
    std::optional<testsupport::TempFolder> ownFolder_;  // data_ made by beginInAFolder, removed at the end
    std::unique_ptr<testsupport::ReadOnlyView> view_;
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<DBModule> replaced_;
    std::filesystem::path data_;
    std::filesystem::path current_;  // the folder the application runs on (data_, or its read-only view)
};

// What the rows and the ways out of the screens (EveryScreenIsLeftTest.cpp) do alike, through
// the window's touches.

// A tap on a view that must be under the finger; then the loop runs on.
void tap(RiderWrites& f, const ui::View& v);
// A closed ride of the local user, stored: its id.
std::int32_t storeARide(RiderWrites& f);
// A closed ride of the local user with 60 positions 25 m apart: its detail has a trace to colour.
void storeARideWithATrace(RiderWrites& f);
// Start on the ride tab, through its questions (the sport, live tracking, a position) and the
// countdown: a ride under way.
void startARide(RiderWrites& f);
// The ride tab's slide bar drawn to its end: the pause sheet shown, or nothing.
std::shared_ptr<ui::ActionSheet> slideToThePauseSheet(RiderWrites& f);
// The History tab, brought to the front.
HistoryViewSessionController* historyTab(RiderWrites& f);
// The alert shown now whose title is `title`.
std::shared_ptr<ui::AlertView> alertTitled(const std::string& title);
// The list turned until a view of its footer is in sight.
void bringIntoSight(RiderWrites& f, HistoryViewSessionController& history, const ui::View& v);
// The History footer's "Add Session": the entry screen.
std::shared_ptr<AddSessionTableViewController> openManualEntry(RiderWrites& f, HistoryViewSessionController& history);
// On the entry: its distance row, 3 on the wheel of whole units, Done.
void enterADistance(RiderWrites& f, AddSessionTableViewController& entry);
// Save, and "Save" again to the question about the missing duration.
void saveWithoutDuration(RiderWrites& f, AddSessionTableViewController& entry);
// A stand-in web service that knows one rider (kept until what this answers goes), named by the
// configuration the application starts with.
std::shared_ptr<void> standIn();
// The login module when it is the first screen, or null.
KVLoginModuleViewController* loginModule(RiderWrites& f);
// The stand-in's rider logged in on the login screen: the main screen.
void loggedIn(RiderWrites& f);
// The Settings tab, then the rows titled so on the settings screens one after another.
void openSettings(RiderWrites& f, std::initializer_list<const char*> rows);
// The login screen's sign-up by e-mail (the stand-in checks the address), through the steps up to
// the last one (the height), shown.
void toTheLastSignUpStep(RiderWrites& f);

// The routes of the rider (RiderWritesMaps.cpp).
namespace maprows {
// A stand-in web service with the rider's account and a route the rider made (its points too, or
// only from giveTheServiceThePoints() on), for Case::outside.
std::function<std::shared_ptr<void>()> serviceWithARoute(bool withPoints);
// Logs the rider in on the login screen; the Routes tab brings the rider's route into the database.
void logInWithARoute(RiderWrites& f);
// The rider's route opened from the Routes tab's "Created", its points shown. Null when it cannot
// be reached.
KVURoutesDetailViewController* openTheRoute(RiderWrites& f);
// Nothing of the route module under way: no trace load, no web request, its queue idle.
bool routeWorkDone();
// Whether `done` comes true within `seconds` on the program's clock, the service answering on
// its own threads meanwhile.
bool passes(const std::function<bool()>& done, double seconds);
}  // namespace maprows

// The map options over `map`, opened by `open` through touches (RiderWritesMaps.cpp): each switch
// flipped, then another map type chosen; each kept - on the disk too - and shown, or gone back
// with the screen showing what is kept, told the system's reason.
void chooseMapOptions(RiderWrites& f, Disk disk, const KVUMapView& map, const std::function<void()>& open);

}  // namespace riderwrites
