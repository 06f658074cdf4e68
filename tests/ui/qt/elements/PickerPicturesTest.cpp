#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>

#include "app/elements/KVValuePickers.h"
#include "platform/MainLoop.h"
#include "ui/Label.h"
#include "ui/PickerView.h"
#include "ui/Window.h"
#include "ui/qt/QtApplication.h"
#include "ui/qt/QtRenderer.h"

namespace {

struct Form : KVValuePickersDelegate {
    void labelPickersMoveContentToOffset(KVValuePickers&, float) override {}
    float currentContentOffset() override { return 0; }
    void labelPickersValueForLabelChangedTo(KVValuePickers&, ui::View&, const platform::Value&) override {}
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

}  // namespace
