#include <gtest/gtest.h>

#include <cmath>

#include "../UiTestFixture.h"
#include "ui/ActionSheet.h"
#include "ui/AlertView.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/ScrollView.h"
#include "ui/TextLayout.h"
#include "ui/Window.h"

using namespace ui;

namespace {
struct Recorder : AlertViewDelegate, ActionSheetDelegate {
    std::vector<std::string> log;
    void alertViewClickedButtonAtIndex(AlertView& a, int i) override {
        log.push_back("clicked " + std::to_string(a.tag()) + ":" + std::to_string(i));
    }
    void alertViewDidDismissWithButtonIndex(AlertView&, int i) override { log.push_back("dismissed " + std::to_string(i)); }
    void actionSheetClickedButtonAtIndex(ActionSheet& s, int i) override {
        log.push_back("sheet " + s.buttonTitleAtIndex(i) + ":" + std::to_string(i));
    }
    void actionSheetDidDismissWithButtonIndex(ActionSheet&, int i) override {
        log.push_back("sheet gone " + std::to_string(i));
    }
};
}  // namespace

class AlertTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        window = std::make_shared<Window>();
        window->makeKeyAndVisible();
        rec = std::make_shared<Recorder>();
    }
    std::shared_ptr<Window> window;
    std::shared_ptr<Recorder> rec;
};

TEST_F(AlertTest, CancelIsIndexZeroAndThePressedIndexReachesTheDelegate) {
    auto alert = AlertView::make("3 sessions currently not bound to any user.", "", rec, "Ignore", {"Take ownership"});
    alert->setTag(7);
    EXPECT_EQ(alert->numberOfButtons(), 2);
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    EXPECT_EQ(alert->firstOtherButtonIndex(), 1);
    alert->show();
    EXPECT_EQ(AlertView::topAlert(), alert);
    EXPECT_EQ(alert->superview(), window.get());
    alert.reset();  // shown alerts keep themselves alive
    AlertView::topAlert()->pressButton(1);
    EXPECT_EQ(rec->log, (std::vector<std::string>{"clicked 7:1", "dismissed 1"}));
    EXPECT_TRUE(AlertView::visibleAlerts().empty());
    advance(AlertView::kMoveDuration);  // it has faded out
    EXPECT_TRUE(window->subviews().empty());
}

TEST_F(AlertTest, TappingTheButtonOnScreenWorksLikePressing) {
    auto alert = AlertView::make("Login failed", "Local user did not match", rec, "OK");
    alert->show();
    advance(AlertView::kMoveDuration);  // it has come up
    window->layoutIfNeeded();
    Button* ok = alert->buttonView(0);
    ASSERT_NE(ok, nullptr);
    window->tap(ok->convertPointTo(ok->bounds().center(), nullptr));
    EXPECT_EQ(rec->log, (std::vector<std::string>{"clicked 0:0", "dismissed 0"}));
}

TEST_F(AlertTest, WithoutCancelTheOthersStartAtZeroAndAddedButtonsFollow) {
    auto alert = AlertView::make("T", "M", rec, "", {"A", "B"});
    EXPECT_EQ(alert->cancelButtonIndex(), -1);
    EXPECT_EQ(alert->addButtonWithTitle("C"), 2);
    EXPECT_EQ(alert->buttonTitleAtIndex(2), "C");
    alert->show();
    alert->pressButton(5);  // no such button
    EXPECT_TRUE(alert->isVisible());
    alert->dismissWithClickedButtonIndex(1, true);  // in code: no click
    EXPECT_EQ(rec->log, (std::vector<std::string>{"dismissed 1"}));
    alert->pressButton(0);  // already gone
    EXPECT_EQ(rec->log.size(), 1u);
}

TEST_F(AlertTest, AHandlerServesCodeWithoutADelegateObject) {
    auto alert = AlertView::make("T", "", {}, "OK");
    int got = -1;
    alert->setHandler([&](AlertView&, int i) { got = i; });
    alert->show();
    alert->pressButton(0);
    EXPECT_EQ(got, 0);
}

