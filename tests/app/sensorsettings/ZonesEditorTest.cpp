// The heart-rate and cadence zone editors: each border's list lies strictly between its
// neighbours, a chosen value goes to the border and its button, and only "Done" (or the
// cadence reset, or a first visit without cadence zones) hands the borders to the settings.
#include <gtest/gtest.h>

#include "app/sensorsettings/KVZonesEditorViewController.h"
#include "app/sensorsettings/SensorSettingsScreens.h"
#include "framework/sensors/SensorTestHarness.h"
#include "support/WindowTouches.h"
#include "ui/Animation.h"
#include "ui/ControllerRegistry.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/Window.h"

namespace {

class ZonesEditors : public sensors_test::SensorFrameworkTest {
protected:
    void SetUp() override {
        SensorFrameworkTest::SetUp();
        ui::Animation::resetAll();
        start();
        token = platform::NotificationCenter::defaultCenter().addObserver(
            kAppSettingChanged, nullptr, [this](const platform::Notification& n) {
                if (const auto* d = n.userInfo.asDictionary()) posts.push_back(*d);
            });
    }
    void TearDown() override {
        token = {};
        if (window) window->setRootViewController(nullptr);
        window.reset();
        ui::Animation::resetAll();
        SensorFrameworkTest::TearDown();
    }
    template <class Screen>
    std::shared_ptr<Screen> show() {
        auto screen = std::make_shared<Screen>();
        window = std::make_shared<ui::Window>(ui::Screen::main().bounds());
        window->makeKeyAndVisible();
        window->setRootViewController(std::make_shared<ui::NavigationController>(screen));
        loop().runUntilIdle();
        return screen;
    }
    // A tap on a border's button: its list opens and its panel slides up.
    void tapBorder(KVZonesEditorViewController& editor, int index) {
        ui::Button& b = editor.borderButton(index);
        window->layoutIfNeeded();
        window->tap(b.convertPointTo(b.bounds().center(), nullptr));
        loop().advance(KVZonesEditorViewController::kPanelSeconds);
    }
    void heartRateZones(std::vector<int> b, int max) {
        settings->setHeartRateZoneBegin(b[0]), settings->setHeartRateZone12(b[1]), settings->setHeartRateZone23(b[2]);
        settings->setHeartRateZone34(b[3]), settings->setHeartRateZone45(b[4]), settings->setHeartRateZoneEnd(b[5]);
        settings->setHeartRateZoneMax(max);
    }
    static int asInt(const platform::Dictionary& d, const char* key) {
        auto it = d.find(key);
        return it == d.end() ? -999 : static_cast<int>(it->second.toInt(-998));
    }

