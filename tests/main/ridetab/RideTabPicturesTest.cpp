// Pictures of the ride tab in the window: idle, counting down, recording and paused with its
// sheet. FENNOWLARK_PICTURES_DIR keeps them (else they go to a temporary folder).
#include <QImage>

#include "app/grid/KVDataGridContainer.h"
#include "app/grid/KVDataGridView.h"
#include "app/map/KVUMapView.h"
#include "app/map/mapkit/KVUMapKitMapViewStrategy.h"
#include "app/ride/KVRideTabLiveMap.h"
#include "app/ride/RideTabTestSupport.h"
#include "framework/records/KVSessionPause.h"
#include "support/PixelChecks.h"
#include "support/WindowTouches.h"
#include "ui/qt/QtApplication.h"
#include "ui/qt/QtRenderer.h"

using namespace ridetab;

namespace {

class RideTabPictures : public RideTabTest {
protected:
    void SetUp() override {
        RideTabTest::SetUp();
        ui::qt::ensureApplication();
        ui::qt::installServices();
        folder = pixels::pictureFolder();
    }
    void TearDown() override {
        ui::TextMeasurer::install(nullptr);
        RideTabTest::TearDown();
    }
    QImage picture(const std::string& name) {
        const std::string path = (folder / (name + ".png")).string();
        EXPECT_TRUE(ui::qt::renderToPng(*window, path)) << path;
        return QImage(QString::fromStdString(path));
    }
    // Mean brightness (0-255) of a rectangle in points.
    static double brightness(const QImage& image, int x, int y, int w, int h) {
        double sum = 0;
        for (int j = y * 2; j < (y + h) * 2; ++j)
            for (int i = x * 2; i < (x + w) * 2; ++i) sum += qGray(image.pixel(i, j));
        return sum / (4.0 * w * h);
    }
    std::filesystem::path folder;
};

}  // namespace

TEST_F(RideTabPictures, IdleCountdownRecordingAndPaused) {
    settings->setCountdownOnStartEnabled(true);
    settings->setCountdownDuration(15);
    showRoot();
    settle();
    const QImage idle = picture("ridetab-1-idle");
    ASSERT_EQ(idle.size(), QSize(640, 960));
    // The start control: green over the map.
    const QRgb start = idle.pixel(2 * 85, 2 * (20 + 310));
    EXPECT_GT(qGreen(start), qRed(start) + 40);

    tab->setIsGPSAvailable(true);
    tab->startButton().simulateTap();
    loop().runUntilIdle();
    ASSERT_TRUE(tab->countdownView());
    loop().advance(3.0);  // "12" appears
    EXPECT_EQ(tab->countdownView()->timeLabel().text(), "12");
    const QImage counting = picture("ridetab-2-countdown");
    EXPECT_LT(brightness(counting, 0, 20, 320, 100), brightness(idle, 0, 20, 320, 100));  // dimmed, tab bar too

    tab->countdownView()->startNowButton().simulateTap();
    settle(5);
    ASSERT_TRUE(recording());
    const QImage riding = picture("ridetab-3-recording");
    // No start control; the slide bar over the tab bar.
    const QRgb gone = riding.pixel(2 * 85, 2 * (20 + 310));
    EXPECT_LE(qGreen(gone), qRed(gone) + 40);
    EXPECT_GT(brightness(riding, 0, 440, 320, 40), 0);

    sessions->pauseSessionByTrigger(KVSessionPause::kTriggerUser);
    settle();
    const QImage paused = picture("ridetab-4-pause-sheet");
    EXPECT_NE(paused, riding);
}

