/*
 * Checks a panel of value wheels that slides up over an entry form: its frames, the values it
 * reports and how far it asks the form to move. The fixture puts four value views into a 320 by
 * 480 window, and a small form records what the pickers tell it. A test that opens the panel lets
 * the main loop run on until the slide is over, then may turn wheels, set text or press the bar's
 * buttons. What the form recorded is read last. Window, form and pickers are made anew for each
 * test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "app/elements/KVValuePickers.h"
#include "platform/MainLoop.h"
#include "support/WindowTouches.h"
#include "ui/Label.h"
#include "ui/Window.h"

namespace {

// The manual ride entry's form: it moves its content as told and keeps every value.
struct Form : KVValuePickersDelegate {
    // Holds the rows with the value views; SetUp must fill it before the pickers ask for a move,
    // since the move writes its frame.
    std::shared_ptr<ui::View> content;
    float offset = 0;
    std::vector<float> offsets;
    // The view pointers are for comparing only; the fixture owns the views they point at.
    std::vector<std::pair<ui::View*, platform::Value>> values;
    // Moves the content up by o and keeps the figure, so that currentContentOffset agrees with
    // where the rows really lie. The pickers need both to match when they work out the next
    // offset.
    void labelPickersMoveContentToOffset(KVValuePickers&, float o) override {
        offset = o;
        offsets.push_back(o);
        content->setFrame({0, -o, 320, 480});
    }
    float currentContentOffset() override { return offset; }
    void labelPickersValueForLabelChangedTo(KVValuePickers&, ui::View& view, const platform::Value& v) override {
        values.emplace_back(&view, v);
    }
};

class ValuePickers : public ::testing::Test {
protected:
    // The loop is reset before this thread becomes its main thread, and the content is in the
    // window before any label is made, because row() adds to it.
    void SetUp() override {
        platform::MainLoop::main().reset();
        platform::MainLoop::main().adoptCurrentThreadAsMain();
        window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
        window->makeKeyAndVisible();
        form->content = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 480));
        window->addSubview(form->content);
        distance = label(60);
        duration = label(110);
        start = label(160);
        // The field lies 7 points down its row, as the calories field of manual entry.
        calories = std::make_shared<ui::TextField>(ui::Rect(20, 7, 280, 30));
        // Set so that a test can see it emptied while the field is being edited.
        calories->setPlaceholder("kcal");
        row(393, 44)->addSubview(calories);
        pickers->setDelegate(form);
        pickers->setPickerContainerView(window);
        // The two lists run in parallel: distance has type 1, duration 2, start 0 and calories 3.
        // Previous and Next follow this order, not the type numbers, so Next leads from distance
        // to duration and Previous from calories to start.
        pickers->setValueViews({distance, duration, start, calories});
        pickers->setValueTypes({1, 2, 0, 3});
    }
    void TearDown() override { platform::MainLoop::main().reset(); }

    // A row of the form at y, holding its value view.
    std::shared_ptr<ui::View> row(float y, float height) {
        auto r = std::make_shared<ui::View>(ui::Rect(0, y, 320, height));
        form->content->addSubview(r);
        return r;
    }
    // A value label at the top of its row.
    std::shared_ptr<ui::Label> label(float y) {
        // The label sits at 0 in its row, so y is also its place in the content.
        auto l = std::make_shared<ui::Label>(ui::Rect(20, 0, 280, 30));
        row(y, 30)->addSubview(l);
        return l;
    }
    // Runs the loop past the end of the slide; frames and first responder are read after it.
    static void settle() { platform::MainLoop::main().advance(0.6); }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<Form> form = std::make_shared<Form>();
    std::shared_ptr<KVValuePickers> pickers = std::make_shared<KVValuePickers>();
    std::shared_ptr<ui::Label> distance, duration, start;
    std::shared_ptr<ui::TextField> calories;
};

TEST_F(ValuePickers, PanelSlidesUpWithTheChosenWheel) {
    // The offset is reported at once, before the slide has run, and even when it is 0.
    pickers->showPickerOfTypeForValueView(1, distance);
    EXPECT_EQ(pickers->container()->superview(), window.get());
    // Hidden, the panel starts at the window's foot, 480; visible, it starts at 480 - 260 = 220.
    EXPECT_EQ(pickers->containerFrameHidden(), ui::Rect(0, 480, 320, 260));
    EXPECT_EQ(pickers->containerFrameVisible(), ui::Rect(0, 220, 320, 260));
    EXPECT_EQ(form->offsets, std::vector<float>{0});  // near the top: nothing moves
    settle();
    EXPECT_EQ(pickers->currentPicker(), pickers->distancePicker());
    EXPECT_EQ(pickers->container()->frame(), pickers->containerFrameVisible());
    // The bar takes the upper 44 points and the wheel the other 216, together the panel's 260.
    EXPECT_EQ(pickers->distancePicker()->frame(), ui::Rect(0, 44, 320, 216));
    EXPECT_EQ(pickers->toolbar()->items().size(), 4u);
    EXPECT_EQ(pickers->toolbar()->items()[0]->title(), "Previous");
    // The same number that the tests hand to navButtonPressed for Next.
    EXPECT_EQ(pickers->toolbar()->items()[1]->tag(), 1);
}

TEST_F(ValuePickers, WheelContentsAndValues) {
    pickers->showPickerOfTypeForValueView(1, distance);
    settle();
    auto& d = *pickers->distancePicker();
    EXPECT_EQ(d.numberOfRowsInComponent(0), 350);
    EXPECT_EQ(d.numberOfRowsInComponent(1), 10);
    EXPECT_EQ(d.titleForRow(349, 0), "349");
    EXPECT_EQ(d.titleForRow(3, 1), ".3");
    EXPECT_EQ(d.rowSizeForComponent(0), (ui::Size{80, 40}));
    EXPECT_EQ(d.rowSizeForComponent(1), (ui::Size{60, 40}));
    // Each turn reports the value of both wheels together, so two turns give two reports, and the
    // second is 12 + 3 tenths = 12.3.
    touches::turnWheelTo(d, 0, 12);
    touches::turnWheelTo(d, 1, 3);
    ASSERT_EQ(form->values.size(), 2u);
    EXPECT_EQ(form->values[0].first, distance.get());
    EXPECT_FLOAT_EQ(static_cast<float>(form->values[1].second.toDouble()), 12.3f);

    pickers->navButtonPressed(1);  // Next: the duration
    settle();
    auto& t = *pickers->durationPicker();
    EXPECT_EQ(pickers->currentPicker(), pickers->durationPicker());
    EXPECT_EQ(t.numberOfRowsInComponent(0), 24);
    EXPECT_EQ(t.numberOfRowsInComponent(2), 60);
    EXPECT_EQ(t.fixedLabel(0), "h");
    EXPECT_EQ(t.fixedLabel(2), "s");
    // 1 hour, 2 minutes and 3 seconds are reported as seconds: 3600 + 120 + 3 = 3723.
    touches::turnWheelTo(t, 0, 1);
    touches::turnWheelTo(t, 1, 2);
    touches::turnWheelTo(t, 2, 3);
    EXPECT_EQ(form->values.back().first, duration.get());
    EXPECT_FLOAT_EQ(static_cast<float>(form->values.back().second.toDouble()), 3723);

    // Back to the distance: the wheel keeps its last rows; 0 and 0 report 0.
    pickers->navButtonPressed(0);
    settle();
    EXPECT_EQ(d.selectedRowInComponent(0), 12);
    // After this turn the tenths wheel still stands at .3; only the second turn brings the value
    // to 0, so only the last report is checked.
    touches::turnWheelTo(d, 0, 0);
    touches::turnWheelTo(d, 1, 0);
    EXPECT_EQ(form->values.back().second.toDouble(), 0);
}

TEST_F(ValuePickers, DateWheelStartsAtTheDefaultDateEachTime) {
    // A full hour, so one row on the hour wheel adds exactly 3600 seconds: 1'599'998'400 + 3600 =
    // 1'600'002'000.
    pickers->setDefaultDate(platform::Date{1'599'998'400});
    pickers->showPickerOfTypeForValueView(0, start);
    settle();
    EXPECT_EQ(pickers->dateTimePicker()->date(), 1'599'998'400);
    // The hour wheel a row on: an hour later.
    const auto& kinds = pickers->dateTimePicker()->wheelKinds();
    // The column is looked up by kind, so the test does not depend on where the hour wheel stands
    // among the others.
    const int hour = int(std::find(kinds.begin(), kinds.end(), ui::DatePicker::Wheel::Hour) - kinds.begin());
    const auto& wheels = pickers->dateTimePicker()->wheels();
    touches::turnWheelTo(wheels, hour, wheels.selectedRowInComponent(hour) + 1);
    ASSERT_FALSE(form->values.empty());
    ASSERT_NE(form->values.back().second.asDate(), nullptr);
    EXPECT_EQ(form->values.back().second.asDate()->secondsSince1970, 1'600'002'000);
    pickers->doneButtonPressed();
    // The panel is opened again straight after Done, with no wait between. The wheel was left an
    // hour on, yet it must show the default date again.
    pickers->showPickerOfTypeForValueView(0, start);
    settle();
    EXPECT_EQ(pickers->dateTimePicker()->date(), 1'599'998'400);
}

TEST_F(ValuePickers, CoveredViewsMoveUpAboveThePanel) {
    // A label at the top of its row at 400 > 480 - 260 - 10 - 30 = 180: up by 220, so its foot
    // lies at 210, 10 above the panel.
    auto low = label(400);
    EXPECT_FLOAT_EQ(pickers->contentOffsetForValueView(*low), 220);
    // The field's origin (7 down its row at 393) is taken from the field's own corner, so it
    // counts twice: up by 227, its foot 17 above the panel.
    EXPECT_FLOAT_EQ(pickers->contentOffsetForValueView(*calories), 227);
    // 160 lies above the limit of 180, so this label stays in sight without a move.
    EXPECT_FLOAT_EQ(pickers->contentOffsetForValueView(*start), 0);
    // Moving the content must not change the answers, or a second opening would shift the form
    // again. The low label now lies at 400 - 227 = 173 in the window; adding the current offset
    // gives 400 back, and so 220 as before.
    form->labelPickersMoveContentToOffset(*pickers, 227);  // already moved
    EXPECT_FLOAT_EQ(pickers->contentOffsetForValueView(*calories), 227);
    EXPECT_FLOAT_EQ(pickers->contentOffsetForValueView(*low), 220);
    EXPECT_FLOAT_EQ(pickers->contentOffsetForValueView(*distance), 0);
    ui::Label stray(ui::Rect(0, 450, 100, 30));  // not in the host
    // By its y alone it would need 450 - 180 = 270, but a view outside the host gets 0.
    EXPECT_FLOAT_EQ(pickers->contentOffsetForValueView(stray), 0);
}

TEST_F(ValuePickers, NextOnTheLastAndPreviousOnTheFirstActAsDone) {
    pickers->showPickerOfTypeForValueView(3, calories);
    settle();
    EXPECT_TRUE(calories->isFirstResponder());
    EXPECT_EQ(calories->placeholder(), "");
    calories->setText("640");
    // Calories is last in the list, so Next has nowhere to go: the content returns to 0 and the
    // panel slides out.
    pickers->navButtonPressed(1);
    settle();
    EXPECT_EQ(form->offsets.back(), 0);
    EXPECT_EQ(pickers->container()->frame(), pickers->containerFrameHidden());
    EXPECT_FALSE(calories->isFirstResponder());
    ASSERT_EQ(form->values.size(), 1u);  // as Done does, it hands over the text
    EXPECT_EQ(form->values[0].second.toString(), "640");

    pickers->showPickerOfTypeForValueView(1, distance);
    settle();
    // Distance is first in the list, so Previous closes the panel in the same way.
    pickers->navButtonPressed(0);
    settle();
    EXPECT_EQ(form->offsets.back(), 0);
    EXPECT_EQ(pickers->container()->frame(), pickers->containerFrameHidden());
}

TEST_F(ValuePickers, MovingAwayFromTheFieldDoesNotReportIt) {
    pickers->showPickerOfTypeForValueView(3, calories);
    settle();
    calories->setText("640");
    // Previous gives up the field for the date wheel. The typed text is not handed over here;
    // Done, Return and Next on the last view do that.
    pickers->navButtonPressed(0);  // Previous: the start date
    settle();
    EXPECT_FALSE(calories->isFirstResponder());
    EXPECT_EQ(pickers->currentPicker(), pickers->dateTimePicker());
    EXPECT_EQ(pickers->currentValueView(), start);
    EXPECT_TRUE(form->values.empty());
}

TEST_F(ValuePickers, DoneAndReturnReportTheText) {
    pickers->showPickerOfTypeForValueView(3, calories);
    settle();
    calories->setText("640");
    pickers->doneButtonPressed();
    // Checked without waiting: the text is handed over within the call, not at the end of the
    // slide.
    ASSERT_EQ(form->values.size(), 1u);
    EXPECT_EQ(form->values[0].second.toString(), "640");

    pickers->showPickerOfTypeForValueView(3, calories);
    settle();
    calories->setText("700");
    // Called directly, as the field would on Return. It adds a second report to the first and
    // sends the content back to 0.
    EXPECT_TRUE(pickers->textFieldShouldReturn(*calories));
    ASSERT_EQ(form->values.size(), 2u);
    EXPECT_EQ(form->values[1].second.toString(), "700");
    EXPECT_EQ(form->offsets.back(), 0);
}

}  // namespace
