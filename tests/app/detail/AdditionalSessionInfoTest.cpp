// The additional-information editor: the pickers' starting values and what they report, the
// option rows' codes, the note in sight while it is typed, and how the editor saves and ends
// (done, leaving, a failed request).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/detail/AdditionalSessionInfoViewController.h"
#include "framework/core/KVFramework.h"
#include "framework/records/KVSession.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "support/DrawnText.h"
#include "support/WindowTouches.h"
#include "support/framework/FakeFrameworkDelegate.h"
#include "support/framework/FakeFrameworkSettings.h"
#include "support/framework/FrameworkTestEnvironment.h"
#include "ui/Animation.h"
#include "ui/Keyboard.h"
#include "ui/NavigationController.h"
#include "ui/Window.h"

namespace addinfo_test {

struct Finished : AdditionalSessionInfoDelegate {
    int count = 0;
    void additionalSessionInfoDidFinish(AdditionalSessionInfoViewController&) override { ++count; }
};

class AdditionalInfo : public testsupport::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        ui::Animation::resetAll();
        KVFramework::sharedKVFramework()->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(
            std::make_shared<testsupport::FakeFrameworkDelegate>(), settings, nullptr, {});
    }
    void TearDown() override {
        window.reset();
        ui::Keyboard::setCoversScreen(true);
        ui::Keyboard::reset();
        ui::Animation::resetAll();
        FrameworkTest::TearDown();
    }
    std::shared_ptr<AdditionalSessionInfoViewController> open(std::shared_ptr<KVSession> ride, bool doneButton) {
        auto editor = std::make_shared<AdditionalSessionInfoViewController>();
        editor->setSessionData(std::move(ride));
        editor->setShowDoneButton(doneButton);
        editor->setFinishDelegate(finished);
        nav = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
        window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        nav->pushViewController(editor, false);
        window->layoutIfNeeded();
        return editor;
    }
    // A tap on a value's button: its picker opens and its panel slides up.
    void showPicker(ui::Button& button) {
        window->layoutIfNeeded();
        window->tap(button.convertPointTo(button.bounds().center(), nullptr));
        platform::MainLoop::main().advance(1);
    }
    std::vector<int> selectedRows(ui::PickerView& pv) {
        std::vector<int> rows;
        for (int c = 0; c < pv.numberOfComponents(); ++c) rows.push_back(pv.selectedRowInComponent(c));
        return rows;
    }
    std::shared_ptr<testsupport::FakeFrameworkSettings> settings = std::make_shared<testsupport::FakeFrameworkSettings>();
    std::shared_ptr<Finished> finished = std::make_shared<Finished>();
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<ui::Window> window;
};

TEST_F(AdditionalInfo, PickersStartFromTheRideOrADefault) {
    struct Case {
        int avgHr, maxHr, avgCad, maxCad;
        int expected[4];  // avg and max heart rate, avg and max cadence
    };
    for (const Case& c : {Case{-1, -1, -1, -1, {120, 140, 80, 100}}, Case{130, -1, -1, 90, {130, 130, 90, 90}}}) {
        // Each picker opened first on a fresh editor (an open picker writes its value at once).
        for (int i = 0; i < 4; ++i) {
            auto ride = std::make_shared<KVSession>();
            ride->setAvgHeartRate(c.avgHr);
            ride->setMaxHeartRate(c.maxHr);
            ride->setAvgCadence(c.avgCad);
            ride->setMaxCadence(c.maxCad);
            auto editor = open(ride, true);
            const std::shared_ptr<ui::Button> buttons[4] = {editor->avgHeartRateButton(), editor->maxHeartRateButton(),
                                                            editor->avgCadenceButton(), editor->maxCadenceButton()};
            editor->showPicker(buttons[i].get());
            EXPECT_EQ(buttons[i]->titleForState(ui::StateNormal), std::to_string(c.expected[i])) << i;
            EXPECT_EQ(editor->pickerView()->selectedRowInComponent(0), c.expected[i]) << i;
            EXPECT_TRUE(editor->isDirty());
        }
    }
    // One picker after another: the second starts from what the first set.
    auto editor = open(std::make_shared<KVSession>(), true);
    editor->showPicker(editor->avgCadenceButton().get());
    editor->showPicker(editor->maxCadenceButton().get());
    EXPECT_EQ(editor->maxCadence(), 80);
    EXPECT_FALSE(editor->avgCadenceButton()->isSelected());
    EXPECT_EQ(editor->pickerHeadline()->text(), "Max. Cadence");
}