// The grid collapsed for the full-screen map: every cell is either wholly in view below the
// header bar or wholly out of sight, never a strip of a row cut by the bar or the screen edge.
TEST_F(RideTabPictures, CollapsedGridShowsOnlyWholeCells) {
    showRoot();
    settle();
    touches::tapView(*window, tab->toggleDataGridButton());
    settle();
    ASSERT_TRUE(tab->liveMap()->isMapEnlarged());
    const QImage enlarged = picture("ridetab-6-map-enlarged");
    // One glyph: the grid's turned arrows, with no second pair of the button's own over them.
    EXPECT_TRUE(tab->toggleDataGridButton().currentImage().isNull());

    const ui::View& bar = *tab->headerBarView();
    const ui::Rect header = bar.convertRectTo(bar.bounds(), nullptr);
    const ui::Rect screen = tab->view()->convertRectTo(tab->view()->bounds(), nullptr);
    const float top = header.y() + header.height();
    // The grid's cells and its backgrounds.
    auto& grid = tab->dataGridContainer().dataGrid();
    int cellsShown = 0;
    for (const auto& part : grid.subviews()) {
        if (part->isHidden() || part->alpha() == 0) continue;
        const ui::Rect r = part->convertRectTo(part->bounds(), nullptr);
        const bool whollyIn = r.y() >= top - 0.5f && r.y() + r.height() <= screen.y() + screen.height();
        const bool whollyOut = r.y() + r.height() <= screen.y();
        EXPECT_TRUE(whollyIn || whollyOut) << part->className() << " at y " << r.y() << " height " << r.height()
                                           << ", header bar ends at " << top;
        cellsShown += whollyIn && std::dynamic_pointer_cast<KVDataView>(part) != nullptr;
    }
    EXPECT_EQ(cellsShown, 2);  // the last row, one cell a column
    // Just under the bar the row's own background, not the map.
    EXPECT_LT(brightness(enlarged, 0, int(top) + 2, 320, 4), 200);
    // The map's legal mark is read whole: at the top right below that row, inside the map.
    const auto engine = std::dynamic_pointer_cast<KVUMapKitMapViewStrategy>(tab->liveMap()->mapView()->currentMapViewStrategy());
    ASSERT_TRUE(engine);
    const auto mark = KVUMapKitMapViewStrategy::attributionView(*engine->mapKitMapView());
    ASSERT_TRUE(mark);
    const ui::Rect legal = mark->convertRectTo(mark->bounds(), nullptr);
    const ui::View& row = grid.smallDatagridBackgroundView();
    EXPECT_GE(legal.y(), row.convertRectTo(row.bounds(), nullptr).maxY()) << "not under the grid's last row";
    const ui::View& map = *tab->liveMap()->mapView();
    EXPECT_TRUE(map.convertRectTo(map.bounds(), nullptr).contains(legal));
    EXPECT_GT(legal.midX(), screen.width() / 2) << "at the right";

    // Opened again: the whole grid is back.
    touches::tapView(*window, tab->toggleDataGridButton());
    settle();
    ASSERT_FALSE(tab->liveMap()->isMapEnlarged());
    for (const auto& cell : grid.allDataViews()) EXPECT_EQ(cell->alpha(), 1) << cell->className();
    EXPECT_EQ(grid.backgroundView().alpha(), 1);
    EXPECT_EQ(grid.smallDatagridBackgroundView().alpha(), 0);
    picture("ridetab-7-grid-open-again");
}

// A ride saved while the map covers the screen: no start control over the map; it comes back
// with the grid.
TEST_F(RideTabPictures, SavedOverTheEnlargedMapTheStartControlWaitsForTheGrid) {
    showRoot();
    startRideNow();
    auto tapToggle = [this] {
        touches::tapView(*window, tab->toggleDataGridButton());
        settle();
    };
    tapToggle();
    ASSERT_TRUE(tab->liveMap()->isMapEnlarged());
    sessions->pauseSessionByTrigger(KVSessionPause::kTriggerUser);
    settle();
    ASSERT_TRUE(tab->currentActionSheet());
    tab->currentActionSheet()->pressButton(0);  // "Stop and save session"
    settle();
    root->switchToCurrentSessionTab();
    settle(2);
    const ui::Rect start = tab->startButton().convertRectTo(tab->startButton().bounds(), nullptr);
    auto green = [&](const QImage& image) {
        const QRgb p = image.pixel(int(2 * start.midX()), int(2 * start.midY()) + 20);
        return qGreen(p) > qRed(p) + 40;
    };
    EXPECT_FALSE(green(picture("ridetab-8-saved-over-enlarged-map")));
    tapToggle();
    EXPECT_TRUE(green(picture("ridetab-9-grid-open-after-save")));
}
