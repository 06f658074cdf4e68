// A picture of the additional-information editor over the ride detail right after a ride was
// saved from the ride tab. FENNOWLARK_PICTURES_DIR keeps it (else it goes to a temporary folder).
#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/detail/AfterRideTestSupport.h"
#include "app/stylesheet/FennowlarkStylesheet.h"
#include "app/stylesheet/KVStyleSheet.h"
#include "platform/Bundle.h"
#include "support/PixelChecks.h"
#include "ui/qt/QtApplication.h"
#include "ui/qt/QtRenderer.h"

namespace after_ride_test {

class AfterRidePicture : public AfterRide {
protected:
    void SetUp() override {
        ui::qt::ensureApplication();
        ui::qt::installServices();
        AfterRide::SetUp();
        KVStyleSheet::setGlobalStyleSheet(std::make_shared<FennowlarkStylesheet>(
            platform::Bundle::main().pathForResource("FennowlarkStylesheet", "yaml")));
        folder = pixels::pictureFolder();
    }
    void TearDown() override {
        AfterRide::TearDown();
        KVStyleSheet::setGlobalStyleSheet(nullptr);
        ui::TextMeasurer::install(nullptr);
    }
    std::filesystem::path folder;
};

TEST_F(AfterRidePicture, TheEditorOverTheDetailRightAfterARide) {
    settings->setShowAdditionalInfoDialog(true);
    settings->setAutomaticUploadEnabled(false);
    rideAndSave();
    auto* editor = presentedOverDetail<AdditionalSessionInfoViewController>();
    ASSERT_TRUE(editor);
    settle(1);
    window->layoutIfNeeded();
    const std::string path = (folder / "after-ride-editor-over-detail.png").string();
    ASSERT_TRUE(ui::qt::renderToPng(*window, path)) << path;
    const QImage picture(QString::fromStdString(path));
    ASSERT_EQ(picture.size(), QSize(640, 960));
    // The editor's bar with its Done at the top right, the editor filling the screen below it.
    const ui::Rect done = rightBarButton(*editor).convertRectTo(rightBarButton(*editor).bounds(), nullptr);
    EXPECT_GT(done.x(), 200);
    EXPECT_LT(done.y(), 70);
    EXPECT_EQ(editor->view()->convertRectTo(editor->view()->bounds(), nullptr).height() > 380, true);

    // Done: the detail again, its statistics rows (scrolled to) each with the grey arrow.
    tapOn(rightBarButton(*editor));
    settle(1);
    auto& table = *detail->tableView();
    table.setContentOffset({0, std::max(0.0f, table.contentSize().height - table.bounds().height())});
    settle(1);
    window->layoutIfNeeded();
    const std::string rows = (folder / "after-ride-detail-rows.png").string();
    ASSERT_TRUE(ui::qt::renderToPng(*window, rows)) << rows;
    auto grade = detail->tableModel()->gradeChartCell();
    ASSERT_TRUE(grade);
    ASSERT_TRUE(grade->accessoryView());
    EXPECT_FALSE(grade->accessoryView()->isHidden());
    EXPECT_GT(grade->accessoryView()->bounds().width(), 0);
}

}  // namespace after_ride_test