TEST_F(AdditionalInfo, TemperatureInCelsiusAndFahrenheit) {
    auto editor = open(std::make_shared<KVSession>(), true);
    auto& picker = *editor->pickerView();
    showPicker(*editor->temperatureButton());
    EXPECT_EQ(selectedRows(picker), (std::vector<int>{1, 15, 0}));
    EXPECT_FLOAT_EQ(editor->temperature(), 15.0f);
    EXPECT_EQ(editor->temperatureButton()->titleForState(ui::StateNormal), "15.0");
    touches::turnWheelTo(picker, 0, 0);
    touches::turnWheelTo(picker, 1, 0);
    touches::turnWheelTo(picker, 2, 5);
    EXPECT_FLOAT_EQ(editor->temperature(), -0.5f);

    auto cold = std::make_shared<KVSession>();
    cold->setTemperature(-3.4f);
    editor = open(cold, true);
    showPicker(*editor->temperatureButton());
    EXPECT_EQ(selectedRows(*editor->pickerView()), (std::vector<int>{0, 3, 4}));

    settings->setIsCelsius(false);
    editor = open(std::make_shared<KVSession>(), true);
    EXPECT_EQ(editor->temperatureUnitLabel()->text(), "\u00b0F");
    showPicker(*editor->temperatureButton());
    EXPECT_EQ(editor->pickerView()->selectedRowInComponent(0), 59 + 22);
    touches::turnWheelTo(*editor->pickerView(), 0, 70 + 22);
    EXPECT_NEAR(editor->temperature(), 21.11f, 0.01f);
    EXPECT_EQ(editor->temperatureButton()->titleForState(ui::StateNormal), "70");
}

TEST_F(AdditionalInfo, DoneWritesTheRideAndEnds) {
    auto ride = std::make_shared<KVSession>();
    ride->setFeeling(1);
    ride->setWeather(3);
    auto editor = open(ride, true);
    EXPECT_EQ(editor->feelingOptions()->selectedIndex(), 2);
    EXPECT_EQ(editor->weatherOptions()->selectedIndex(), 3);
    EXPECT_EQ(editor->surfaceOptions()->selectedIndex(), -1);
    EXPECT_FALSE(editor->isDirty());
    editor->feelingOptions()->setSelectedIndex(1);
    editor->surfaceOptions()->setSelectedIndex(2);
    editor->noteField()->setText("Windy along the river");
    editor->showPicker(editor->avgHeartRateButton().get());
    editor->hidePicker();
    ASSERT_TRUE(editor->navigationItem().rightBarButtonItem());
    editor->navigationItem().rightBarButtonItem()->trigger();
    EXPECT_EQ(ride->feeling(), 4);
    EXPECT_EQ(ride->surface(), 2);
    EXPECT_EQ(ride->weather(), 3);
    EXPECT_EQ(ride->note(), "Windy along the river");
    EXPECT_EQ(ride->avgHeartRate(), 120);
    EXPECT_EQ(ride->maxHeartRate(), -1);
    EXPECT_EQ(finished->count, 1);

    // The pushed editor has no done button and saves as it leaves; the modal one does not.
    auto pushed = open(std::make_shared<KVSession>(), false);
    pushed->weatherOptions()->setSelectedIndex(0);
    nav->popViewController(false);
    EXPECT_EQ(pushed->sessionData()->weather(), 0);
    auto modal = open(std::make_shared<KVSession>(), true);
    modal->weatherOptions()->setSelectedIndex(0);
    nav->popViewController(false);
    EXPECT_EQ(modal->sessionData()->weather(), -1);
}