TEST_F(AlertTest, ActionSheetIndexesDestructiveFirstCancelLast) {
    auto sheet = ActionSheet::make("Stop ride?", rec, "Cancel", "Discard", {"Save", "Resume"});
    EXPECT_EQ(sheet->destructiveButtonIndex(), 0);
    EXPECT_EQ(sheet->cancelButtonIndex(), 3);
    EXPECT_EQ(sheet->firstOtherButtonIndex(), 1);
    sheet->showInView(window.get());
    advance(ActionSheet::kSlideDuration);
    window->layoutIfNeeded();
    EXPECT_EQ(sheet->panel()->frame().maxY(), 480);  // slid up to the bottom edge
    Button* save = sheet->buttonView(1);
    window->tap(save->convertPointTo(save->bounds().center(), nullptr));
    EXPECT_EQ(rec->log, (std::vector<std::string>{"sheet Save:1"}));
    EXPECT_FALSE(sheet->isVisible());
    advance(ActionSheet::kSlideDuration);
    EXPECT_EQ(rec->log, (std::vector<std::string>{"sheet Save:1", "sheet gone 1"}));
    EXPECT_EQ(sheet->superview(), nullptr);
}

TEST_F(AlertTest, ActionSheetWithOnlyACancelButton) {
    auto sheet = ActionSheet::make("", rec, "Cancel", "");
    EXPECT_EQ(sheet->destructiveButtonIndex(), -1);
    EXPECT_EQ(sheet->cancelButtonIndex(), 0);
    sheet->showInView(nullptr);
    sheet->pressButton(sheet->cancelButtonIndex());
    advance(ActionSheet::kSlideDuration);
    EXPECT_EQ(rec->log, (std::vector<std::string>{"sheet Cancel:0", "sheet gone 0"}));
}

// Two buttons share a row only while both titles fit it whole; a longer title stacks them, each
// as wide as the panel, the cancel button last, and no title is cut.
TEST_F(AlertTest, TwoButtonsShareARowOnlyWhenBothTitlesFitWhole) {
    struct Case {
        const char* cancel;
        const char* other;
        bool shareRow;
    };
    for (const Case& c : {Case{"Ignore", "OK", true}, Case{"Ignore", "Take ownership", false}}) {
        SCOPED_TRACE(c.other);
        auto alert = AlertView::make("1 session currently not bound to any user.", "", rec, c.cancel, {c.other});
        alert->show();
        advance(AlertView::kMoveDuration);  // it has come up (and the last case's has gone)
        window->layoutIfNeeded();
        Button* cancel = alert->buttonView(0);
        Button* other = alert->buttonView(1);
        ASSERT_TRUE(cancel && other);
        EXPECT_EQ(cancel->frame().y() == other->frame().y(), c.shareRow);
        if (!c.shareRow) EXPECT_GT(cancel->frame().y(), other->frame().y());
        for (Button* b : {cancel, other}) {
            const std::string title = b->titleForState(StateNormal);
            const Rect text = b->titleLabel().frame();
            EXPECT_EQ(truncateLine(title, b->titleLabel().font(), text.width(), LineBreakMode::TruncateMiddle), title);
            EXPECT_LE(text.maxX(), b->bounds().width());
        }
        // The panel still takes a tap on each.
        window->tap(other->convertPointTo(other->bounds().center(), nullptr));
        EXPECT_EQ(rec->log.back(), "dismissed 1");
        EXPECT_TRUE(AlertView::visibleAlerts().empty());
    }
}

