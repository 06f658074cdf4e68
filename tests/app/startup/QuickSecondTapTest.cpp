// A quick second tap acts once: tapped twice 80 ms apart as a gloved hand does, or a button of a
// leaving screen tapped in its first frame, through the window on the whole application. Each
// row checks the screen the taps left and that the screen under it answers its next tap.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QuickTaps.h"
#include "RiderWrites.h"
#include "app/elements/KVValuePickers.h"
#include "app/history/AddSessionTableViewController.h"
#include "app/history/HistoryViewSessionController.h"
#include "app/localization/KVLocalizationModule.h"
#include "app/localization/URLCoding.h"
#include "app/music/IPodViewController.h"
#include "app/music/MediaPickerController.h"
#include "app/sensorsettings/HeartrateZonesOverviewViewController.h"
#include "app/settingsscreens/AboutScreens.h"
#include "app/ride/ActionButtonView.h"
#include "app/ride/MainViewController.h"
#include "app/startup/fennowlarkAppDelegate.h"
#include "framework/session/SessionModule.h"
#include "platform/MainLoop.h"
#include "platform/Bundle.h"
#include "support/WindowTouches.h"
#include "ui/ActionSheet.h"
#include "ui/AlertView.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/TabBarController.h"
#include "ui/TableView.h"
#include "ui/Toolbar.h"