// A tap on Notes and a note longer than the field typed: the note lies in sight of what the
// keyboard leaves of the page, 20 points below it included, and shows its end with the insertion
// bar after it. Where no keyboard covers the screen (the desktop window) the page keeps its whole
// height; within the tab bar the keyboard takes the tab bar's room first. Done on the keyboard
// gives the room back, and the note shows its start again.
TEST_F(AdditionalInfo, TheNoteBeingTypedIsInSight) {
    const struct Case {
        bool keyboardCovers, withinTabBar;
        float shorter;  // points the page gives up while the note is typed
    } cases[] = {{true, false, ui::Keyboard::kHeight},
                 {true, true, ui::Keyboard::kHeight - AdditionalSessionInfoViewController::kTabBarHeight},
                 {false, false, 0},
                 {false, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.keyboardCovers ? "a keyboard covers the screen" : "the desktop window") +
                     (c.withinTabBar ? ", within the tab bar" : ""));
        ui::Keyboard::reset();
        ui::Keyboard::setCoversScreen(c.keyboardCovers);
        auto ride = std::make_shared<KVSession>();
        auto editor = std::make_shared<AdditionalSessionInfoViewController>();
        editor->setSessionData(ride);
        editor->setPresentWithinTabbar(c.withinTabBar);
        nav = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
        window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        nav->pushViewController(editor, false);
        window->layoutIfNeeded();
        ui::ScrollView& page = *editor->scrollView();
        ui::TextField& note = *editor->noteField();
        const float pageHeight = page.frame().height();

        touches::tapWhereSeen(*window, page, note);
        ASSERT_TRUE(note.isEditing());
        const std::string typed = "Wind along the river, rain from the lake, home by the old bridge";
        touches::typeKeys(*window, typed);
        platform::MainLoop::main().advance(1);
        window->layoutIfNeeded();
        EXPECT_EQ(note.text(), typed);
        EXPECT_FLOAT_EQ(page.frame().height(), pageHeight - c.shorter);
        // The field, 20 points taller, within what the page shows.
        ui::Rect wanted = note.convertRectTo(note.bounds(), &page);
        wanted.size.height += 20;
        EXPECT_TRUE(page.bounds().contains(wanted)) << "the page shows " << page.bounds().y() << " to "
                                                     << page.bounds().maxY() << ", the field wants " << wanted.y()
                                                     << " to " << wanted.maxY();

        // The end of the note up to the bar, inside the field's text and in sight.
        auto d = drawn::textOf(note, note.textColor());
        ASSERT_TRUE(d->bar);
        ASSERT_EQ(d->lines.size(), 1u);
        const std::string& shown = d->lines[0]->text;
        EXPECT_LT(shown.size(), typed.size());
        EXPECT_EQ(typed.substr(typed.size() - shown.size()), shown);
        EXPECT_NEAR(d->lines[0]->rect.maxX(), d->bar->x(), 1);
        EXPECT_LE(d->lines[0]->rect.x(), note.textRect().x());
        EXPECT_TRUE(note.textRect().contains(*d->bar));
        EXPECT_TRUE(page.bounds().contains(note.convertRectTo(*d->bar, &page)));

        window->sendKey(ui::Key::Return);
        platform::MainLoop::main().advance(1);
        EXPECT_FALSE(note.isEditing());
        EXPECT_FLOAT_EQ(page.frame().height(), pageHeight);
        d = drawn::textOf(note, note.textColor());
        EXPECT_FALSE(d->bar);
        ASSERT_EQ(d->lines.size(), 1u);
        EXPECT_EQ(typed.substr(0, d->lines[0]->text.size()), d->lines[0]->text);
        EXPECT_FLOAT_EQ(d->lines[0]->rect.x(), note.textRect().x());
    }
}

TEST_F(AdditionalInfo, AFailedRequestEndsTheEditor) {
    auto editor = open(std::make_shared<KVSession>(), true);
    platform::NotificationCenter::defaultCenter().postWithUserObject("kNotifyRESTRequestFailedWithObject", nullptr,
                                                                     platform::Value("No Connection"));
    EXPECT_EQ(finished->count, 1);
}

}  // namespace addinfo_test
