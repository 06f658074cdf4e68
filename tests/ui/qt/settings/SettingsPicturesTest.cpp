/*
 * Drives the settings screens in a test window, paints them to picture files for a person to look
 * at, and checks what a machine can judge: titles that fit, parts that don't overlap, colours that
 * stand apart. A test builds a controller, shows it in the window, scrolls or taps to the state it
 * wants, lets the window settle and then paints. The fixtures install a Qt text measurer and a
 * global style sheet, state shared by the whole process, before a test body builds its first
 * screen. Measured widths and painted pixels therefore rest on the same toolkit. Table cells are
 * checked after the table has been scrolled to them, so the order of scrolling, settling and
 * checking matters.
 */
#include <gtest/gtest.h>

#include <QImage>

#include "app/promo/CrossPromoViewController.h"
#include "app/ride/RideTabTestSupport.h"
#include "app/sensorsettings/HeartrateZonesOverviewViewController.h"
#include "app/settingskit/VESKAppSettingsViewController.h"
#include "app/settingskit/VESKCells.h"
#include "app/settingskit/VESKSettingsReader.h"
#include "app/settingskit/VESKSpecifier.h"
#include "app/settingskit/VESKSpecifierValuesViewController.h"
#include "app/settingsscreens/SettingsDelegate.h"
#include "app/settingsscreens/SettingsScreens.h"
#include "app/settingsscreens/AboutScreens.h"
#include "app/settingsscreens/KVUMyFitnessPalViewController.h"
#include "app/settingsscreens/LiveTrackingSettingsViewController.h"
#include "app/settingsscreens/RemoteControlSettingsViewController.h"
#include "app/settingsscreens/SportTypeTableViewController.h"
#include "app/settingsscreens/VoiceFBVoicePickerTableViewController.h"
#include "app/settingsscreens/WheelSizeSettingsViewController.h"
#include "app/stylesheet/KVStyleSheet.h"
#include "framework/records/KVUser.h"
#include "framework/records/Voice.h"
#include "framework/voice/VoiceFeedbackModule.h"
#include "support/PixelChecks.h"
#include "support/WindowTouches.h"
#include "support/settings/SettingsScreenTest.h"
#include "ui/TabBarController.h"
#include "ui/TextLayout.h"
#include "ui/qt/QtApplication.h"
#include "ui/qt/QtRenderer.h"
#include "ui/qt/QtTextMeasurer.h"