namespace riderwrites {

namespace quicktaps {

ui::Point middleOf(RiderWrites& f, const ui::View& v) {
    f.window().layoutIfNeeded();
    return v.convertPointTo(v.bounds().center(), nullptr);
}

void tapTwice(RiderWrites& f, ui::Point first, ui::Point second, double after) {
    f.window().tap(first);
    platform::MainLoop::main().runUntilIdle();
    platform::MainLoop::main().advance(after);
    f.window().tap(second);
    RiderWrites::settle(2);
}

void tapTwice(RiderWrites& f, const ui::View& v) {
    const ui::Point at = middleOf(f, v);
    tapTwice(f, at, at);
}

const ui::View* barButton(RiderWrites& f, ui::ViewController& screen, const std::string& title) {
    auto* stack = dynamic_cast<ui::NavigationController*>(&screen);
    if (!stack) stack = screen.navigationController();
    if (!stack) return nullptr;
    f.window().layoutIfNeeded();
    const ui::NavigationBar& bar = stack->navigationBar();
    for (const auto* side : {&bar.leftViews(), &bar.rightViews()})
        for (const auto& v : *side)
            if (auto* b = dynamic_cast<ui::Button*>(v.get()); b && b->currentTitle() == title) return b;
    return nullptr;
}

ui::NavigationController* settingsStack(RiderWrites& f) {
    return f.root() ? dynamic_cast<ui::NavigationController*>(f.root()->mainTabBarController().selectedViewController())
                    : nullptr;
}

IPodViewController* musicShown(RiderWrites& f) {
    auto* top = f.window().topMostViewController();
    if (auto* stack = dynamic_cast<ui::NavigationController*>(top)) top = stack->topViewController();
    return dynamic_cast<IPodViewController*>(top);
}

// The ride tab's music button: the music screen.
IPodViewController* openMusic(RiderWrites& f) {
    auto* tab = f.rideTab();
    if (!tab) return nullptr;
    auto& buttons = tab->actionButtonView();
    f.window().layoutIfNeeded();
    ui::Button& music = buttons.singleButtonLeft().isHidden() ? buttons.multiButtonLeft() : buttons.singleButtonLeft();
    tap(f, music);
    return musicShown(f);
}

// The music screen gone, and nothing it presented left behind: the root's view alone, and what
// lies over it (overlays), which belongs to no screen.
void expectTheMusicScreenGoneWhole(RiderWrites& f) {
    EXPECT_FALSE(musicShown(f));
    EXPECT_EQ(f.window().topMostViewController(), f.root());
    for (const auto& v : f.window().subviews())
        if (v.get() != f.root()->view().get()) EXPECT_FALSE(v->viewController()) << "left in the window: " << v->className();
}

MediaPickerController* pickerShown(RiderWrites& f) {
    return dynamic_cast<MediaPickerController*>(f.window().topMostViewController());
}

ui::Button* sheetButton(const ui::ActionSheet& sheet, const std::string& title) {
    for (int i = 0; i < sheet.numberOfButtons(); ++i)
        if (sheet.buttonTitleAtIndex(i) == title) return sheet.buttonView(i);
    return nullptr;
}

bool inSight(const ui::View& v) {
    const ui::Window* w = v.window();
    return w && v.convertRectTo(v.bounds(), nullptr).intersection(w->bounds()).height() > 1;
}

// The settings' Back tapped twice on the third screen of the stack: the second one shown.
void backTwiceGoesBackOne(RiderWrites& f) {
    auto* stack = settingsStack(f);
    ASSERT_TRUE(stack && stack->viewControllers().size() == 3u);
    f.window().layoutIfNeeded();
    ASSERT_TRUE(stack->navigationBar().backButton());
    tapTwice(f, *stack->navigationBar().backButton());
    EXPECT_EQ(stack->viewControllers().size(), 2u) << stack->topViewController()->title();
}

// Back on the second screen: the first.
bool backAnswers(RiderWrites& f) {
    auto* stack = settingsStack(f);
    f.window().layoutIfNeeded();
    if (!stack->navigationBar().backButton()) return false;
    tap(f, *stack->navigationBar().backButton());
    return stack->viewControllers().size() == 1u;
}

// On the manual entry, the distance row: its picker comes up.
bool distanceRowOpensItsPicker(RiderWrites& f) {
    auto* history = historyTab(f);
    auto* entry = dynamic_cast<AddSessionTableViewController*>(history->navigationController()->topViewController());
    if (!entry) {
        ui::ViewController* top = f.window().topMostViewController();
        auto* stack = dynamic_cast<ui::NavigationController*>(top);
        entry = stack ? dynamic_cast<AddSessionTableViewController*>(stack->topViewController()) : nullptr;
    }
    if (!entry) return false;
    touches::tapRow(*entry->tableView(), {1, 0});
    RiderWrites::settle();
    return inSight(*entry->valuePickers()->container());
}

struct Row {
    std::string what;  // letters and digits: the row's name in the test list
    // The two taps, from the first screen, and what they left checked.
    std::function<void(RiderWrites&)> taps;
    // A tap on the screen under what went: true when it had its effect.
    std::function<bool(RiderWrites&)> underAnswers;
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.what; }

std::vector<Row> rows() {
    return {
        // The discard question's "No" twice: the pause sheet comes back, and the ride stays paused.
        {"DiscardQuestionNoTwice",
         [](RiderWrites& f) {
             startARide(f);
             ASSERT_FALSE(::testing::Test::HasFatalFailure());
             auto sheet = slideToThePauseSheet(f);
             ASSERT_TRUE(sheet) << "no pause sheet";
             auto sessions = SessionModule::sharedSessionModule();
             ASSERT_TRUE(sessions->sessionPausedByUser());
             touches::tapView(f.window(), *sheetButton(*sheet, "Stop and discard session"));
             RiderWrites::settle();
             auto question = f.rideTab()->currentActionSheet();
             ASSERT_TRUE(question && question->title() == "Do you want to discard the current session?");
             // The pause sheet comes back as the question goes, nearly up 250 ms on.
             const ui::Point no = middleOf(f, *sheetButton(*question, "No"));
             tapTwice(f, no, no, kNearlyEnded);
             EXPECT_TRUE(sessions->sessionValid());
             EXPECT_TRUE(sessions->sessionPausedByUser()) << "the ride records again";
             auto back = f.rideTab()->currentActionSheet();
             EXPECT_TRUE(back && back->isVisible() && sheetButton(*back, "Resume")) << "no pause sheet again";
         },
         [](RiderWrites& f) {
             auto sheet = f.rideTab()->currentActionSheet();
             if (!sheet || !sheetButton(*sheet, "Resume")) return false;
             touches::tapView(f.window(), *sheetButton(*sheet, "Resume"));
             RiderWrites::settle();
             return !SessionModule::sharedSessionModule()->sessionPausedByUser();
         }},
        // Settings, Voice Feedback, Language: Back twice goes back one screen.
        {"LanguageBackTwice",
         [](RiderWrites& f) {
             openSettings(f, {"Voice Feedback", "Language"});
             backTwiceGoesBackOne(f);
             ASSERT_FALSE(::testing::Test::HasFatalFailure());
             EXPECT_EQ(settingsStack(f)->topViewController()->title(), "Voice Feedback");
         },
         backAnswers},
        // Settings, Heart Rate Zones, Edit Zones: the same.
        {"EditZonesBackTwice",
         [](RiderWrites& f) {
             openSettings(f, {"Heart Rate Zones"});
             auto* stack = settingsStack(f);
             auto* overview = stack ? dynamic_cast<HeartrateZonesOverviewViewController*>(stack->topViewController()) : nullptr;
             ASSERT_TRUE(overview) << "no zones";
             tap(f, overview->editHeartRateZonesButton());
             backTwiceGoesBackOne(f);
             ASSERT_FALSE(::testing::Test::HasFatalFailure());
             EXPECT_EQ(stack->topViewController(), overview);
         },
         backAnswers},
        // Settings, About, the maker's Support page: Back twice goes back to About.
        {"SupportBackTwice",
         [](RiderWrites& f) {
             openSettings(f, {"About"});
             auto* stack = settingsStack(f);
             auto* about = stack ? dynamic_cast<AboutBikeViewController*>(stack->topViewController()) : nullptr;
             ASSERT_TRUE(about) << "no About";
             tap(f, *about->supportButton());
             backTwiceGoesBackOne(f);
             ASSERT_FALSE(::testing::Test::HasFatalFailure());
             EXPECT_EQ(stack->topViewController(), about);
         },
         backAnswers},
        // The powersong picker's Cancel twice, the hand coming down again a finger lower as the
        // picker has nearly left: on the music screen it reveals, which takes no touch until the
        // picker has gone. (Its Done there would only ask again for the leaving picker's dismissal.)
        {"PowersongPickerCancelTwice",
         [](RiderWrites& f) {
             auto* music = openMusic(f);
             ASSERT_TRUE(music) << "no music screen";
             tap(f, *music->powerSongButton());
             auto* picker = pickerShown(f);
             ASSERT_TRUE(picker) << "no music picker";
             const ui::View* cancel = barButton(f, *picker, "Cancel");
             ASSERT_TRUE(cancel);
             const ui::Point at = middleOf(f, *cancel);
             constexpr float kFingerWidth = 36;
             tapTwice(f, at, {at.x, at.y + kFingerWidth}, kNearlyEnded);
             EXPECT_FALSE(pickerShown(f));
             ASSERT_TRUE(music->navigationController());
             EXPECT_EQ(music->navigationController()->topViewController(), music) << "the playlists opened";
             EXPECT_EQ(musicShown(f), music) << "the music screen went too";
         },
         [](RiderWrites& f) {
             auto* music = musicShown(f);
             const ui::View* done = music ? barButton(f, *music, "Done") : nullptr;
             if (!done) return false;
             tap(f, *done);
             RiderWrites::settle(2);
             return !musicShown(f) && f.window().topMostViewController() == f.root();
         }},
        // Done on the music screen and, in its first frame, "Choose Powersong": nothing is presented
        // by the screen going, and nothing of it stays in the window.
        {"MusicDoneThenChoosePowersong",
         [](RiderWrites& f) {
             auto* music = openMusic(f);
             ASSERT_TRUE(music) << "no music screen";
             const ui::View* done = barButton(f, *music, "Done");
             ASSERT_TRUE(done);
             tapTwice(f, middleOf(f, *done), middleOf(f, *music->powerSongButton()), 0.016);
             EXPECT_FALSE(pickerShown(f));
             expectTheMusicScreenGoneWhole(f);
         },
         [](RiderWrites& f) { return openMusic(f) != nullptr; }},
        // Done on the music screen, and while it leaves the system hands the program a link to a
        // language's texts: the screen for it is not put on the leaving screen, where it would
        // stay in the window with nobody to dismiss it. (Taps meet the window's hold first.)
        {"MusicDoneThenALanguageLink",
         [](RiderWrites& f) {
             auto* music = openMusic(f);
             ASSERT_TRUE(music) << "no music screen";
             const ui::View* done = barButton(f, *music, "Done");
             ASSERT_TRUE(done);
             f.window().tap(middleOf(f, *done));
             platform::MainLoop::main().runUntilIdle();
             platform::MainLoop::main().advance(0.08);
             const std::string archive = KVLocalizationModule::create()->assetServerBaseUrl() + "/12.zip";
             const std::string scheme = platform::Bundle::main().infoValue("CFBundleIdentifier").toString();
             EXPECT_TRUE(fennowlarkAppDelegate::shared()->applicationHandleOpenURL(
                 scheme + "://localization?version=12&download-url=" + urlEncodedString(archive)));
             RiderWrites::settle(2);
             expectTheMusicScreenGoneWhole(f);
         },
         [](RiderWrites& f) { return openMusic(f) != nullptr; }},
        // On the manual entry, Done twice on the distance's picker: the picker goes, no other opens.
        {"ManualEntryDoneTwiceOnAPicker",
         [](RiderWrites& f) {
             auto* history = historyTab(f);
             ASSERT_TRUE(history);
             auto entry = openManualEntry(f, *history);
             ASSERT_TRUE(entry);
             touches::tapRow(*entry->tableView(), {1, 0});
             RiderWrites::settle();
             auto& pickers = *entry->valuePickers();
             ASSERT_EQ(pickers.currentPicker(), pickers.distancePicker());
             f.window().layoutIfNeeded();
             const ui::View* done = pickers.toolbar()->viewForItem(3);
             ASSERT_TRUE(done) << "no Done on the picker";
             tapTwice(f, *done);
             EXPECT_EQ(pickers.currentPicker(), pickers.distancePicker()) << "another picker opened";
             EXPECT_FALSE(inSight(*pickers.container())) << "a picker is shown";
         },
         distanceRowOpensItsPicker},
        // Save on an empty manual entry, then the alert's Cancel twice over the entry's rows: the
        // alert goes, and no row under it opens its picker.
        {"ManualEntryAlertCancelTwice",
         [](RiderWrites& f) {
             auto* history = historyTab(f);
             ASSERT_TRUE(history);
             auto entry = openManualEntry(f, *history);
             ASSERT_TRUE(entry);
             const ui::View* save = barButton(f, *entry, "Save");
             ASSERT_TRUE(save) << "no Save on the bar";
             f.window().tap(middleOf(f, *save));
             auto alert = ui::AlertView::topAlert();
             ASSERT_TRUE(alert && alert->message() == "You have to provide either a duration or a distance!");
             touches::waitForTouches();
             // A point of Cancel that lies over one of the entry's rows.
             const ui::Button& button = *alert->buttonView(alert->cancelButtonIndex());
             f.window().layoutIfNeeded();
             const ui::Rect frame = button.convertRectTo(button.bounds(), nullptr);
             const ui::TableView& rows = *entry->tableView();
             std::optional<ui::Point> cancel;
             for (float y = frame.y() + 4; !cancel && y < frame.maxY() - 4; y += 4) {
                 const ui::Point p{frame.midX(), y};
                 if (f.window().hitTest(p) == &button && rows.indexPathForRowAtPoint(rows.convertPointFrom(p, nullptr)))
                     cancel = p;
             }
             ASSERT_TRUE(cancel) << "no row under the alert's Cancel";
             tapTwice(f, *cancel, *cancel);
             EXPECT_FALSE(ui::AlertView::topAlert());
             EXPECT_FALSE(inSight(*entry->valuePickers()->container())) << "a picker is shown";
         },
         distanceRowOpensItsPicker},
    };
}

std::string rowName(const ::testing::TestParamInfo<Row>& info) { return info.param.what; }

class QuickSecondTap : public RiderWrites, public ::testing::WithParamInterface<Row> {};

TEST_P(QuickSecondTap, ActsOnceAndTheScreenUnderAnswers) {
    const Row& row = GetParam();
    beginInAFolder();
    row.taps(*this);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_FALSE(ui::Application::shared().isIgnoringInteractionEvents()) << "the window stays deaf";
    EXPECT_TRUE(alertTexts().empty()) << ::testing::PrintToString(alertTexts());
    EXPECT_TRUE(row.underAnswers(*this)) << "the screen under it does not answer";
}

INSTANTIATE_TEST_SUITE_P(TwoTaps80msApart, QuickSecondTap, ::testing::ValuesIn(rows()), rowName);

}  // namespace quicktaps

}  // namespace riderwrites
