/*
 * Shows the value pickers' panel in a window, turns the wheels with simulated touches, and checks
 * both the chosen values and the painted panel. The fixture links a label, a recording delegate
 * and the pickers, then runs the main loop until the panel has slid in. Touch points are worked
 * out from the wheels' own geometry and converted to window coordinates, so the tests do not
 * depend on where the panel lies. The pixel checks do use fixed places in the 320 by 480 window.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <optional>
#include <string>

#include "app/elements/KVValuePickers.h"
#include "support/PixelChecks.h"
#include "platform/MainLoop.h"
#include "ui/DatePicker.h"
#include "ui/Label.h"
#include "ui/PickerView.h"
#include "ui/Window.h"
#include "ui/qt/QtApplication.h"
#include "ui/qt/QtRenderer.h"

namespace {

// Records each value the pickers report, in order, so a test can read the latest from the back.
// Scrolling requests are ignored and the offset stays 0, so the form does not move.
struct Form : KVValuePickersDelegate {
    void labelPickersMoveContentToOffset(KVValuePickers&, float) override {}
    float currentContentOffset() override { return 0; }
    void labelPickersValueForLabelChangedTo(KVValuePickers&, ui::View&, const platform::Value& v) override {
        values.push_back(v);
    }
    std::vector<platform::Value> values;
};

// A form of one value in a white window, its pickers' panel shown and slid in.
struct PickerPictures : ::testing::Test {
    void SetUp() override {
        ui::qt::ensureApplication();
        platform::MainLoop::main().reset();
        platform::MainLoop::main().adoptCurrentThreadAsMain();
        window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
        window->setBackgroundColor(ui::Color::white());
        window->makeKeyAndVisible();
    }
    void TearDown() override { platform::MainLoop::main().reset(); }
    // Views and types are parallel lists, here with one entry each. The default date is set before
    // the picker is shown, and only if one is given.
    void showPickerFor(const std::string& title, int type, std::optional<platform::Date> defaultDate = std::nullopt) {
        value = std::make_shared<ui::Label>(ui::Rect(20, 60, 280, 30));
        value->setText(title);
        window->addSubview(value);
        pickers->setDelegate(form);
        pickers->setPickerContainerView(window);
        pickers->setValueViews({value});
        pickers->setValueTypes({type});
        if (defaultDate) pickers->setDefaultDate(*defaultDate);
        pickers->showPickerOfTypeForValueView(type, value);
        // Lets the panel finish sliding in; touch points worked out earlier could miss the wheels.
        platform::MainLoop::main().advance(0.6);
    }
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::Label> value;
    std::shared_ptr<Form> form = std::make_shared<Form>();
    std::shared_ptr<KVValuePickers> pickers = std::make_shared<KVValuePickers>();
};

TEST_F(PickerPictures, DurationWheelsInTheirPanel) {
    showPickerFor("Duration", 2);
    // 1 h 25 min, turned by the finger: a tap on the hour below, a drag of the minutes.
    const ui::PickerView& wheels = *pickers->durationPicker();
    // Gives the window point a number of rows below the middle of wheel c; negative numbers lie
    // above. 1 is the next row down, -25 is 25 row heights up.
    auto onWheel = [&](int c, float rowsBelow) {
        const ui::Point mid = wheels.rectForComponent(c).center();
        return wheels.convertPointTo({mid.x, mid.y + rowsBelow * wheels.rowSizeForComponent(c).height}, nullptr);
    };
    ASSERT_EQ(wheels.selectedRowInComponent(0), 0);
    ASSERT_EQ(wheels.selectedRowInComponent(1), 0);
    window->tap(onWheel(0, 1));
    // Dragging the finger up by 25 row heights brings row 25 to the middle, since the wheel starts
    // at row 0. The end point may lie far outside the wheel.
    window->sendTouch(ui::TouchPhase::Began, onWheel(1, 0));
    window->sendTouch(ui::TouchPhase::Moved, onWheel(1, -25));
    window->sendTouch(ui::TouchPhase::Ended, onWheel(1, -25));
    // The rows are already chosen when the touch ends; the second that follows lets the wheels
    // come to rest for the picture.
    ASSERT_EQ(wheels.selectedRowInComponent(0), 1);
    ASSERT_EQ(wheels.selectedRowInComponent(1), 25);
    platform::MainLoop::main().advance(1);

    const std::string png = pixels::picturePath("pickers");
    ASSERT_TRUE(ui::qt::renderToPng(*window, png, 2));
    QImage image(QString::fromStdString(png));
    // The black translucent toolbar at the panel's top, the wheels below it.
    EXPECT_LT(image.pixelColor(150 * 2, 250 * 2).lightness(), 160);
    // pixelColor takes pixels, so each place in points is doubled to match scale 2.
    EXPECT_LT(image.pixelColor(10 * 2, 300 * 2).lightness(), 80);
    // The selection band over 1 h 25 m 0 s tints the page beside the wheels.
    EXPECT_GT(image.pixelColor(10 * 2, 372 * 2).blue(), image.pixelColor(10 * 2, 300 * 2).blue() + 20);
    EXPECT_EQ(image.pixelColor(160 * 2, 150 * 2), QColor(Qt::white));  // the form above is untouched
}

TEST_F(PickerPictures, TheRideStartWheelsTurnByTheFinger) {
    // The start is a whole hour, 444,444 times 3600 seconds, so one row on the hour wheel must
    // give exactly 1,600,002,000.
    showPickerFor("Start", 0, platform::Date{1'599'998'400});
    const ui::DatePicker& date = *pickers->dateTimePicker();
    ASSERT_EQ(date.datePickerMode(), ui::DatePicker::Mode::DateAndTime);
    // An hour later: a tap on the hour below the middle.
    const ui::PickerView& wheels = date.wheels();
    // Component 1 is the hour wheel; one row height below its middle lies the next hour.
    const ui::Point hour = wheels.rectForComponent(1).center();
    window->tap(wheels.convertPointTo({hour.x, hour.y + wheels.rowSizeForComponent(1).height}, nullptr));
    platform::MainLoop::main().advance(1);
    // Checked before back() is used, which is undefined on an empty vector; the next check makes
    // sure the value really holds a date before it is read.
    ASSERT_FALSE(form->values.empty());
    ASSERT_NE(form->values.back().asDate(), nullptr);
    EXPECT_EQ(form->values.back().asDate()->secondsSince1970, 1'599'998'400 + 3600);

    const std::string png = pixels::picturePath("pickers-date");
    ASSERT_TRUE(ui::qt::renderToPng(*window, png, 2));
    QImage image(QString::fromStdString(png));
    EXPECT_LT(image.pixelColor(3 * 2, 300 * 2).lightness(), 80);  // the dark frame beside the wheels
}

}  // namespace
