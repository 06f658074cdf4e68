/*
 * Replays a recorded ride through the framework, paints the data grid part of the way in, and
 * checks single pixels and counts of bright pixels in the images. Heart rate and cadence come from
 * the same track: each valid location posted by the replay is passed to TrackSensors, which sets
 * the modules and posts their notifications. Three grids with different layouts are built when the
 * ride starts and painted inside the callback for the 900th such location, while they hold riding
 * values. The images are saved and checked after the replay has returned. A second test paints the
 * picker's icons without a ride.
 */
#include <gtest/gtest.h>

#include "support/PixelChecks.h"

#include <QImage>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>

#include "app/grid/KVDataGridContainer.h"
#include "app/grid/KVDataSensorValueView.h"
#include "app/grid/KVDataViewDefaults.h"
#include "support/TempFolder.h"
#include "support/framework/ExampleZones.h"
#include "framework/core/KVDefaultFrameworkSettings.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVNotifications.h"
#include "framework/sensors/KVCadenceModule.h"
#include "framework/sensors/KVHeartrateModule.h"
#include "framework/records/KVLocation.h"
#include "framework/session/KVHeadlessReplay.h"
#include "framework/sensors/KVSensor.h"
#include "platform/MainLoop.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "platform/location/Track.h"
#include "ui/Animation.h"
#include "ui/qt/QtApplication.h"
#include "ui/qt/QtRenderer.h"

namespace {

using pixels::atPoint;
using pixels::near;

// What the sensors would report: the track's heart rate and cadence at a point's time, fed
// into the heart-rate and cadence modules with connected sensors.
class TrackSensors {
public:
    // Keys the points by whole milliseconds, cut off rather than rounded, the unit in which
    // locations give their time. If two points share a millisecond, emplace keeps the first.
    explicit TrackSensors(const platform::Track& track) {
        for (const auto& p : track.points) points_.emplace(static_cast<std::int64_t>(p.time * 1000), p);
        hr_ = std::make_shared<KVSensor>();
        hr_->setSensorType(KVSensor::kTypeHeartRate);
        hr_->setSensorStatus(KVSensor::kStatusConnected);
        cadence_ = std::make_shared<KVSensor>();
        cadence_->setSensorType(KVSensor::kTypeCadence);
        cadence_->setSensorStatus(KVSensor::kStatusConnected);
    }

    // Takes the first track point at or after the location's time: with points at 1000 and 5000
    // ms, a location at 1001 ms gets the one at 5000. Past the last point nothing is sent.
    void feed(const KVLocation& location) {
        auto it = points_.lower_bound(location.unixTimeStampInMilliseconds());
        if (it == points_.end()) return;
        const auto& p = it->second;
        auto& center = platform::NotificationCenter::defaultCenter();
        // A missing module or a point without this reading sends nothing. The two readings are
        // tested separately, so one can go out without the other. The value is set before the
        // post, so an observer that reads the module finds the new one.
        if (auto m = KVHeartrateModule::sharedKVHeartrateModule(); m && p.heartRate) {
            m->setActiveSensor(hr_);
            m->setCurrentHeartrate(*p.heartRate);
            center.post(kNotifyHeartrateNewData);
        }
        if (auto m = KVCadenceModule::sharedKVCadenceModule(); m && p.cadence) {
            m->setActiveSensor(cadence_);
            m->setCurrentCadence(*p.cadence);
            // Carries the sensor as its user object, which the heart-rate notification does not,
            // so an observer can tell which sensor has news.
            center.postWithUserObject(kNotifyNewDataForSensor, nullptr, platform::Value::object(cadence_));
        }
    }

private:
    std::map<std::int64_t, platform::TrackPoint> points_;
    std::shared_ptr<KVSensor> hr_, cadence_;
};

// Gives each test a data folder of its own, so that a layout file copied in by one test cannot
// shape the grid of another.
class GridPictures : public ::testing::Test {
protected:
    void SetUp() override {
        ui::qt::ensureApplication();
        ui::Animation::resetAll();
        KVFramework::resetForTesting();
        folder_.emplace("grid-pictures");
        dataDir_ = folder_->path();
        platform::Paths::setDataDir(dataDir_.string());
    }
    // The data directory is unset before the folder is dropped, so the paths no longer lead into
    // it when it goes.
    void TearDown() override {
        ui::Animation::resetAll();
        KVFramework::resetForTesting();
        platform::MainLoop::main().reset();
        platform::Paths::setDataDir("");
        folder_.reset();
    }