    std::shared_ptr<ui::Window> window;
    platform::ObserverToken token;
    std::vector<platform::Dictionary> posts;
};

// Each border's list: from one above the border below (1 for the lowest) up to one below the
// border above (249 for the highest), starting at the border's own value.
TEST_F(ZonesEditors, EachHeartRateBorderChoosesBetweenItsNeighbours) {
    heartRateZones({127, 138, 148, 159, 169, 180}, 180);
    auto editor = show<HeartrateZonesSettingsViewController>();
    EXPECT_EQ(editor->title(), "Heart Rate Zones");
    EXPECT_EQ(editor->borderButton(0).titleForState(ui::StateNormal), "127 bpm");
    struct Case {
        int index, first, last;
    } cases[] = {{0, 1, 137}, {2, 139, 158}, {5, 170, 249}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        editor->showPicker(c.index);
        auto& picker = editor->pickerView();
        const int rows = editor->dataSource().pickerViewNumberOfRowsInComponent(picker, 0);
        EXPECT_EQ(picker.titleForRow(0, 0), std::to_string(c.first) + " bpm");
        EXPECT_EQ(picker.titleForRow(rows - 1, 0), std::to_string(c.last) + " bpm");
        EXPECT_EQ(picker.titleForRow(picker.selectedRowInComponent(0), 0), editor->borderButton(c.index).titleForState(ui::StateNormal));
        EXPECT_TRUE(editor->borderButton(c.index).isSelected());
    }
    EXPECT_TRUE(posts.empty());  // nothing leaves the screen before "Done"
}

// The chosen value becomes the border and its title; "Done" (or the edited button again) posts
// the six borders with the maximum and slides the list away.
TEST_F(ZonesEditors, DonePostsTheWorkingBordersWithTheMaximum) {
    heartRateZones({127, 138, 148, 159, 169, 180}, 180);
    auto editor = show<HeartrateZonesSettingsViewController>();
    tapBorder(*editor, 2);
    EXPECT_FLOAT_EQ(editor->movingView().frame().maxY(), editor->view()->bounds().height());
    auto& picker = editor->pickerView();
    touches::turnWheelTo(picker, 0, picker.selectedRowInComponent(0) + 5);
    loop().advance(1);
    EXPECT_EQ(editor->borders()[2], 153);
    EXPECT_EQ(editor->borderButton(2).titleForState(ui::StateNormal), "153 bpm");

    editor->borderButton(2).simulateTap();  // the edited button again: done
    ASSERT_EQ(posts.size(), 1u);
    const auto& sent = posts.front();
    EXPECT_EQ(sent.size(), 7u);
    EXPECT_EQ(asInt(sent, "heartRateZone23"), 153);
    EXPECT_EQ(asInt(sent, "heartRateZoneBegin"), 127);
    EXPECT_EQ(asInt(sent, "heartRateZoneMax"), 180);
    EXPECT_EQ(editor->currentButtonToPick(), -1);
    EXPECT_FALSE(editor->borderButton(2).isSelected());
    loop().advance(KVZonesEditorViewController::kPanelSeconds);
    EXPECT_FLOAT_EQ(editor->movingView().frame().y(), editor->view()->bounds().height());
}

// The first visit without cadence zones posts the defaults at once; a border below its list
// (the lowest, 0) keeps its value; a border never reaches its neighbour; reset restores.
TEST_F(ZonesEditors, CadenceDefaultsOnTheFirstVisitAndResetRestoresThem) {
    settings->setCadenceZoneEnd(0);
    auto editor = show<CadenceZonesSettingsViewController>();
    EXPECT_EQ(editor->title(), "Cadence Zones");
    EXPECT_EQ(editor->headerLabel().text(), "Set your Cadence Zones");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(editor->borders(), (std::vector<int>{0, 60, 80, 95, 160}));
    for (auto [key, value] : {std::pair{"cadenceZoneBegin", 0}, {"cadenceZone12", 60}, {"cadenceZone23", 80},
                              {"cadenceZone34", 95}, {"cadenceZoneEnd", 160}})
        EXPECT_EQ(asInt(posts.front(), key), value) << key;

    editor->showPicker(0);
    EXPECT_EQ(editor->borders()[0], 0);
    EXPECT_EQ(editor->borderButton(0).titleForState(ui::StateNormal), "0 rpm");
    tapBorder(*editor, 1);
    auto& picker = editor->pickerView();
    touches::turnWheelTo(picker, 0, picker.numberOfRowsInComponent(0) - 1);  // as far as it goes
    loop().advance(1);
    EXPECT_EQ(editor->borders()[1], 79);
    editor->doneClicked();
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(asInt(posts.back(), "cadenceZone12"), 79);

    ASSERT_TRUE(editor->navigationItem().rightBarButtonItem());
    editor->resetToDefaultValues();
    EXPECT_EQ(editor->borders()[1], 60);
    EXPECT_EQ(editor->borderButton(1).titleForState(ui::StateNormal), "60 rpm");
    EXPECT_EQ(posts.size(), 3u);
}

TEST_F(ZonesEditors, BothEditorsOpenByName) {
    registerSensorSettingsScreens();
    EXPECT_TRUE(std::dynamic_pointer_cast<HeartrateZonesSettingsViewController>(
        ui::ControllerRegistry::shared().make("HeartrateZonesSettingsViewController")));
    EXPECT_TRUE(std::dynamic_pointer_cast<CadenceZonesSettingsViewController>(
        ui::ControllerRegistry::shared().make("CadenceZonesSettingsViewController")));
    EXPECT_TRUE(ui::ControllerRegistry::shared().make("HeartrateZonesOverviewViewController"));
}

}  // namespace