namespace {

// A title shows whole, in the size the label shrinks it to when it may.
void expectWhole(const ui::Label& l) {
    // A label that may shrink is measured at the size it would shrink to, never below its minimum,
    // and a fixed one at its own size. Text too long even at the minimum size therefore still
    // fails the check below.
    const float size = l.adjustsFontSizeToFitWidth()
                           ? ui::fittingFontSize(l.text(), l.font(), l.bounds().width(), l.minimumFontSize())
                           : l.font().size();
    // The half point absorbs rounding in the measured width: in a label 100 wide, text of 100.4
    // passes and text of 100.6 fails. The text is added to the message because callers run this in
    // loops.
    EXPECT_LE(ui::TextMeasurer::current().width(l.text(), l.font().withSize(size)), l.bounds().width() + 0.5f) << l.text();
}

// The settings screens as the rider sees them, painted for a person to look at.
class SettingsPictures : public testsupport::SettingsScreenTest {
protected:
    // The Qt application has to exist before anything measures fonts or paints. The measurer goes
    // in after the base set-up, so it is the one in force when the test body runs, whatever the
    // base installed.
    void SetUp() override {
        ui::qt::ensureApplication();
        SettingsScreenTest::SetUp();
        ui::TextMeasurer::install(std::make_shared<ui::qt::QtTextMeasurer>());
        KVStyleSheet::setGlobalStyleSheet(KVStyleSheet::styleSheetWithContentsOfFile("FennowlarkStylesheet.yaml"));
    }
    void TearDown() override {
        // The style sheet is global to the process, so it is taken away here and a later test
        // doesn't inherit it.
        KVStyleSheet::setGlobalStyleSheet(nullptr);
        SettingsScreenTest::TearDown();
    }
    // Settles and lays out the window first, so the picture shows the screen at rest and callers
    // can read frames straight afterwards. The file is read back from disk, so the returned image
    // is what was really written, and it is null if the file can't be loaded. Painting twice under
    // one name leaves the later picture.
    QImage paint(const std::string& name) {
        settle();
        window->layoutIfNeeded();
        const std::string path = pixels::picturePath("settings-" + name);
        // The scale of 2 gives two pixels to a point: what stands at point (10, 20) is found at
        // pixel (20, 40) of the returned image. A failed write is recorded but doesn't stop the
        // test.
        EXPECT_TRUE(ui::qt::renderToPng(*window, path, 2)) << path;
        return QImage(QString::fromStdString(path));
    }
};

TEST_F(SettingsPictures, TheSettingsTabTheValueListAndTheSportChooser) {
    // The user and the last sport are set before the tab is made, so its rows find them from the
    // start.
    auto user = std::make_shared<KVUser>();
    user->setFirstname("Ada");
    user->setLastname("Byron");
    FrameworkManager::sharedFrameworkManager()->setCurrentUser(user);
    settings->setLastSportType(4);
    auto tab = SettingsDelegate::makeSettingsTab();
    auto nav = std::make_shared<ui::NavigationController>(tab);
    nav->navigationBar().setTintColor(ui::Color::rgb255(65, 46, 34));
    show(nav);
    QImage top = paint("root-top");
    EXPECT_FALSE(top.isNull());
    // Titles beside their values: whole while the row has room ("Default Activity").
    int titled = 0;
    // The visible cells are just those on screen now, which is why the check is run again after
    // scrolling. The cast yields null for other kinds of cell, and testing the row first keeps the
    // label from being read through a null pointer.
    for (ui::TableViewCell* c : tab->tableView()->visibleCells())
        if (auto* row = dynamic_cast<KVVESKPSTextWithIconViewCell*>(c); row && !row->label->text().empty()) {
            expectWhole(*row->label);
            ++titled;
        }
    // Without this floor the loop would also pass if it met no titled row at all.
    EXPECT_GE(titled, 4);

    // Index paths are section first, then row, both counted from zero: this is the second row of
    // the third section.
    tab->tableView()->scrollToRowAtIndexPath({2, 1}, ui::TableViewScrollPosition::Top, false);
    paint("root-middle");
    for (ui::TableViewCell* c : tab->tableView()->visibleCells())
        if (auto* row = dynamic_cast<KVVESKPSTextWithIconViewCell*>(c); row && !row->label->text().empty()) expectWhole(*row->label);

    tab->tableView()->scrollToRowAtIndexPath({5, 3}, ui::TableViewScrollPosition::Bottom, false);
    paint("root-bottom");
    // The cross-promotion row, the last of all: its title whole, its chevron clear of it at the right.
    const int lastSection = tab->tableView()->numberOfSections() - 1;
    // The last row is worked out from the table, so added sections don't break the test. With
    // seven sections and three rows in the last one, the path is {6, 2}.
    tab->tableView()->scrollToRowAtIndexPath({lastSection, tab->tableView()->numberOfRowsInSection(lastSection) - 1}, ui::TableViewScrollPosition::Bottom, false);
    paint("root-end");
    int promos = 0;
    for (ui::TableViewCell* c : tab->tableView()->visibleCells())
        if (auto* promo = dynamic_cast<CrossPromoCell*>(c)) {
            ++promos;
            expectWhole(*promo->crossPromoLabel);
            // The label's frame may reach further than its words, so the end of the text is taken
            // from its measured width: a label at x 15 with text 120 wide ends at 135, and the
            // chevron must start beyond that.
            const float textEnd = promo->crossPromoLabel->frame().x() +
                                  ui::TextMeasurer::current().width(promo->crossPromoLabel->text(), promo->crossPromoLabel->font());
            EXPECT_LT(textEnd, promo->crossPromoChevron->frame().x());
            // In a content view 320 wide the chevron has to start to the right of 256.
            EXPECT_GT(promo->crossPromoChevron->frame().x(), promo->contentView().bounds().width() * 0.8f);
            // The row's words belong to the label; a title on the button as well would be a second
            // text in the same row.
            EXPECT_TRUE(promo->crossPromoButton->currentTitle().empty());
        }
    // Catches both a missing row, for which the loop would check nothing, and a doubled one.
    EXPECT_EQ(promos, 1);

    tab->tableView()->scrollToRowAtIndexPath({1, 0}, ui::TableViewScrollPosition::Top, false);
    touches::tapRow(*tab->tableView(), {1, 0});  // units
    paint("units-list");
    // Popped without animation and settled, so the settings list is back on top before the next
    // row is tapped.
    nav->popViewController(false);
    settle();
    touches::tapRow(*tab->tableView(), {1, 2});  // default sport type
    paint("sport-chooser");
}

TEST_F(SettingsPictures, TheVoiceFeedbackSettingsOfAnImperialRider) {
    settings->setIsMetric(false);
    settings->setVfbDistanceBetweenFeedback(2);
    // Saved after both setters, so the stored defaults hold the imperial unit and the distance
    // before the screen is made.
    settings->saveToUserDefaults();
    registerSettingsScreens();  // as the ride tab does before it opens these settings
    auto screen = std::make_shared<VESKAppSettingsViewController>();
    screen->setFile("VoiceFeedback");
    screen->setTitle("Voice Feedback");  // as the settings tab names it
    screen->setShowDoneButton(true);
    auto nav = std::make_shared<ui::NavigationController>(screen);
    nav->navigationBar().setTintColor(ui::Color::rgb255(65, 46, 34));
    show(nav);
    paint("voicefeedback-top");
    screen->tableView()->scrollToRowAtIndexPath({2, 5}, ui::TableViewScrollPosition::Bottom, false);
    paint("voicefeedback-bottom");
    screen->tableView()->scrollToRowAtIndexPath({1, 0}, ui::TableViewScrollPosition::Top, false);
    touches::tapRow(*screen->tableView(), {1, 0});
    paint("distance-list");
    // The back button names the screen below whole, in a smaller size where it must.
    ui::Button* back = nav->navigationBar().backButton();
    // Stops the test here if there is no button, since the next lines read through the pointer.
    ASSERT_TRUE(back);
    EXPECT_EQ(back->currentTitle(), "Voice Feedback");
    expectWhole(back->titleLabel());
    nav->popViewController(false);
    settle();

    // The voice chooser: its title whole beside the long back button, its ground even.
    screen->tableView()->scrollToRowAtIndexPath({0, 0}, ui::TableViewScrollPosition::Top, false);
    touches::tapRow(*screen->tableView(), {0, 1});
    QImage picker = paint("voice-picker");
    // The checks that follow describe the voice chooser alone, so the test ends here if the tap
    // opened something else.
    ASSERT_EQ(nav->topViewController()->className(), "VoiceFBVoicePickerTableViewController");
    ASSERT_TRUE(nav->navigationBar().titleLabel());
    EXPECT_EQ(nav->navigationBar().titleLabel()->text(), "Language");
    expectWhole(*nav->navigationBar().titleLabel());
    // The title may touch the back button but not run under it: with a button ending at 130, a
    // title at 130 passes and one at 129 fails.
    EXPECT_GE(nav->navigationBar().titleLabel()->frame().x(), nav->navigationBar().backButton()->frame().maxX());
    // Between the sections the ground is the background's own colour, with no grey smear.
    int darkest = 255;
    // Steps of two pixels in both directions look at one pixel for each point of the screen, which
    // is enough to find a smear and takes a quarter of the reads.
    for (int y = 0; y < picker.height(); y += 2)
        for (int x = 0; x < picker.width(); x += 2) {
            const QColor c = picker.pixelColor(x, y);
            // Picks out pixels close to the ground colour, so that text, flags and white rows
            // don't count. White is left out by its blue, 255 against 227, a gap of 28.
            if (std::abs(c.red() - 0xed) < 20 && std::abs(c.green() - 0xe8) < 20 && std::abs(c.blue() - 0xe3) < 20)
                darkest = std::min(darkest, c.lightness());
        }
    // The ground itself has a lightness of 232, halfway between its largest and smallest channel,
    // and the limit is 216. A slightly darkened pixel of 218, 213, 208 still gets through the
    // filter above, has a lightness of 213 and fails here.
    EXPECT_GE(darkest, 0xd8) << "a smear of the background's dots";
}

// The voice-coaching settings as the rider opens them from the ride tab: every switch row's
// title shows whole beside its switch and play button, down to the last rows of the list.
class VoiceFeedbackFromTheRideTab : public ridetab::RideTabTest {
protected:
    void SetUp() override {
        ui::qt::ensureApplication();
        RideTabTest::SetUp();
        // Installed after the base set-up, as in the other fixture, so that titles are measured
        // with the fonts they are painted in.
        ui::TextMeasurer::install(std::make_shared<ui::qt::QtTextMeasurer>());
        KVStyleSheet::setGlobalStyleSheet(KVStyleSheet::styleSheetWithContentsOfFile("FennowlarkStylesheet.yaml"));
    }
    void TearDown() override {
        KVStyleSheet::setGlobalStyleSheet(nullptr);
        RideTabTest::TearDown();
    }
};

TEST_F(VoiceFeedbackFromTheRideTab, EverySwitchTitleShowsWholeBesideItsPlayButton) {
    showRoot();
    touches::tapView(*window, tab->actionButtonView().singleButtonRight());  // voice coaching
    settle();
    // The settings are presented over the tab with a navigation controller of their own, so the
    // screen is reached in two steps, each of which ends the test if it finds another type.
    auto* nav = dynamic_cast<ui::NavigationController*>(tab->presentedViewController());
    ASSERT_NE(nav, nullptr);
    auto* screen = dynamic_cast<VESKAppSettingsViewController*>(nav->topViewController());
    ASSERT_NE(screen, nullptr);
    auto& table = *screen->tableView();
    auto reader = screen->settingsReader();
    std::vector<std::string> seen;
    for (int s = 0; s < table.numberOfSections(); ++s)
        for (int r = 0; r < table.numberOfRowsInSection(s); ++r) {
            // The reader and the table share index paths, so the specifier tells the kind of a row
            // before its cell is fetched. Past this line the cell has to be a switch cell, and a
            // failed cast is an error.
            if (reader->specifierForIndexPath({s, r})->type() != vesk::kToggleSwitch) continue;
            touches::bringRowIntoSight(*window, table, {s, r});  // the rider's wheel
            window->layoutIfNeeded();
            // Fetched after the row has been brought into sight and laid out, because the frames
            // compared below must be those of the row as shown.
            auto* row = dynamic_cast<VESKPSToggleSwitchSpecifierViewCell*>(table.cellForRowAtIndexPath({s, r}));
            ASSERT_NE(row, nullptr) << s << "/" << r;
            expectWhole(*row->label);
            // The label's right edge may meet the switch's left edge but not pass it. This is
            // needed besides the width check, since a text can fit its label while the label
            // itself lies under the switch.
            EXPECT_LE(row->label->frame().maxX(), row->toggle->frame().x()) << row->label->text();
            seen.push_back(row->label->text());
        }
    // A walk that met no switch rows would pass in silence; finding this title proves that the
    // loop ran and got as far as that row.
    EXPECT_NE(std::find(seen.begin(), seen.end(), "Heart Rate Zones"), seen.end());
    const std::string path = pixels::picturePath("settings-voicefeedback-from-ride-tab");
    EXPECT_TRUE(ui::qt::renderToPng(*window, path, 2)) << path;
}

// The voices of a new installation: English 1 and German 1 on the phone, seven to download.
class NineVoices : public KVMemoryStorage {
public:
    // Builds new voice objects at each call, so a change made to a voice from one call doesn't
    // show in the list from the next.
    std::vector<std::shared_ptr<Voice>> allVoices() override {
        const struct {
            int id;
            const char *name, *systemName;
            // Voices of one language share a number: both English ones have 0 and both Japanese
            // ones 5. The flag test below counts on this table for its nine flags, two of them
            // Japanese.
            int language;
            bool builtIn;
        } seeds[] = {{0, "English 1", "en1", 0, true},    {1, "German 1", "de1", 1, true},
                     {100, "Spanish 1", "es1", 2, false}, {200, "Italian 1", "it1", 3, false},
                     {300, "French 1", "fr1", 4, false},  {350, "Japanese 1", "ja1", 5, false},
                     {400, "English 2", "en2", 0, false}, {500, "German 2", "de2", 1, false},
                     {600, "Japanese 2", "ja2", 5, false}};
        std::vector<std::shared_ptr<Voice>> list;
        for (const auto& s : seeds) {
            auto v = std::make_shared<Voice>();
            v->setVoiceId(s.id);
            v->setName(s.name);
            v->setSystemName(s.systemName);
            v->setLanguage(s.language);
            v->setIsBuiltIn(s.builtIn);
            // One flag decides both properties: a built-in voice is on the phone, and one that
            // isn't has yet to be downloaded.
            v->setIsAvailableLocally(s.builtIn);
            // Built-in voices carry version 0 and the others the highest current one, so English 1
            // gets 0 and Spanish 1 gets the maximum.
            v->setVersion(s.builtIn ? 0 : Voice::kCurrentMaxVersion);
            list.push_back(v);
        }
        return list;
    }
};

// The picture fixture with the voice feedback module added and its storage replaced by the nine
// voices, so the chooser's rows come from a known list.
class VoiceChooserPictures : public SettingsPictures {
protected:
    std::vector<KVModuleClass> moduleClasses() override { return {VoiceFeedbackModule::moduleClass()}; }
    void beforeFrameworkStarts() override { storage = std::make_shared<NineVoices>(); }
};

// The voice chooser under the voice settings as the ride tab titles them: its back button reads
// whole, and every flag stands out from its white row, the white Japanese one too.
TEST_F(VoiceChooserPictures, TheWayBackReadsWholeAndEveryFlagStandsOutFromItsRow) {
    registerSettingsScreens();
    auto screen = std::make_shared<VESKAppSettingsViewController>();
    screen->setFile("VoiceFeedback");
    screen->setShowCreditsFooter(false);
    screen->setTitle("Voice Feedback Settings");  // as the ride tab names it
    screen->setShowDoneButton(true);
    auto nav = std::make_shared<ui::NavigationController>(screen);
    nav->navigationBar().setTintColor(ui::Color::rgb255(65, 46, 34));
    show(nav);
    touches::tapRow(*screen->tableView(), {0, 1});  // Language
    // Painting also settles the window, so the chooser opened by the tap is in place before the
    // top controller is looked up.
    const QImage shot = paint("voice-chooser-from-ride-tab");
    auto* picker = dynamic_cast<VoiceFBVoicePickerTableViewController*>(nav->topViewController());
    ASSERT_NE(picker, nullptr);
    ui::Button* back = nav->navigationBar().backButton();
    ASSERT_TRUE(back);
    // The button is laid out first because the check compares the text with the current bounds of
    // its label.
    back->layoutIfNeeded();
    expectWhole(back->titleLabel());
    // Under this longer title the button falls back to the plain word, while the shorter "Voice
    // Feedback" in the test above is kept as it is.
    EXPECT_EQ(back->currentTitle(), "Back");
    expectWhole(*nav->navigationBar().titleLabel());

    auto& table = *picker->tableView();
    int flags = 0, japanese = 0;
    for (int section = 0; section < table.numberOfSections(); ++section)
        for (int row = 0; row < table.numberOfRowsInSection(section); ++row) {
            touches::bringRowIntoSight(*window, table, {section, row});
            window->layoutIfNeeded();
            // Painted afresh for each row, since scrolling moves the flags and an older picture
            // would be read at the wrong place. The name stays the same, so the file left at the
            // end shows the last row.
            const QImage seen = paint("voice-chooser-rows");
            auto* cell = table.cellForRowAtIndexPath({section, row});
            ASSERT_NE(cell, nullptr);
            const ui::ImageView& flag = cell->imageView();
            ASSERT_FALSE(flag.image().isNull()) << cell->textLabel().text();
            // The comparison adds one when true and nothing when false.
            japanese += flag.image().name() == "flagImage_JP.png";
            const ui::Rect f = flag.convertRectTo(flag.bounds(), window.get());
            // The flag's edge, halfway down its left side, against the row just beside it.
            const QColor edge = pixels::atPoint(seen, f.x() + 0.25f, f.midY());
            const QColor ground = pixels::atPoint(seen, f.x() - 3, f.midY());
            // On a white row, lightness 255, an edge of 200 differs by 55 and passes, while one of
            // 230 differs by 25 and would be lost to the eye.
            EXPECT_GT(std::abs(ground.lightness() - edge.lightness()), 40) << cell->textLabel().text();
            ++flags;
        }
    // One flag is counted for each row, so this also shows that the chooser lists each of the nine
    // voices once.
    EXPECT_EQ(flags, 9);
    EXPECT_EQ(japanese, 2);
}

TEST_F(SettingsPictures, LiveTrackingHeadphonesAndWheelSize) {
    // The settings are filled in before the controllers are made, so the screens open with these
    // values. The wheel's size is in metres: 2.096 is 2096 millimetres.
    settings->setLiveTrackingMode(2);
    settings->setLiveTrackingCheeringEnabled(true);
    settings->setWheelCircumferenceInMeter(2.096f);
    auto nav = std::make_shared<ui::NavigationController>(std::make_shared<LiveTrackingSettingsViewController>());
    nav->navigationBar().setTintColor(ui::Color::rgb255(65, 46, 34));
    show(nav);
    paint("livetracking");

    auto remote = std::make_shared<RemoteControlSettingsViewController>();
    nav->pushViewController(remote, false);
    settle(4.6);  // one double click: the effect text is fading in
    paint("headphones");

    auto wheel = std::make_shared<WheelSizeSettingsViewController>();
    wheel->setShouldBePresentedModal(true);
    nav->pushViewController(wheel, false);
    settle();
    // The push has settled before the picker opens, and painting settles again, so the picture
    // shows the picker at rest and not halfway in.
    wheel->showPicker();
    paint("wheelsize");
}

// In the Settings tab the screen ends at the tab bar: "Edit Zones" stays above it, where a finger
// finds it, and the description gives up the room.
TEST_F(SettingsPictures, TheHeartRateZonesOverviewKeepsItsEditButtonAboveTheTabBar) {
    auto overview = std::make_shared<HeartrateZonesOverviewViewController>();
    auto nav = std::make_shared<ui::NavigationController>(overview);
    nav->navigationBar().setTintColor(ui::Color::rgb255(65, 46, 34));
    auto tabs = std::make_shared<ui::TabBarController>();
    tabs->setViewControllers({nav});
    show(tabs);
    paint("heart-rate-zones-in-the-tab");
    const ui::View& edit = overview->editHeartRateZonesButton();
    // Button and bar lie in different parentage, so both are converted to the window's coordinates
    // before they are compared. The hit test below takes its point in the same coordinates.
    const ui::Rect button = edit.convertRectTo(edit.bounds(), nullptr);
    const ui::Rect bar = tabs->tabBar().convertRectTo(tabs->tabBar().bounds(), nullptr);
    EXPECT_LE(button.maxY(), bar.y());
    // Standing above the bar isn't enough: the touch at the button's middle must reach the button
    // itself and not another view lying over it.
    EXPECT_EQ(window->hitTest(button.center()), &edit);
}

TEST_F(SettingsPictures, AboutAndSensorShop) {
    // Nothing is checked here beyond the writing of each picture; the three screens are stacked on
    // one navigation controller and painted in turn for a person to judge.
    auto nav = std::make_shared<ui::NavigationController>(std::make_shared<AboutBikeViewController>());
    nav->navigationBar().setTintColor(ui::Color::rgb255(65, 46, 34));
    show(nav);
    paint("aboutbike");
    nav->pushViewController(std::make_shared<SensorShopViewController>(), false);
    paint("sensorshop");
    nav->pushViewController(std::make_shared<AboutViewController>(), false);
    paint("about");
}

// The cross-promotion screen as its settings row opens it: the heading whole, the logo and both
// promoted applications' pictures drawn where they stand.
TEST_F(SettingsPictures, TheCrossPromotionScreenShowsItsWholeHeadingAndItsPictures) {
    auto tab = SettingsDelegate::makeSettingsTab();
    auto nav = std::make_shared<ui::NavigationController>(tab);
    nav->navigationBar().setTintColor(ui::Color::rgb255(65, 46, 34));
    show(nav);
    const int lastSection = tab->tableView()->numberOfSections() - 1;
    const ui::IndexPath last{lastSection, tab->tableView()->numberOfRowsInSection(lastSection) - 1};
    tab->tableView()->scrollToRowAtIndexPath(last, ui::TableViewScrollPosition::Bottom, false);
    window->layoutIfNeeded();
    // Asked for after the scroll and the layout, so that the last row has its cell and its button
    // stands where the tap will land.
    auto* row = dynamic_cast<CrossPromoCell*>(tab->tableView()->cellForRowAtIndexPath(last));
    ASSERT_TRUE(row) << "no cross-promotion row";
    touches::tapView(*window, *row->crossPromoButton);
    settle();
    auto* promo = dynamic_cast<CrossPromoViewController*>(window->topMostViewController());
    ASSERT_TRUE(promo) << "the row opened no cross-promotion screen";
    const QImage shot = paint("cross-promo");
    // The pixel checks below would have nothing to read in a null image, so the test ends here.
    ASSERT_FALSE(shot.isNull());
    expectWhole(*promo->advertiseLabel());
    expectWhole(*promo->proAppsLabel());
    // A picture covers most of its place with colours other than the screen's ground.
    const QColor ground = pixels::atPoint(shot, 4, 470);
    auto drawnShare = [&](const ui::View& v) {
        const ui::Rect r = v.convertRectTo(v.bounds(), nullptr);
        // Views are measured in points and the picture in pixels, hence the doubling: a view at
        // (20.5, 100) sized 130 by 50 is cut out from (41, 200) at 260 by 100.
        const QImage part = shot.copy(int(r.x() * 2), int(r.y() * 2), int(r.width() * 2), int(r.height() * 2));
        // The share of pixels that differ from the ground. Of the 26000 in that example, 7800 near
        // the ground give 0.7, enough for a button's 0.6; a picture that failed to draw comes out
        // near 0.
        return 1.0 - double(pixels::countNear(part, ground, 12)) / double(part.width() * part.height());
    };
    EXPECT_GT(drawnShare(*promo->proAppButton1()), 0.6);
    EXPECT_GT(drawnShare(*promo->proAppButton2()), 0.6);
    EXPECT_GT(drawnShare(*promo->logoImageView()), 0.2);
    // The logo has slid into the middle.
    EXPECT_NEAR(promo->logoImageView()->center().x, promo->view()->bounds().width() / 2, 1);
}

TEST_F(SettingsPictures, PartnerAccount) {
    auto user = std::make_shared<KVUser>();
    // The user is marked as not local and made current before the screen is created, so the
    // picture shows what such a user sees.
    user->setIsLocal(false);
    delegate->setCurrentUser(user);
    auto nav = std::make_shared<ui::NavigationController>(std::make_shared<KVUMyFitnessPalViewController>());
    nav->navigationBar().setTintColor(ui::Color::rgb255(65, 46, 34));
    show(nav);
    paint("partner");
}

}  // namespace
