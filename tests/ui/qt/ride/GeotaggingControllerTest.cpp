/*
 * Drives the ride's camera from opening it to the stored picture, on a clock the tests advance by
 * hand. Some tests go through the controller as a rider would: show the picker, pick a photo, then
 * post or cancel the caption, while the ride pauses and resumes around it. Others call the static
 * resizeAndSaveImage directly with a SaveJob, whose time, position and row writer they choose
 * themselves. Posted photos are saved on a queue, so a test that posts one calls waitUntilSaved
 * and then runs the loop before it looks at files, rows or reported results.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

#include "app/ride/GeotaggingController.h"
#include "app/ride/KVCaptionEditorView.h"
#include "app/ride/KVHeaderBarView.h"
#include "framework/common/KVHelper.h"
#include "framework/records/KVSessionPause.h"
#include "platform/Files.h"
#include "platform/photo/GeoJpeg.h"
#include "support/ride/RideScreenFixture.h"
#include "ui/qt/QtApplication.h"
#include "ui/ActivityOverlayView.h"
#include "ui/ImageEncoder.h"
#include "ui/Window.h"

namespace {

using ridetest::RideScreenTest;

// The quantisation values of a JPEG's tables (all 1 at the highest quality).
std::vector<int> quantisation(const std::string& jpeg) {
    std::vector<int> values;
    // Walks the segments from offset 2, just past the two-byte start marker. A segment is 0xFF, a
    // marker byte, a two-byte big-endian length and the payload; the walk ends at the first place
    // that does not begin with 0xFF.
    for (std::size_t at = 2; at + 4 <= jpeg.size() && static_cast<unsigned char>(jpeg[at]) == 0xFF;) {
        const unsigned marker = static_cast<unsigned char>(jpeg[at + 1]);
        const std::size_t len = (static_cast<unsigned char>(jpeg[at + 2]) << 8) | static_cast<unsigned char>(jpeg[at + 3]);
        // 0xDA starts the scan, where compressed data follows instead of further segments. A
        // length that would run past the end of the string ends the walk too, so the reads below
        // stay inside it.
        if (marker == 0xDA || at + 2 + len > jpeg.size()) break;
        // 0xDB holds one or more tables of 65 bytes: an identifying byte, then 64 one-byte values.
        // The length counts its own two bytes, so two tables give 132, the payload ends at at +
        // 134, and i takes at + 4 and at + 69.
        if (marker == 0xDB)
            for (std::size_t i = at + 4; i + 65 <= at + 2 + len; i += 65)
                for (std::size_t k = 1; k <= 64; ++k) values.push_back(static_cast<unsigned char>(jpeg[i + k]));
        at += 2 + len;
    }
    return values;
}

// A running ride with a position, a distance and a photo on disk, plus a window whose root
// controller presents the camera. The tests read the order of pauses and resumes from one list, so
// a resume too many or a pause missing shows up as a different vector.
class Photos : public RideScreenTest {
protected:
    void SetUp() override {
        ui::qt::ensureApplication();
        RideScreenTest::SetUp();
        // A process-wide switch, turned back off in TearDown so that later tests do not inherit a
        // camera.
        ui::ImagePickerController::setCameraAvailable(true);
        window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
        tab = std::make_shared<ui::ViewController>();
        window->setRootViewController(tab);
        window->makeKeyAndVisible();
        bar = std::make_shared<KVHeaderBarView>(ui::Rect(0, 0, 320, 21), ui::Image::named("toolbar_top.png"));
        bar->observeRidePauses();
        tab->view()->addSubview(bar);
        // Both observers are in place before the ride starts, so no pause or resume of it can be
        // missed. A notification without a KVSessionPause as its user object adds nothing to the
        // list.
        platform::NotificationCenter::defaultCenter().observe(bag, kNotifySessionPaused, nullptr,
                                                              [this](const platform::Notification& n) {
                                                                  if (auto p = n.userObjectAs<KVSessionPause>())
                                                                      pauses.push_back(p->pauseTrigger());
                                                              });
        platform::NotificationCenter::defaultCenter().observe(bag, kNotifySessionResumed, nullptr,
                                                              [this](const platform::Notification&) { pauses.push_back(-2); });
        rides()->startSession();
        ride = rides()->curSession();
        auto here = std::make_shared<platform::Location>();
        here->latitude = 45.9024;
        here->longitude = 6.1234;
        here->altitude = 448.5;
        here->verticalAccuracy = 8;
        here->horizontalAccuracy = 5;
        // The fix is stamped 600 seconds after the fixture's start, and the loop is then advanced
        // by the same 600, so the position is fresh when a photo is taken.
        here->timestamp = double(ridetest::kStartMs) / 1000 + 600;
        ride->setCurLocation(here);
        ride->setDistanceInMeter(4321.5f);
        loop().advance(600);
        photo = (dataDir_ / "taken.jpg").string();
        // A portrait picture of 3:4, larger than the stored limit: 1632 comes down to 800 and 1224
        // * 800 / 1632 gives 600, the size the stored row is checked for.
        QImage picture(1224, 1632, QImage::Format_RGB32);
        QPainter painter(&picture);
        painter.fillRect(picture.rect(), QColor(40, 120, 200));
        painter.fillRect(0, 1000, 1224, 632, QColor(60, 160, 60));
        // The painter has to let go of the image before it is saved.
        painter.end();
        ASSERT_TRUE(picture.save(QString::fromStdString(photo), "JPEG", 90));
        controller = std::make_shared<GeotaggingController>();
        controller->setSuperView(tab);
    }
    void TearDown() override {
        // The controller goes first, while the tab it was given as its super view and the
        // fixture's ride still exist; the base class is torn down last.
        controller.reset();
        bar.reset();
        window.reset();
        ui::ImagePickerController::setCameraAvailable(false);
        RideScreenTest::TearDown();
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> tab;
    std::shared_ptr<KVHeaderBarView> bar;
    std::shared_ptr<KVSession> ride;
    std::shared_ptr<GeotaggingController> controller;
    std::string photo;
    std::vector<int> pauses;  // pause triggers, -2 for a resume
    // Declared after the list its handlers write to, so it is destroyed before that list.
    platform::ObserverBag bag;
};

// The camera pauses the ride automatically (the bar shows the banner), the caption is posted,
// the camera closes and the ride goes on; the photo is stored as a plain JPEG of quality 80,
// fitted into 800 pixels, and as the ride's photo row with its position; the album's copy
// carries the position in its EXIF GPS tags.
TEST_F(Photos, APhotoIsStoredWithItsPositionAndItsRowAroundAnAutomaticPause) {
    controller->showImagePicker();
    loop().advance(1);
    EXPECT_EQ(tab->presentedViewController(), controller->imagePicker().get());
    EXPECT_FALSE(rides()->sessionIsRunning());
    EXPECT_EQ(pauses, (std::vector<int>{KVSessionPause::kTriggerAutomatic}));
    EXPECT_TRUE(bar->isShowingAutoPause());
    // The pause button is not there at once: the picker has to stay open for this long before the
    // button is expected to be visible.
    loop().advance(GeotaggingController::kShowPauseButtonAfterSeconds);
    EXPECT_FALSE(controller->pauseButton()->isHidden());
    EXPECT_EQ(controller->pauseButton()->currentTitle(), "Pause On");

    controller->imagePicker()->pick(photo);
    loop().advance(1);
    ASSERT_TRUE(controller->popUpViewController());
    EXPECT_EQ(controller->popUpViewController()->superview(), tab->view().get());
    EXPECT_FALSE(rides()->sessionIsRunning());  // still paused while the rider writes
    controller->popUpViewController()->textField()->setText("Col de la Forclaz");
    controller->popUpViewController()->post();
    // Checked before the loop moves again: posting resumes the ride by itself, without waiting for
    // the camera to close or the photo to be saved.
    EXPECT_TRUE(rides()->sessionIsRunning());
    EXPECT_FALSE(bar->isShowingAutoPause());
    EXPECT_EQ(pauses, (std::vector<int>{KVSessionPause::kTriggerAutomatic, -2}));
    loop().advance(1);
    EXPECT_EQ(tab->presentedViewController(), nullptr);

    // The order matters: the queue is emptied first, so that whatever it hands to the loop is
    // already waiting there when the loop runs.
    controller->waitUntilSaved();
    loop().runUntilIdle();
    const auto rows = db->loadGeoImageDataForSession(ride->lokalSessionID());
    ASSERT_EQ(rows.size(), 1u);
    const auto& row = *rows.front();
    EXPECT_EQ(row.width(), 600);
    EXPECT_EQ(row.height(), 800);
    EXPECT_EQ(row.note(), "Col de la Forclaz");
    EXPECT_EQ(row.distance(), 4321.5f);
    EXPECT_FALSE(row.isUploaded());
    EXPECT_EQ(row.fileName(), "1700000605.jpg");  // when the work began, just after the caption
    const std::string file = KVHelper::getImagePathForFileName(row.fileName());
    const auto bytes = platform::files::read(file);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(row.fileSize(), std::int32_t(bytes->size()));
    const QImage stored(QString::fromStdString(file), "JPEG");
    EXPECT_EQ(stored.width(), 600);
    EXPECT_EQ(stored.height(), 800);
    EXPECT_FALSE(platform::readGpsTags(*bytes));
    // Stronger than finding no GPS tags: the stored copy must have no EXIF block at all, so the
    // camera's other details are not carried along either.
    EXPECT_EQ(bytes->find("Exif"), std::string::npos);
    // The quality is not written in a JPEG, but its quantisation tables follow from it. Encoding
    // the stored picture again at 80 gives tables to compare with, whatever the pixels are.
    QByteArray reference;
    QBuffer out(&reference);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    ASSERT_TRUE(stored.save(&out, "JPEG", 80));
    // Without this, two files in which no table was found would compare as equal and the next
    // check would prove nothing.
    ASSERT_FALSE(quantisation(reference.toStdString()).empty());
    EXPECT_EQ(quantisation(*bytes), quantisation(reference.toStdString()));
    ASSERT_TRUE(row.currentLocation());
    // A millionth of a degree is about 11 cm of latitude, which leaves room for rounding on the
    // way into the row.
    EXPECT_NEAR(row.currentLocation()->latitude, 45.9024, 1e-6);
    EXPECT_NEAR(row.currentLocation()->longitude, 6.1234, 1e-6);
    // The full photo goes to the album with its place.
    const auto album = platform::files::read(GeotaggingController::albumDirectory() + "/1700000605.jpg");
    ASSERT_TRUE(album);
    const auto tags = platform::readGpsTags(*album);
    ASSERT_TRUE(tags);
    EXPECT_NEAR(tags->latitude, 45.9024, 1e-6);
    EXPECT_NEAR(tags->longitude, 6.1234, 1e-6);
    ASSERT_TRUE(tags->altitude);
    // The altitude is optional in the tags, hence the assertion before it is read.
    EXPECT_NEAR(*tags->altitude, 448.5, 0.01);
}

// Goes straight from the picker to the caption and out again without advancing the loop, so the
// resume has to come from the cancel itself. The photo was already picked by then, yet neither a
// row nor a file may remain.
TEST_F(Photos, CancellingTheCaptionStoresNothingAndResumes) {
    controller->showImagePicker();
    controller->imagePicker()->pick(photo);
    controller->popUpViewController()->cancel();
    EXPECT_TRUE(rides()->sessionIsRunning());
    controller->waitUntilSaved();
    EXPECT_TRUE(db->loadGeoImageDataForSession(ride->lokalSessionID()).empty());
    // A folder that was never made passes as well as an empty one; listing is tried only once the
    // folder is known to exist.
    EXPECT_FALSE(platform::files::exists(KVHelper::getImageDirectory()) &&
                 !platform::files::list(KVHelper::getImageDirectory()).empty());
}

// Without the setting the ride keeps running; the camera's button turns it on and pauses.
TEST_F(Photos, ThePauseButtonSwitchesTheAutomaticPause) {
    settings->setCameraOverlayAutoPause(false);
    controller->showImagePicker();
    EXPECT_TRUE(rides()->sessionIsRunning());
    // One second beyond the delay, so the button is surely up before its title is read.
    loop().advance(GeotaggingController::kShowPauseButtonAfterSeconds + 1);
    EXPECT_EQ(controller->pauseButton()->currentTitle(), "Pause Off");
    // One tap has to change three things together: the stored setting, the title and the running
    // ride, which pauses now and not at the next photo.
    controller->pauseButton()->sendActionsForControlEvents(ui::TouchUpInside);
    EXPECT_TRUE(settings->cameraOverlayAutoPause());
    EXPECT_EQ(controller->pauseButton()->currentTitle(), "Pause On");
    EXPECT_FALSE(rides()->sessionIsRunning());
    auto overlay = ui::ActivityOverlayView::overlayIn(*controller->imagePicker()->view());
    ASSERT_TRUE(overlay);
    // Leaving the camera without a photo must also end the pause, even though the button began it
    // and not the opening of the picker.
    controller->imagePicker()->cancel();
    EXPECT_TRUE(rides()->sessionIsRunning());
}

// The longer side is fitted into the limit and the other follows in proportion: 3264x2448 with
// 1024 gives 2448 * 1024 / 3264 = 768. A picture already within the limit, such as 500x400, is not
// enlarged, and a limit of 0 gives the same result as 800.
TEST_F(Photos, StoredSizes) {
    const struct {
        int w, h, max, ew, eh;
    } cases[] = {{2448, 3264, 800, 600, 800}, {500, 400, 800, 500, 400}, {2448, 3264, 0, 600, 800}, {3264, 2448, 1024, 1024, 768}};
    for (const auto& c : cases) {
        const ui::Size s = GeotaggingController::storedSize(c.w, c.h, c.max);
        EXPECT_EQ(s.width, c.ew) << c.w << "x" << c.h << " max " << c.max;
        EXPECT_EQ(s.height, c.eh) << c.w << "x" << c.h << " max " << c.max;
    }
}

// Photos taken in the same second (or a ride replayed) each get a file of their own; a file
// already there is never written over.
TEST_F(Photos, PhotosOfTheSameSecondNeverShareOrOverwriteAFile) {
    GeotaggingController::SaveJob job;
    job.imagePath = photo;
    job.ride = GeotaggingController::currentRide();
    // A fixed time makes the three saves below compete for the same name, as the file name is
    // built from the job's second.
    job.now = platform::Date{1'700'000'200};
    std::vector<std::shared_ptr<KVGeoImage>> rows;
    job.writer = [&](const std::shared_ptr<KVGeoImage>& image) {
        rows.push_back(image);
        return true;
    };
    ASSERT_TRUE(platform::files::createDirectories(KVHelper::getImageDirectory()));
    // Takes the second name in the series beforehand. The first save gets the plain name, the next
    // must pass over -2 and take -3, and the last takes -4.
    const std::string taken = KVHelper::getImagePathForFileName("1700000200-2.jpg");
    ASSERT_TRUE(platform::files::writeAtomically(taken, "someone else's"));
    std::vector<std::string> contents;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(GeotaggingController::resizeAndSaveImage(job));
        // Read right after each save and compared again after the last one, so a later save that
        // wrote over an earlier file would be noticed.
        contents.push_back(platform::files::read(KVHelper::getImagePathForFileName(rows.back()->fileName())).value());
    }
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]->fileName(), "1700000200.jpg");
    EXPECT_EQ(rows[1]->fileName(), "1700000200-3.jpg");
    EXPECT_EQ(rows[2]->fileName(), "1700000200-4.jpg");
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(platform::files::read(KVHelper::getImagePathForFileName(rows[i]->fileName())), contents[i]) << i;
    EXPECT_EQ(platform::files::read(taken), "someone else's");
    // The album keeps every full photo too.
    EXPECT_EQ(platform::files::list(GeotaggingController::albumDirectory()).size(), 3u);
}

// The picture encoder, throwing at its first picture as a decoder out of memory would.
class EncoderThrowingOnce : public ui::ImageEncoder {
public:
    explicit EncoderThrowingOnce(std::shared_ptr<ui::ImageEncoder> real) : real_(std::move(real)) {}
    std::optional<ui::EncodedJpeg> jpegFromBytes(const std::string& bytes, const TargetSize& size, int quality,
                                                 std::string* error) override {
        // exchange returns the earlier value: false on the first call, which throws, and true from
        // then on, which passes the call to the real encoder. Being atomic, it lets just one call
        // throw whichever thread encodes.
        if (!thrown_.exchange(true)) throw std::bad_alloc();
        return real_->jpegFromBytes(bytes, size, quality, error);
    }

private:
    std::shared_ptr<ui::ImageEncoder> real_;
    std::atomic<bool> thrown_{false};
};

// Each saving is told with its own photo's number, whatever became of the one before: one whose
// picture could not be decoded for want of memory, one whose row threw (its file goes), and then
// one stored, each told as itself.
TEST_F(Photos, EachSavingIsToldForItsOwnPhoto) {
    const auto real = ui::ImageEncoder::installed();
    ASSERT_TRUE(real);
    // Installed for the whole process, so the real encoder is put back once the queue is done with
    // it.
    ui::ImageEncoder::install(std::make_shared<EncoderThrowingOnce>(real));
    int rowsAsked = 0;  // on the saving queue only
    controller->setRowWriter([&](const std::shared_ptr<KVGeoImage>&) -> bool {
        // The first photo fails in the encoder and never gets as far as its row, so the first row
        // asked for belongs to the second photo and the second row to the third.
        if (++rowsAsked == 1) throw std::runtime_error("the disk went away");
        return true;
    });
    struct Told {
        std::uint64_t photo;
        std::string file, error;
    };
    std::vector<Told> told;
    // This handler and the row writer hold references to locals of the test, so the savings must
    // be finished and the loop run before the test returns. A failed saving comes without an
    // image, which is recorded as an empty file name.
    controller->setSavedHandler([&](std::uint64_t photo, const std::shared_ptr<KVGeoImage>& image, const std::string& error) {
        told.push_back({photo, image ? image->fileName() : "", error});
    });
    std::vector<std::uint64_t> posted;
    for (int i = 0; i < 3; ++i) {
        controller->showImagePicker();
        controller->imagePicker()->pick(photo);
        ASSERT_TRUE(controller->popUpViewController());
        controller->popUpViewController()->post();
        // Read straight after posting, before the next round of the loop posts another photo and
        // changes it.
        posted.push_back(controller->lastPostedPhoto());
        // Gives the camera time to close before it is shown again.
        loop().advance(1);
    }
    controller->waitUntilSaved();
    loop().runUntilIdle();
    ui::ImageEncoder::install(real);

    ASSERT_EQ(told.size(), 3u);
    EXPECT_LT(posted[0], posted[1]);
    EXPECT_LT(posted[1], posted[2]);
    const std::string errors[] = {"the photo cannot be stored: std::bad_alloc",
                                  "the photo's row cannot be written: the disk went away", ""};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(told[i].photo, posted[i]) << i;
        EXPECT_EQ(told[i].error, errors[i]) << i;
    }
    // The whole folder is compared, not just the last name: the second photo's file was written
    // before its row threw and must be gone again.
    EXPECT_EQ(platform::files::list(KVHelper::getImageDirectory()), std::vector<std::string>{told[2].file});
}

// The album gets every full photo: a picture that is no JPEG is encoded at the highest quality,
// and a position that cannot be written leaves the photo there without it. The ride's copy never
// carries the place.
TEST_F(Photos, TheAlbumKeepsEveryPhotoWithItsPlaceWhereItCanBeWritten) {
    const std::string png = (dataDir_ / "screen.png").string();
    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(QColor(200, 90, 40));
    ASSERT_TRUE(picture.save(QString::fromStdString(png), "PNG"));
    // A copy of the real position, so the latitude is the one thing wrong with it; latitudes end
    // at 90 degrees.
    auto nowhere = std::make_shared<platform::Location>(*GeotaggingController::currentRide().location);
    nowhere->latitude = 95;  // no coordinate a JPEG can hold

    const struct {
        const char* name;
        std::string file;
        platform::LocationRef position;
        bool tagged;
    } cases[] = {
        {"a JPEG with its place", photo, GeotaggingController::currentRide().location, true},
        {"a PNG with its place", png, GeotaggingController::currentRide().location, true},
        {"a JPEG whose place cannot be written", photo, nowhere, false},
        {"a PNG whose place cannot be written", png, nowhere, false},
    };
    double second = 1'700'001'000;
    for (const auto& c : cases) {
        GeotaggingController::SaveJob job;
        job.imagePath = c.file;
        job.ride = GeotaggingController::currentRide();
        job.ride.location = c.position;
        // Moves on a second for each case, so the names differ without suffixes and each album
        // file belongs to its own case.
        job.now = platform::Date{++second};
        job.writer = [](const std::shared_ptr<KVGeoImage>&) { return true; };
        std::string error;
        const auto row = GeotaggingController::resizeAndSaveImage(job, &error);
        // Holds for the unwritable positions too: failing to tag the album's copy must not fail
        // the saving.
        ASSERT_TRUE(row) << c.name << ": " << error;
        const auto copy = platform::files::read(KVHelper::getImagePathForFileName(row->fileName()));
        ASSERT_TRUE(copy) << c.name;
        EXPECT_FALSE(platform::readGpsTags(*copy)) << c.name;

        const auto album = platform::files::read(GeotaggingController::albumDirectory() + "/" + row->fileName());
        ASSERT_TRUE(album) << c.name;
        EXPECT_EQ(bool(platform::readGpsTags(*album)), c.tagged) << c.name;
        if (c.file == png) {
            const auto tables = quantisation(*album);
            // Keeps max_element from returning the end of an empty vector, which must not be
            // dereferenced.
            ASSERT_FALSE(tables.empty()) << c.name;
            EXPECT_EQ(*std::max_element(tables.begin(), tables.end()), 1) << c.name;
            const QImage full = QImage::fromData(reinterpret_cast<const uchar*>(album->data()), int(album->size()), "JPEG");
            EXPECT_EQ(full.size(), QSize(400, 300)) << c.name;
        } else if (!c.tagged) {
            // Tagging changes the file, so this comparison is made only where no tags could be
            // written.
            EXPECT_EQ(*album, platform::files::read(photo)) << c.name;  // the camera's own bytes
        }
    }
}

// The row is written only after its file is whole; a failed row leaves no file, and a photo
// that cannot be read leaves neither.
TEST_F(Photos, AFailedWriteLeavesNeitherFileNorRow) {
    GeotaggingController::SaveJob job;
    job.imagePath = photo;
    job.ride = GeotaggingController::currentRide();
    job.now = platform::Date{1'700'000'100};
    job.maxGeoImageSize = 800;
    bool fileWasWhole = false;
    // Looks at the disk from inside the row writer, the one moment that shows whether the file was
    // complete before its row. Returning false then refuses the row without throwing, so the error
    // has no reason after it.
    job.writer = [&](const std::shared_ptr<KVGeoImage>& image) {
        const auto bytes = platform::files::read(KVHelper::getImagePathForFileName(image->fileName()));
        fileWasWhole = bytes && std::int32_t(bytes->size()) == image->fileSize();
        return false;
    };
    std::string error;
    EXPECT_FALSE(GeotaggingController::resizeAndSaveImage(job, &error));
    EXPECT_TRUE(fileWasWhole);
    EXPECT_EQ(error, "the photo's row cannot be written");
    EXPECT_FALSE(platform::files::exists(KVHelper::getImagePathForFileName("1700000100.jpg")));

    job.imagePath = (dataDir_ / "missing.jpg").string();
    int rows = 0;
    // Would accept a row if asked, so a count of 0 shows that the saving stopped at the unreadable
    // photo and not at the writer.
    job.writer = [&](const std::shared_ptr<KVGeoImage>&) { return ++rows > 0; };
    EXPECT_FALSE(GeotaggingController::resizeAndSaveImage(job, &error));
    EXPECT_EQ(rows, 0);
    // The string still held the row error from the save above, which lacks these words, so finding
    // them shows that the second failure wrote its own message.
    EXPECT_NE(error.find("cannot be read"), std::string::npos);
}

}  // namespace