// A file's path in a failure's reason breaks after a '/', so that each of its lines ends with a
// folder; only a part between two slashes longer than a line is cut inside. Words without a long
// path wrap as ever. The message is as tall as the lines it paints.
TEST_F(AlertTest, ALongPathBreaksAfterASlash) {
    // The message's 16-point lines are 260 points wide: 27 characters of the test metrics.
    const struct Case {
        const char* message;
        std::vector<std::string> lines;
    } cases[] = {
        {"The setting could not be saved: Cannot create "
         "/home/rider/.local/share/fennowlark/Library/Preferences/UserDefaults.json: Read-only file system",
         {"The setting could not be", "saved: Cannot create /home/", "rider/.local/share/", "fennowlark/Library/",
          "Preferences/", "UserDefaults.json:", "Read-only file system"}},
        {"Cannot open /srv/a-folder-name-longer-than-a-whole-line/Library/secrets.json",
         {"Cannot open /srv/", "a-folder-name-longer-than-a", "-whole-line/Library/", "secrets.json"}},
        {"Your account could not be saved: No space left on device",
         {"Your account could not be", "saved: No space left on", "device"}},
        {"Speeds in km/h or mph, and/or heart rates", {"Speeds in km/h or mph,", "and/or heart rates"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        auto alert = AlertView::make("", c.message, rec, "OK");
        alert->show();
        window->layoutIfNeeded();
        const Label& message = alert->messageLabel();
        EXPECT_EQ(message.displayLines(), c.lines);
        EXPECT_EQ(message.frame().height(), std::ceil(TextMeasurer::current().lineHeight(message.font()) * float(c.lines.size())));
        alert->dismissWithClickedButtonIndex(0, false);
    }
}

// The alert fades in and out as on the phone, and the window takes no touch while it fades: the
// rider sees why a tap does nothing. Once it stands still its button acts at once; fading out, it
// is still under the finger, and neither it nor what it covered takes the tap.
TEST_F(AlertTest, ItFadesInAndOutAndItsButtonActsOnceItStandsStill) {
    int behind = 0;
    auto cover = Button::make(Button::Type::Custom, window->bounds());
    cover->addTarget([&behind](Control&) { ++behind; }, TouchUpInside);
    window->addSubview(cover);
    auto alert = AlertView::make("Login failed", "Local user did not match", rec, "OK");
    alert->show();
    window->layoutIfNeeded();
    const Point ok = alert->buttonView(0)->convertPointTo(alert->buttonView(0)->bounds().center(), nullptr);
    EXPECT_EQ(alert->presentationAlpha(), 0);
    advance(AlertView::kMoveDuration / 2);
    EXPECT_GT(alert->presentationAlpha(), 0.1f);
    EXPECT_LT(alert->presentationAlpha(), 0.9f);
    window->tap(ok);  // while it fades in
    EXPECT_TRUE(rec->log.empty());
    advance(AlertView::kMoveDuration / 2);
    EXPECT_EQ(alert->presentationAlpha(), 1);
    window->tap(ok);
    EXPECT_EQ(rec->log, (std::vector<std::string>{"clicked 0:0", "dismissed 0"}));
    // Fading out: still drawn over the screen, which the tap does not reach.
    advance(AlertView::kMoveDuration / 2);
    EXPECT_GT(alert->presentationAlpha(), 0.1f);
    EXPECT_EQ(alert->superview(), window.get());
    window->tap(ok);
    EXPECT_EQ(rec->log.size(), 2u);
    EXPECT_EQ(behind, 0);
    advance(AlertView::kMoveDuration / 2);
    EXPECT_EQ(alert->superview(), nullptr);
    window->tap(ok);
    EXPECT_EQ(behind, 1);
}

// A message taller than the window (a data folder nested deep in its path) scrolls in its place:
// the title and the buttons stay in the window, and a finger reads the rest and presses the button.
TEST_F(AlertTest, AMessageTallerThanTheWindowScrollsAndItsButtonsStayInSight) {
    std::string path;
    for (int i = 0; i < 40; ++i) path += "/a-folder-nested-deep-" + std::to_string(i);
    auto alert = AlertView::make("Fennowlark cannot start", "Cannot use the data folder \"" + path + "\": it cannot be created.",
                                 rec, "Quit");
    alert->show();
    advance(AlertView::kMoveDuration);
    window->layoutIfNeeded();
    const Rect inWindow = window->bounds();
    Button* quit = alert->buttonView(0);
    const Rect button = quit->convertRectTo(quit->bounds(), nullptr);
    const Label& message = alert->messageLabel();
    const Rect panel = message.superview()->superview()->convertRectTo(message.superview()->superview()->bounds(), nullptr);
    EXPECT_GE(panel.y(), inWindow.y());
    EXPECT_LE(panel.maxY(), inWindow.maxY());
    EXPECT_LE(button.maxY(), inWindow.maxY());
    ASSERT_GT(message.frame().height(), inWindow.height());  // the whole message, scrolled in its box
    auto& box = dynamic_cast<const ScrollView&>(*message.superview());
    const Rect seen = box.convertRectTo(box.bounds(), nullptr);
    window->sendTouch(TouchPhase::Began, {seen.midX(), seen.maxY() - 10});
    window->sendTouch(TouchPhase::Moved, {seen.midX(), seen.maxY() - 60});
    window->sendTouch(TouchPhase::Ended, {seen.midX(), seen.maxY() - 110});
    advance(1);
    EXPECT_GT(box.contentOffset().y, 30);  // the message moved up under the finger
    window->tap(button.center());
    EXPECT_EQ(rec->log, (std::vector<std::string>{"clicked 0:0", "dismissed 0"}));
}
