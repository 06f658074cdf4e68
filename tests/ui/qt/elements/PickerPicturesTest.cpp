#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>

#include "app/elements/KVValuePickers.h"
#include "platform/MainLoop.h"
#include "ui/DatePicker.h"
#include "ui/Label.h"
#include "ui/PickerView.h"
#include "ui/Window.h"
#include "ui/qt/QtApplication.h"
#include "ui/qt/QtRenderer.h"

namespace {

struct Form : KVValuePickersDelegate {
    void labelPickersMoveContentToOffset(KVValuePickers&, float) override {}
    float currentContentOffset() override { return 0; }
    void labelPickersValueForLabelChangedTo(KVValuePickers&, ui::View&, const platform::Value& v) override {
        values.push_back(v);
    }
    std::vector<platform::Value> values;
};

TEST(PickerPictures, DurationWheelsInTheirPanel) {
    ui::qt::ensureApplication();
    platform::MainLoop::main().reset();
    platform::MainLoop::main().adoptCurrentThreadAsMain();
    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
    window->setBackgroundColor(ui::Color::white());
    window->makeKeyAndVisible();
    auto duration = std::make_shared<ui::Label>(ui::Rect(20, 60, 280, 30));
    duration->setText("Duration");
    window->addSubview(duration);
    auto form = std::make_shared<Form>();
    auto pickers = std::make_shared<KVValuePickers>();
    pickers->setDelegate(form);
    pickers->setPickerContainerView(window);
    pickers->setValueViews({duration});
    pickers->setValueTypes({2});
    pickers->showPickerOfTypeForValueView(2, duration);
    platform::MainLoop::main().advance(0.6);
    // 1 h 25 min, turned by the finger: a tap on the hour below, a drag of the minutes.
    const ui::PickerView& wheels = *pickers->durationPicker();
    auto onWheel = [&](int c, float rowsBelow) {
        const ui::Point mid = wheels.rectForComponent(c).center();
        return wheels.convertPointTo({mid.x, mid.y + rowsBelow * wheels.rowSizeForComponent(c).height}, nullptr);
    };
    ASSERT_EQ(wheels.selectedRowInComponent(0), 0);
    ASSERT_EQ(wheels.selectedRowInComponent(1), 0);
    window->tap(onWheel(0, 1));
    window->sendTouch(ui::TouchPhase::Began, onWheel(1, 0));
    window->sendTouch(ui::TouchPhase::Moved, onWheel(1, -25));
    window->sendTouch(ui::TouchPhase::Ended, onWheel(1, -25));
    ASSERT_EQ(wheels.selectedRowInComponent(0), 1);
    ASSERT_EQ(wheels.selectedRowInComponent(1), 25);
    platform::MainLoop::main().advance(1);

    const std::string png = (std::filesystem::temp_directory_path() / "fennowlark-elements-pickers.png").string();
    ASSERT_TRUE(ui::qt::renderToPng(*window, png, 2));
    QImage image(QString::fromStdString(png));
    // The black translucent toolbar at the panel's top, the wheels below it.
    EXPECT_LT(image.pixelColor(150 * 2, 250 * 2).lightness(), 160);
    EXPECT_LT(image.pixelColor(10 * 2, 300 * 2).lightness(), 80);
    // The selection band over 1 h 25 m 0 s tints the page beside the wheels.
    EXPECT_GT(image.pixelColor(10 * 2, 372 * 2).blue(), image.pixelColor(10 * 2, 300 * 2).blue() + 20);
    EXPECT_EQ(image.pixelColor(160 * 2, 150 * 2), QColor(Qt::white));  // the form above is untouched
    platform::MainLoop::main().reset();
}

TEST(PickerPictures, TheRideStartWheelsTurnByTheFinger) {
    ui::qt::ensureApplication();
    platform::MainLoop::main().reset();
    platform::MainLoop::main().adoptCurrentThreadAsMain();
    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
    window->setBackgroundColor(ui::Color::white());
    window->makeKeyAndVisible();
    auto start = std::make_shared<ui::Label>(ui::Rect(20, 60, 280, 30));
    start->setText("Start");
    window->addSubview(start);
    auto form = std::make_shared<Form>();
    auto pickers = std::make_shared<KVValuePickers>();
    pickers->setDelegate(form);
    pickers->setPickerContainerView(window);
    pickers->setValueViews({start});
    pickers->setValueTypes({0});
    pickers->setDefaultDate(platform::Date{1'599'998'400});
    pickers->showPickerOfTypeForValueView(0, start);
    platform::MainLoop::main().advance(0.6);
    const ui::DatePicker& date = *pickers->dateTimePicker();
    ASSERT_EQ(date.datePickerMode(), ui::DatePicker::Mode::DateAndTime);
    // An hour later: a tap on the hour below the middle.
    const ui::PickerView& wheels = date.wheels();
    const ui::Point hour = wheels.rectForComponent(1).center();
    window->tap(wheels.convertPointTo({hour.x, hour.y + wheels.rowSizeForComponent(1).height}, nullptr));
    platform::MainLoop::main().advance(1);
    ASSERT_FALSE(form->values.empty());
    ASSERT_NE(form->values.back().asDate(), nullptr);
    EXPECT_EQ(form->values.back().asDate()->secondsSince1970, 1'599'998'400 + 3600);

    const std::string png = (std::filesystem::temp_directory_path() / "fennowlark-elements-pickers-date.png").string();
    ASSERT_TRUE(ui::qt::renderToPng(*window, png, 2));
    QImage image(QString::fromStdString(png));
    EXPECT_LT(image.pixelColor(3 * 2, 300 * 2).lightness(), 80);  // the dark frame beside the wheels
    platform::MainLoop::main().reset();
}

}  // namespace
