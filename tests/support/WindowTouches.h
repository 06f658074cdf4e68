#pragma once
// What a rider's finger does on a shown screen, sent through the window the control is shown
// in: taps on rows and links, a swipe across a row and its delete button, a wheel dragged to a
// row. A control that is not in a window, or that the touch does not reach, fails the test.
#include <gtest/gtest.h>

#include <string>

#include "platform/MainLoop.h"
#include "ui/AlertView.h"
#include "ui/Animation.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/PickerView.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"
#include "ui/WebView.h"
#include "ui/Window.h"

namespace touches {

inline ui::Window* shownIn(const ui::View& v) {
    ui::Window* w = v.window();
    EXPECT_NE(w, nullptr) << v.className() << " is not in a window";
    if (w) w->layoutIfNeeded();
    return w;
}

// Turns the table with the mouse wheel until the row lies in sight (as far as the table goes).
inline void bringRowIntoSight(ui::Window& w, ui::TableView& table, const ui::IndexPath& ip) {
    const ui::Point over = table.convertPointTo(table.bounds().center(), nullptr);
    for (int turns = 0; turns < 500; ++turns) {
        const ui::Rect row = table.rectForRowAtIndexPath(ip);
        const ui::Rect seen = table.bounds();
        float notches = 0;
        if (row.y() < seen.y()) notches = 1;                     // the earlier rows
        else if (row.maxY() > seen.maxY()) notches = -1;         // further down the list
        if (notches == 0 || !w.sendWheel(over, notches)) break;
        w.layoutIfNeeded();
    }
}

// The middle of a row in window points, the row brought into sight first.
inline ui::Point rowPoint(ui::Window& w, ui::TableView& table, const ui::IndexPath& ip) {
    bringRowIntoSight(w, table, ip);
    const ui::Rect row = table.rectForRowAtIndexPath(ip);
    return table.convertPointTo(row.center(), nullptr);
}

// Whether an animation moves the view or what it lies in now: a finger's touch would be dropped.
inline bool moving(const ui::View& v) {
    for (const ui::View* p = &v; p; p = p->superview())
        if (ui::Animation::holdsTouches(p)) return true;
    return false;
}

// Waits, as a rider's finger does, until the view stands still and the window takes touches (at
// most a few seconds: a view that pulses for good is tapped as it pulses). On the virtual clock,
// time moves on for it.
inline void waitUntilStill(const ui::View& v) {
    auto& loop = platform::MainLoop::main();
    auto& app = ui::Application::shared();
    auto still = [&] { return !app.isIgnoringInteractionEvents() && !moving(v); };
    if (loop.isVirtual())
        for (int n = 0; n < 40 && !still(); ++n) loop.advance(0.05);
    else
        loop.runUntil(still, 5);
}

// The same wait, for a test that says what it waited for when the view never stood still.
inline ::testing::AssertionResult waitedUntilStill(const ui::View& v) {
    waitUntilStill(v);
    if (ui::Application::shared().isIgnoringInteractionEvents())
        return ::testing::AssertionFailure() << "the window still takes no touch (a screen, sheet or alert moves)";
    if (moving(v)) return ::testing::AssertionFailure() << v.className() << " still moves: a touch on it would be dropped";
    return ::testing::AssertionSuccess();
}

// A tap through window `w` on the middle of a view, once it stands still.
inline void tapView(ui::Window& w, const ui::View& v) {
    waitUntilStill(v);
    const ui::Rect r = v.convertRectTo(v.bounds(), nullptr);
    const ui::Point p{r.x() + r.width() / 2, r.y() + r.height() / 2};
    w.sendTouch(ui::TouchPhase::Began, p);
    w.sendTouch(ui::TouchPhase::Ended, p);
}

// A tap on a table row.
inline void tapRow(ui::TableView& table, const ui::IndexPath& ip) {
    ui::Window* w = shownIn(table);
    if (!w) return;
    w->tap(rowPoint(*w, table, ip));
}

// A finger drawn leftward across a row: offers its deletion.
inline void swipeRow(ui::TableView& table, const ui::IndexPath& ip) {
    ui::Window* w = shownIn(table);
    if (!w) return;
    const ui::Point at = rowPoint(*w, table, ip);
    const float across = table.bounds().width() / 3;
    w->sendTouch(ui::TouchPhase::Began, {at.x + across / 2, at.y});
    w->sendTouch(ui::TouchPhase::Moved, {at.x, at.y});
    w->sendTouch(ui::TouchPhase::Ended, {at.x - across / 2, at.y});
}

// A tap on the delete button a swipe showed on a row.
inline void tapDeleteButton(ui::TableView& table, const ui::IndexPath& ip) {
    ui::Window* w = shownIn(table);
    if (!w) return;
    ui::TableViewCell* cell = table.cellForRowAtIndexPath(ip);
    ASSERT_NE(cell, nullptr) << "no cell shown for the row";
    ASSERT_TRUE(cell->showingDeleteConfirmation()) << "the row offers no deletion";
    cell->layoutIfNeeded();
    ui::Button* del = cell->deleteConfirmationButton();
    ASSERT_NE(del, nullptr);
    w->tap(del->convertPointTo(del->bounds().center(), nullptr));
}

// A wheel of a picker dragged through window `w` by as many rows as it takes to reach `row`
// (a wheel already there is left alone).
inline void turnWheelTo(ui::Window& w, const ui::PickerView& p, int component, int row) {
    const int rows = row - p.selectedRowInComponent(component);
    if (rows == 0) return;
    const float h = p.rowSizeForComponent(component).height;
    const ui::Point at = p.convertPointTo(p.rectForComponent(component).center(), nullptr);
    w.sendTouch(ui::TouchPhase::Began, at);
    w.sendTouch(ui::TouchPhase::Moved, {at.x, at.y - float(rows) * h / 2});
    w.sendTouch(ui::TouchPhase::Moved, {at.x, at.y - float(rows) * h});
    w.sendTouch(ui::TouchPhase::Ended, {at.x, at.y - float(rows) * h});
}

// The same through the window the picker is shown in.
inline void turnWheelTo(const ui::PickerView& p, int component, int row) {
    if (ui::Window* w = shownIn(p)) turnWheelTo(*w, p, component, row);
}

// A finger drawn up across the middle of a view by `distance` points: what it shows moves up,
// its later part comes into sight.
inline void dragUp(ui::Window& w, const ui::View& v, float distance) {
    const ui::Point from = v.convertPointTo({v.bounds().width() / 2, v.bounds().height() * 0.8f}, nullptr);
    w.sendTouch(ui::TouchPhase::Began, from);
    w.sendTouch(ui::TouchPhase::Moved, {from.x, from.y - distance / 2});
    w.sendTouch(ui::TouchPhase::Moved, {from.x, from.y - distance});
    w.sendTouch(ui::TouchPhase::Ended, {from.x, from.y - distance});
}

// A tap on a view inside a scrolling page, where it shows: the page is dragged up first until
// half of the view is in sight (the view lies further down the page).
inline void tapWhereSeen(ui::Window& w, const ui::View& page, const ui::View& v) {
    auto seen = [&] {
        w.layoutIfNeeded();
        return v.convertRectTo(v.bounds(), nullptr).intersection(page.convertRectTo(page.bounds(), nullptr));
    };
    for (int drags = 0; drags < 10 && seen().height() < v.bounds().height() / 2; ++drags) dragUp(w, page, 40);
    const ui::Rect r = seen();
    ASSERT_GT(r.height(), 0) << v.className() << " never comes into sight";
    w.tap(r.center());
}

// Keys typed on the window, one a character (a line break is Return), to whatever is edited.
inline void typeKeys(ui::Window& w, const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        std::size_t next = i + 1;
        while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
        if (text[i] == '\n') w.sendKey(ui::Key::Return);
        else w.sendKey(ui::Key::Character, text.substr(i, next - i));
        i = next;
    }
}

