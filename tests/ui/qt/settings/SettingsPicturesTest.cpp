#include <gtest/gtest.h>

#include <QImage>

#include "app/promo/CrossPromoViewController.h"
#include "app/ride/RideTabTestSupport.h"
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
#include "app/settingsscreens/WheelSizeSettingsViewController.h"
#include "app/stylesheet/KVStyleSheet.h"
#include "framework/records/KVUser.h"
#include "support/PixelChecks.h"
#include "support/WindowTouches.h"
#include "support/settings/SettingsScreenTest.h"
#include "ui/TextLayout.h"
#include "ui/qt/QtApplication.h"
#include "ui/qt/QtRenderer.h"
#include "ui/qt/QtTextMeasurer.h"

namespace {

// A title shows whole, in the size the label shrinks it to when it may.
void expectWhole(const ui::Label& l) {
    const float size = l.adjustsFontSizeToFitWidth()
                           ? ui::fittingFontSize(l.text(), l.font(), l.bounds().width(), l.minimumFontSize())
                           : l.font().size();
    EXPECT_LE(ui::TextMeasurer::current().width(l.text(), l.font().withSize(size)), l.bounds().width() + 0.5f) << l.text();
}

// The settings screens as the rider sees them, painted for a person to look at.
class SettingsPictures : public testsupport::SettingsScreenTest {
protected:
    void SetUp() override {
        ui::qt::ensureApplication();
        SettingsScreenTest::SetUp();
        ui::TextMeasurer::install(std::make_shared<ui::qt::QtTextMeasurer>());
        KVStyleSheet::setGlobalStyleSheet(KVStyleSheet::styleSheetWithContentsOfFile("FennowlarkStylesheet.yaml"));
    }
    void TearDown() override {
        KVStyleSheet::setGlobalStyleSheet(nullptr);
        SettingsScreenTest::TearDown();
    }
    QImage paint(const std::string& name) {
        settle();
        window->layoutIfNeeded();
        const std::string path = pixels::picturePath("settings-" + name);
        EXPECT_TRUE(ui::qt::renderToPng(*window, path, 2)) << path;
        return QImage(QString::fromStdString(path));
    }
};

TEST_F(SettingsPictures, TheSettingsTabTheValueListAndTheSportChooser) {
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
    for (ui::TableViewCell* c : tab->tableView()->visibleCells())
        if (auto* row = dynamic_cast<KVVESKPSTextWithIconViewCell*>(c); row && !row->label->text().empty()) {
            expectWhole(*row->label);
            ++titled;
        }
    EXPECT_GE(titled, 4);

    tab->tableView()->scrollToRowAtIndexPath({2, 1}, ui::TableViewScrollPosition::Top, false);
    paint("root-middle");
    for (ui::TableViewCell* c : tab->tableView()->visibleCells())
        if (auto* row = dynamic_cast<KVVESKPSTextWithIconViewCell*>(c); row && !row->label->text().empty()) expectWhole(*row->label);

    tab->tableView()->scrollToRowAtIndexPath({5, 3}, ui::TableViewScrollPosition::Bottom, false);
    paint("root-bottom");
    // The cross-promotion row, the last of all: its title whole, its chevron clear of it at the right.
    const int lastSection = tab->tableView()->numberOfSections() - 1;
    tab->tableView()->scrollToRowAtIndexPath({lastSection, tab->tableView()->numberOfRowsInSection(lastSection) - 1}, ui::TableViewScrollPosition::Bottom, false);
    paint("root-end");
    int promos = 0;
    for (ui::TableViewCell* c : tab->tableView()->visibleCells())
        if (auto* promo = dynamic_cast<CrossPromoCell*>(c)) {
            ++promos;
            expectWhole(*promo->crossPromoLabel);
            const float textEnd = promo->crossPromoLabel->frame().x() +
                                  ui::TextMeasurer::current().width(promo->crossPromoLabel->text(), promo->crossPromoLabel->font());
            EXPECT_LT(textEnd, promo->crossPromoChevron->frame().x());
            EXPECT_GT(promo->crossPromoChevron->frame().x(), promo->contentView().bounds().width() * 0.8f);
            EXPECT_TRUE(promo->crossPromoButton->currentTitle().empty());
        }
    EXPECT_EQ(promos, 1);

    tab->tableView()->scrollToRowAtIndexPath({1, 0}, ui::TableViewScrollPosition::Top, false);
    touches::tapRow(*tab->tableView(), {1, 0});  // units
    paint("units-list");
    nav->popViewController(false);
    settle();
    touches::tapRow(*tab->tableView(), {1, 2});  // default sport type
    paint("sport-chooser");
}

TEST_F(SettingsPictures, TheVoiceFeedbackSettingsOfAnImperialRider) {
    settings->setIsMetric(false);
    settings->setVfbDistanceBetweenFeedback(2);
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
    ASSERT_TRUE(back);
    EXPECT_EQ(back->currentTitle(), "Voice Feedback");
    expectWhole(back->titleLabel());
    nav->popViewController(false);
    settle();

    // The voice chooser: its title whole beside the long back button, its ground even.
    screen->tableView()->scrollToRowAtIndexPath({0, 0}, ui::TableViewScrollPosition::Top, false);
    touches::tapRow(*screen->tableView(), {0, 1});
    QImage picker = paint("voice-picker");
    ASSERT_EQ(nav->topViewController()->className(), "VoiceFBVoicePickerTableViewController");
    ASSERT_TRUE(nav->navigationBar().titleLabel());
    EXPECT_EQ(nav->navigationBar().titleLabel()->text(), "Language");
    expectWhole(*nav->navigationBar().titleLabel());
    EXPECT_GE(nav->navigationBar().titleLabel()->frame().x(), nav->navigationBar().backButton()->frame().maxX());
    // Between the sections the ground is the background's own colour, with no grey smear.
    int darkest = 255;
    for (int y = 0; y < picker.height(); y += 2)
        for (int x = 0; x < picker.width(); x += 2) {
            const QColor c = picker.pixelColor(x, y);
            if (std::abs(c.red() - 0xed) < 20 && std::abs(c.green() - 0xe8) < 20 && std::abs(c.blue() - 0xe3) < 20)
                darkest = std::min(darkest, c.lightness());
        }
    EXPECT_GE(darkest, 0xd8) << "a smear of the background's dots";
}

// The voice-coaching settings as the rider opens them from the ride tab: every switch row's
// title shows whole beside its switch and play button, down to the last rows of the list.
class VoiceFeedbackFromTheRideTab : public ridetab::RideTabTest {
protected:
    void SetUp() override {
        ui::qt::ensureApplication();
        RideTabTest::SetUp();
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
    auto* nav = dynamic_cast<ui::NavigationController*>(tab->presentedViewController());
    ASSERT_NE(nav, nullptr);
    auto* screen = dynamic_cast<VESKAppSettingsViewController*>(nav->topViewController());
    ASSERT_NE(screen, nullptr);
    auto& table = *screen->tableView();
    auto reader = screen->settingsReader();
    std::vector<std::string> seen;
    for (int s = 0; s < table.numberOfSections(); ++s)
        for (int r = 0; r < table.numberOfRowsInSection(s); ++r) {
            if (reader->specifierForIndexPath({s, r})->type() != vesk::kToggleSwitch) continue;
            touches::bringRowIntoSight(*window, table, {s, r});  // the rider's wheel
            window->layoutIfNeeded();
            auto* row = dynamic_cast<VESKPSToggleSwitchSpecifierViewCell*>(table.cellForRowAtIndexPath({s, r}));
            ASSERT_NE(row, nullptr) << s << "/" << r;
            expectWhole(*row->label);
            EXPECT_LE(row->label->frame().maxX(), row->toggle->frame().x()) << row->label->text();
            seen.push_back(row->label->text());
        }
    EXPECT_NE(std::find(seen.begin(), seen.end(), "Heart Rate Zones"), seen.end());
    const std::string path = pixels::picturePath("settings-voicefeedback-from-ride-tab");
    EXPECT_TRUE(ui::qt::renderToPng(*window, path, 2)) << path;
}

TEST_F(SettingsPictures, LiveTrackingHeadphonesAndWheelSize) {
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
    wheel->showPicker();
    paint("wheelsize");
}

TEST_F(SettingsPictures, AboutAndSensorShop) {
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
    auto* row = dynamic_cast<CrossPromoCell*>(tab->tableView()->cellForRowAtIndexPath(last));
    ASSERT_TRUE(row) << "no cross-promotion row";
    touches::tapView(*window, *row->crossPromoButton);
    settle();
    auto* promo = dynamic_cast<CrossPromoViewController*>(window->topMostViewController());
    ASSERT_TRUE(promo) << "the row opened no cross-promotion screen";
    const QImage shot = paint("cross-promo");
    ASSERT_FALSE(shot.isNull());
    expectWhole(*promo->advertiseLabel());
    expectWhole(*promo->proAppsLabel());
    // A picture covers most of its place with colours other than the screen's ground.
    const QColor ground = pixels::atPoint(shot, 4, 470);
    auto drawnShare = [&](const ui::View& v) {
        const ui::Rect r = v.convertRectTo(v.bounds(), nullptr);
        const QImage part = shot.copy(int(r.x() * 2), int(r.y() * 2), int(r.width() * 2), int(r.height() * 2));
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
    user->setIsLocal(false);
    delegate->setCurrentUser(user);
    auto nav = std::make_shared<ui::NavigationController>(std::make_shared<KVUMyFitnessPalViewController>());
    nav->navigationBar().setTintColor(ui::Color::rgb255(65, 46, 34));
    show(nav);
    paint("partner");
}

}  // namespace
