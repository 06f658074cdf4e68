// The controls of the route map's download mode: the bar's two states and its buttons, the
// size panel and the hint.
#include <gtest/gtest.h>

#include "RoutesTestSupport.h"
#include "app/routes/KVUDownloadMapBarView.h"

using namespace routes_test;

namespace {

// The fixture adds nothing of its own; the tests build their views directly, so no screen or route
// stands behind them.
class DownloadMapBars : public RoutesTest {};

// Lists the bar's items from left to right. An item with an empty title is written as "<space>",
// so the gaps between the buttons count in the comparison too.
std::vector<std::string> titles(const KVUDownloadMapBarView& bar) {
    std::vector<std::string> t;
    for (const auto& item : bar.downloadToolbar()->items()) t.push_back(item->title().empty() ? "<space>" : item->title());
    return t;
}

TEST_F(DownloadMapBars, BarSwitchesBetweenItsTwoStatesAndKeepsTheEnabling) {
    KVUDownloadMapBarView bar({0, 0, 320, 46});
    EXPECT_EQ(titles(bar), (std::vector<std::string>{"Cancel", "<space>", "Download Map"}));
    // Both states have a button titled "Cancel", so the titles alone can't tell the two apart.
    // Comparing the items themselves shows which one is on the bar.
    EXPECT_EQ(bar.downloadToolbar()->items().front(), bar.cancelDownloadModeButton());
    bar.setDownloadInProgress(true);
    EXPECT_EQ(titles(bar), (std::vector<std::string>{"<space>", "Cancel"}));
    EXPECT_EQ(bar.downloadToolbar()->items().back(), bar.cancelDownloadButton());
    // The button is disabled while it is off the bar. The end of the test shows that it comes back
    // disabled, so rebuilding the items must not reset it.
    bar.setDownloadButtonEnabled(false);
    bar.setDownloadInProgress(false);
    EXPECT_EQ(titles(bar), (std::vector<std::string>{"Cancel", "<space>", "Download Map"}));
    EXPECT_FALSE(bar.downloadButton()->isEnabled());
}

TEST_F(DownloadMapBars, EachButtonCallsItsOwnAction) {
    KVUDownloadMapBarView bar({0, 0, 320, 46});
    std::vector<std::string> calls;
    bar.setDownloadTargetAction([&] { calls.push_back("download"); });
    bar.setCancelDownloadTargetAction([&] { calls.push_back("cancel download"); });
    bar.setCancelDownloadModeTargetAction([&] { calls.push_back("leave"); });
    // Triggers the items directly, so the button that is off the bar in this state can be tried as
    // well.
    for (const auto& item : {bar.downloadButton(), bar.cancelDownloadButton(), bar.cancelDownloadModeButton()}) item->trigger();
    EXPECT_EQ(calls, (std::vector<std::string>{"download", "cancel download", "leave"}));
}

TEST_F(DownloadMapBars, SizePanelStartsAtTwentyMegabytesAndShrinksALongText) {
    KVUDownloadMapCurrentSizeView panel({10, 300, 147, 50});
    EXPECT_EQ(panel.sizeLabel()->text(), "20 MB");
    EXPECT_EQ(panel.captionLabel()->text(), "Size of current selection");
    // Too long even for the smaller type: the font stops at 10 and the text is then cut, so the
    // one line left differs from what was set.
    panel.setSizeText("1023.9 MB and more");
    EXPECT_FLOAT_EQ(panel.sizeLabel()->displayFont().size(), 10);
    ASSERT_EQ(panel.sizeLabel()->displayLines().size(), 1u);
    EXPECT_NE(panel.sizeLabel()->displayLines()[0], "1023.9 MB and more");
}

// Why nothing can be had is read whole, clear of the box's rounded sides; the next size stands
// beside the icon again.
TEST_F(DownloadMapBars, SizePanelShowsAMissingKeyWholeAndThenASizeBesideItsIcon) {
    KVUDownloadMapCurrentSizeView panel({10, 300, 147, 50});
    const ui::Label& label = *panel.sizeLabel();
    // A copy taken before the notice moves the label, to compare with once a size is set again.
    const ui::Rect partFrame = label.frame();
    panel.setNoticeText("API key needed");
    ASSERT_EQ(label.displayLines().size(), 1u);
    EXPECT_EQ(label.displayLines()[0], "API key needed");
    EXPECT_GE(label.displayFont().size(), 12) << "as readable as the size it stands for";
    EXPECT_TRUE(panel.iconView()->isHidden());
    // Five points stay free on each side of the 147 wide panel, so the label must lie between 5
    // and 142.
    EXPECT_GE(label.frame().x(), 5);
    EXPECT_LE(label.frame().maxX(), 147 - 5);

    // Setting a size has to undo all that the notice changed: the hidden icon and the label's
    // frame.
    panel.setSizeText("262 KB");
    EXPECT_FALSE(panel.iconView()->isHidden());
    EXPECT_EQ(label.frame(), partFrame);
    EXPECT_FALSE(label.frame().intersects(panel.iconView()->frame()));
    EXPECT_EQ(label.displayLines(), std::vector<std::string>{"262 KB"});
}

TEST_F(DownloadMapBars, HintTellsHowToFrameTheArea) {
    KVUDownloadMapInfoView hint({0, 0, 320, 59});
    EXPECT_EQ(hint.textLabel()->text(), "Choose map area for offline use by pinching and dragging");
    EXPECT_EQ(hint.textLabel()->numberOfLines(), 2);
}

}  // namespace