// A tap on the text of a link of the page shown.
inline void tapLink(ui::WebView& page, const std::string& url) {
    ui::Window* w = shownIn(page);
    if (!w) return;
    const ui::Rect r = page.rectForLink(url);
    ASSERT_GT(r.width(), 0) << "the page shows no link to " << url;
    w->tap(page.convertPointTo(r.center(), nullptr));
}

// Waits, as a rider's finger does, until the window takes touches again: an alert or screen
// coming or going holds them for a moment. On the virtual clock, time moves on for it.
inline void waitForTouches() {
    auto& loop = platform::MainLoop::main();
    auto& app = ui::Application::shared();
    if (loop.isVirtual())
        for (int n = 0; n < 40 && app.isIgnoringInteractionEvents(); ++n) loop.advance(0.05);
    else
        loop.runUntil([&app] { return !app.isIgnoringInteractionEvents(); }, 5);
}

// A tap through the window on the alert's button that bears the title, once the alert has come
// up; the rider's next touch waits until it has gone.
inline void tapAlertButton(const ui::AlertView& alert, const std::string& title) {
    for (int i = 0; i < alert.numberOfButtons(); ++i)
        if (alert.buttonTitleAtIndex(i) == title) {
            ui::Window* w = shownIn(*alert.buttonView(i));
            ASSERT_TRUE(w) << "the button " << title << " is not shown";
            waitForTouches();
            tapView(*w, *alert.buttonView(i));
            waitForTouches();
            return;
        }
    FAIL() << "no button " << title;
}

}  // namespace touches
