#pragma once
// The writes a rider starts, met on a small real file system that is full or read-only: each is
// stored, or the rider is told the system's reason; none is shown as done when it was not stored.
// One table of cases (RiderWritesTest.cpp), its rows kept by area of the application.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/SmallDisk.h"
#include "support/framework/FrameworkTestEnvironment.h"
#include "ui/Window.h"

class DBModule;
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
    std::unique_ptr<testsupport::ReadOnlyView> view_;
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<DBModule> replaced_;
    std::filesystem::path data_;
    std::filesystem::path current_;  // the folder the application runs on (data_, or its read-only view)
};

// The map options over `map`, opened by `open` through touches (RiderWritesMaps.cpp): each switch
// flipped, then another map type chosen; each kept - on the disk too - and shown, or gone back
// with the screen showing what is kept, told the system's reason.
void chooseMapOptions(RiderWrites& f, Disk disk, const KVUMapView& map, const std::function<void()>& open);

}  // namespace riderwrites