    std::optional<testsupport::TempFolder> folder_;
    std::filesystem::path dataDir_;
};

// The ride screen's grid as the ride tab sets it up: the container, the gear at (1, 2), the
// stored layout, a first refresh.
std::shared_ptr<KVDataGridContainer> rideScreenGrid() {
    auto container = std::make_shared<KVDataGridContainer>(ui::Rect(0, 0, 320, 240));
    container->dataGrid().setSettingsButtonPosition({1, 2});
    // The layout is read from the documents folder at this call, so the same function yields
    // different grids when the file there is swapped between calls.
    KVDataViewDefaults::retrieveDataGridViewSetupFromDocumentsForDataGridView(container->dataGrid());
    container->dataGrid().updateDataViews();
    return container;
}

TEST_F(GridPictures, TheGridDuringAReplayedRide) {
    const auto read = platform::readTrackFile(std::string(FENNOWLARK_SHARED_RIDES) + "/ride-51km-2h25-hr-cadence.gpx");
    ASSERT_TRUE(read.ok());
    // A second layout with the kinds the default leaves out, in a layout file of its own.
    const std::string otherLayout = (dataDir_ / "other-layout.plist").string();
    // The keys are column, then row: columns 0 and 1, rows 0 to 2. "1,2" is the right-hand cell of
    // the bottom row.
    ASSERT_TRUE(platform::PropertyList::writeFile(
        otherLayout, platform::Dictionary{{"setDataViews", platform::Dictionary{{"0,0", "speed"},
                                                                                {"1,0", "heartrate"},
                                                                                {"0,1", "avgPace"},
                                                                                {"1,1", "cadence"},
                                                                                {"0,2", "altitude"},
                                                                                {"1,2", "clock"}}}}));

    const std::string moreLayout = (dataDir_ / "more-layout.plist").string();
    // Five entries for six places: "1,1" is left out.
    ASSERT_TRUE(platform::PropertyList::writeFile(
        moreLayout, platform::Dictionary{{"setDataViews", platform::Dictionary{{"0,0", "time"},
                                                                               {"1,0", "maxSpeed"},
                                                                               {"0,1", "route"},
                                                                               {"0,2", "climbRate"},
                                                                               {"1,2", "ipod"}}}}));

    auto settings = std::make_shared<KVDefaultFrameworkSettings>();
    settings->setLastSportType(3);
    settings->setIsMetric(true);
    testsupport::setExampleZones(*settings);

    TrackSensors sensors(read.track);
    // Kept outside the callbacks, which capture them by reference: the grids are built in
    // onRideStarted but painted much later, in the location observer.
    std::shared_ptr<KVDataGridContainer> main, other, more;
    platform::ObserverToken points;
    int valid = 0;
    bool pictured = false;
    QImage mainPicture, otherPicture, morePicture, editPicture;
    KVHeadlessReplay::Options options;
    options.settings = settings;
    options.onRideStarted = [&] {
        // The order counts. The first grid is built before any layout file has been copied, so it
        // gets the default cells; each later one is built right after its own file has been put in
        // place.
        main = rideScreenGrid();
        std::filesystem::copy_file(otherLayout, platform::Paths::documents() + "/setDataViews.plist",
                                   std::filesystem::copy_options::overwrite_existing);
        other = rideScreenGrid();
        // The file from the copy above is still there, and without overwrite_existing copy_file
        // would throw.
        std::filesystem::copy_file(moreLayout, platform::Paths::documents() + "/setDataViews.plist",
                                   std::filesystem::copy_options::overwrite_existing);
        more = rideScreenGrid();
        points = platform::NotificationCenter::defaultCenter().addObserver(
            kNotifyGpsDataValid, nullptr, [&](const platform::Notification& n) {
                // The sensors are fed before the count is tested, so the 900th location's own
                // readings are set when the pictures are taken.
                if (auto location = n.userObjectAs<KVLocation>()) sensors.feed(*location);
                // An hour into the ride: a climb with heart rate and cadence.
                if (++valid != 900 || pictured) return;
                // Asserted after the replay: a ride with fewer than 900 valid locations would
                // leave the images null, and the test stops there instead of sampling them.
                pictured = true;
                mainPicture = ui::qt::renderToImage(*main, 2, Qt::black);
                otherPicture = ui::qt::renderToImage(*other, 2, Qt::black);
                morePicture = ui::qt::renderToImage(*more, 2, Qt::black);
                main->dataGrid().settingsButtonTaped();
                platform::MainLoop::main().advance(0.35);  // the picker is out, the pulse half way
                editPicture = ui::qt::renderToImage(*main, 2, Qt::black);
                // The second tap closes edit mode again, so the rest of the ride is replayed with
                // the grid in its normal state.
                main->dataGrid().settingsButtonTaped();
            });
    };
    auto result = KVHeadlessReplay::run(read.track, options);
    ASSERT_TRUE(result.recorded) << result.error;
    ASSERT_TRUE(pictured);
    points.reset();

    mainPicture.save(QString::fromStdString(pixels::picturePath("grid-replay")));
    otherPicture.save(QString::fromStdString(pixels::picturePath("grid-replay-other-cells")));
    morePicture.save(QString::fromStdString(pixels::picturePath("grid-replay-more-cells")));
    editPicture.save(QString::fromStdString(pixels::picturePath("grid-replay-edit-mode")));
    // 320 by 240 points painted at scale 2. The samples below are given in points, not pixels.
    ASSERT_EQ(mainPicture.size(), QSize(640, 480));
    // The gear's ring on its crossing, and the dark panel of a cell beside its title.
    EXPECT_TRUE(near(atPoint(mainPicture, 160, 123), QColor(0xea, 0xdf, 0xd7), 40));
    EXPECT_LT(atPoint(mainPicture, 150, 58).lightness(), 70);
    // White digits in every cell's number area.
    for (float x : {60.f, 220.f})
        for (float y : {25.f, 87.f, 149.f}) {
            // Half-point steps visit each pixel once at scale 2: 56 rows of 160 samples, 8960 for
            // a cell, of which more than 80 must be nearly white.
            int white = 0;
            for (float dy = -14; dy < 14; dy += 0.5f)
                for (float dx = -35; dx < 45; dx += 0.5f)
                    if (atPoint(mainPicture, x + dx, y + dy).lightness() > 220) ++white;
            EXPECT_GT(white, 80) << x << "," << y;
        }
    // Heart rate 163 with its sensor connected: the zone bar's first box is full.
    EXPECT_TRUE(near(atPoint(otherPicture, 177.5f, 53), Qt::white, 30));
    // The boxes are 23 points apart from x = 176, so the fifth starts at 176 + 92 = 268 and is
    // sampled 2 points in, at 270.
    EXPECT_TRUE(near(atPoint(otherPicture, 176 + 23 * 4 + 2, 53), QColor(0x23, 0x1d, 0x1a), 40));  // the last is empty
    // In edit mode the picker is out below the grid, the selected kind's tile lit.
    EXPECT_EQ(editPicture.height(), 550);
    // The grid ends at y = 240, so this point lies 5 below it, in the picker. The picture's 550
    // pixels are 275 points, 35 of them added by the picker.
    EXPECT_TRUE(near(atPoint(editPicture, 20, 245), QColor(0x5a, 0x1a, 0x12), 25));
}

// Every kind the picker offers, its tile and title, five to a row.
TEST_F(GridPictures, EveryKindHasItsIcon) {
    auto icons = KVDataViewDefaults::getAvaliableDataViewIconsForDataGridContainer(nullptr);
    ASSERT_EQ(icons.size(), 20u);
    // Twenty icons at five to a row make four rows, each 70 points high.
    auto root = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 4 * 70));
    root->setBackgroundColor(ui::Color::white(0.2f));
    for (std::size_t i = 0; i < icons.size(); ++i) {
        // Icon 7 falls in column 2 of row 1, so its frame starts at x = 2 + 128 = 130, y = 2 + 70
        // = 72. It is the one highlighted, so both states appear in the picture.
        icons[i]->setFrame({2 + 64 * float(i % 5), 2 + 70 * float(i / 5), 60, 65});
        icons[i]->setHighlighted(i == 7);
        root->addSubview(icons[i]);
    }
    const std::string png = pixels::picturePath("grid-picker-icons");
    ASSERT_TRUE(ui::qt::renderToPng(*root, png, 2));
    QImage image(QString::fromStdString(png));
    // Each tile shows its picture: some light or red pixels in its middle.
    for (std::size_t i = 0; i < icons.size(); ++i) {
        // Centred across the 60-point tile but above the middle of its 65-point height, which
        // keeps the title out of the count. For icon 7 this is (160, 97).
        const float x = 2 + 64 * float(i % 5) + 30, y = 2 + 70 * float(i / 5) + 25;
        int ink = 0;
        for (float dy = -12; dy < 12; dy += 0.5f)
            for (float dx = -12; dx < 12; dx += 0.5f)
                if (atPoint(image, x + dx, y + dy).lightness() > 120) ++ink;
        EXPECT_GT(ink, 40) << icons[i]->dataViewName();
    }
}

}  // namespace
