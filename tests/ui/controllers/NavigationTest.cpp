#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "../UiTestFixture.h"
#include "LifeCycleLog.h"
#include "ui/ActionSheet.h"
#include "ui/AlertView.h"
#include "ui/Animation.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/NavigationController.h"
#include "ui/TextMeasurer.h"
#include "ui/NavigationItem.h"
#include "ui/Window.h"

using namespace ui;
using Log = std::vector<std::string>;

class NavigationTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        log = std::make_shared<Log>();
        root = make("root");
        nav = std::make_shared<NavigationController>(root);
        window = std::make_shared<Window>();
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        log->clear();
    }
    std::shared_ptr<LoggingController> make(const std::string& name) {
        return std::make_shared<LoggingController>(name, log);
    }
    std::shared_ptr<Log> log;
    std::shared_ptr<LoggingController> root;
    std::shared_ptr<NavigationController> nav;
    std::shared_ptr<Window> window;
};

TEST_F(NavigationTest, ShowingTheWindowMakesTheRootAppear) {
    auto log2 = std::make_shared<Log>();
    auto first = std::make_shared<LoggingController>("first", log2);
    auto n = std::make_shared<NavigationController>(first);
    Window w;
    w.setRootViewController(n);
    EXPECT_EQ(*log2, (Log{"first.load"}));
    w.makeKeyAndVisible();
    EXPECT_EQ(*log2, (Log{"first.load", "first.willAppear", "first.didAppear"}));
    EXPECT_EQ(first->view()->superview(), n->view().get());
}

TEST_F(NavigationTest, AnimatedPushAndPopRunTheLifeCycleInOrderOnTheClock) {
    auto detail = make("detail");
    nav->pushViewController(detail, true);
    EXPECT_EQ(*log, (Log{"detail.load", "root.willDisappear", "detail.willAppear"}));
    EXPECT_EQ(nav->topViewController(), detail.get());
    advance(NavigationController::kPushDuration);
    EXPECT_EQ(*log, (Log{"detail.load", "root.willDisappear", "detail.willAppear", "root.didDisappear",
                         "detail.didAppear"}));
    EXPECT_EQ(root->view()->superview(), nullptr);
    EXPECT_EQ(detail->view()->frame(), nav->contentFrame());
    EXPECT_EQ(detail->navigationController(), nav.get());

    log->clear();
    auto popped = nav->popViewController(true);
    EXPECT_EQ(popped, detail);
    EXPECT_EQ(*log, (Log{"detail.willDisappear", "root.willAppear"}));
    advance(NavigationController::kPushDuration);
    EXPECT_EQ(*log, (Log{"detail.willDisappear", "root.willAppear", "detail.didDisappear", "root.didAppear"}));
    EXPECT_EQ(detail->view()->superview(), nullptr);
    EXPECT_EQ(detail->parentViewController(), nullptr);
    EXPECT_EQ(nav->popViewController(true), nullptr);  // the root stays
}

TEST_F(NavigationTest, PopToRootSkipsTheMiddleControllers) {
    auto a = make("a"), b = make("b");
    nav->pushViewController(a, false);
    nav->pushViewController(b, false);
    log->clear();
    auto popped = nav->popToRootViewController(false);
    ASSERT_EQ(popped.size(), 2u);
    EXPECT_EQ(popped[0], a);
    EXPECT_EQ(*log, (Log{"b.willDisappear", "root.willAppear", "b.didDisappear", "root.didAppear"}));
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(NavigationTest, TheBarShowsTheTopTitleAndABackButtonThatPops) {
    root->setTitle("Rides");
    auto detail = make("detail");
    detail->setTitle("Detail");
    nav->pushViewController(detail, false);
    window->layoutIfNeeded();
    auto& bar = nav->navigationBar();
    ASSERT_NE(bar.titleLabel(), nullptr);
    EXPECT_EQ(bar.titleLabel()->text(), "Detail");
    ASSERT_NE(bar.backButton(), nullptr);
    EXPECT_EQ(bar.backButton()->currentTitle(), "Rides");
    Point p = bar.backButton()->convertPointTo(bar.backButton()->bounds().center(), nullptr);
    window->tap(p);
    advance(NavigationController::kPushDuration);
    EXPECT_EQ(nav->topViewController(), root.get());
    window->layoutIfNeeded();
    EXPECT_EQ(bar.titleLabel()->text(), "Rides");
    EXPECT_EQ(bar.backButton(), nullptr);
}

// The back button names the screen below whole, in a smaller size where it must; a title too
// long even at the smallest size reads "Back" rather than being cut.
TEST_F(NavigationTest, TheBackButtonNamesTheScreenBelowWholeOrReadsBack) {
    const struct {
        const char* below;
        const char* shown;
    } cases[] = {{"Rides", "Rides"}, {"Voice Feedback", "Voice Feedback"}, {"", "Back"},
                 {"Voice Feedback Settings and More", "Back"}};
    for (const auto& c : cases) {
        root->setTitle(c.below);
        auto detail = make("detail");
        detail->setTitle("Language");
        nav->pushViewController(detail, false);
        window->layoutIfNeeded();
        Button* back = nav->navigationBar().backButton();
        ASSERT_NE(back, nullptr) << c.below;
        EXPECT_EQ(back->currentTitle(), c.shown) << c.below;
        back->layoutIfNeeded();
        const Label& title = back->titleLabel();
        EXPECT_GE(title.frame().width(), TextMeasurer::current().width(c.shown, title.font())) << c.below;
        nav->popViewController(false);
        window->layoutIfNeeded();
    }
}

TEST_F(NavigationTest, BarItemsTriggerTheirActions) {
    int edits = 0;
    root->navigationItem().setRightBarButtonItem(std::make_shared<BarButtonItem>(
        BarButtonItem::SystemItem::Edit, [&](BarButtonItem&) { ++edits; }));
    window->layoutIfNeeded();
    auto& right = nav->navigationBar().rightViews();
    ASSERT_EQ(right.size(), 1u);
    window->tap(right[0]->convertPointTo(right[0]->bounds().center(), nullptr));
    EXPECT_EQ(edits, 1);
}

TEST_F(NavigationTest, HidingTheBarGivesTheContentTheWholeHeight) {
    EXPECT_EQ(root->view()->frame(), (Rect{0, 44, 320, 416}));
    nav->setNavigationBarHidden(true);
    EXPECT_EQ(root->view()->frame(), (Rect{0, 0, 320, 460}));
    EXPECT_TRUE(nav->navigationBar().isHidden());
}

TEST_F(NavigationTest, AScreenThatShowsTheBarAsItLoadsLiesBelowIt) {
    // A list without a bar pushes a screen that shows the bar when it loads.
    struct ShowsBar : ViewController {
        void viewDidLoad() override {
            if (auto* n = navigationController()) n->setNavigationBarHidden(false);
        }
    };
    nav->setNavigationBarHidden(true);
    auto pushed = std::make_shared<ShowsBar>();
    nav->pushViewController(pushed, false);
    EXPECT_FALSE(nav->isNavigationBarHidden());
    EXPECT_EQ(pushed->view()->frame(), (Rect{0, 44, 320, 416}));
}

TEST_F(NavigationTest, TheDelegateHearsWhatIsShown) {
    struct Delegate : NavigationControllerDelegate {
        std::vector<std::string> seen;
        void willShowViewController(NavigationController&, ViewController& vc, bool) override {
            seen.push_back("will " + static_cast<LoggingController&>(vc).name());
        }
        void didShowViewController(NavigationController&, ViewController& vc, bool) override {
            seen.push_back("did " + static_cast<LoggingController&>(vc).name());
        }
    };
    auto d = std::make_shared<Delegate>();
    nav->setDelegate(d);
    nav->pushViewController(make("detail"), true);
    EXPECT_EQ(d->seen, (std::vector<std::string>{"will detail"}));
    advance(NavigationController::kPushDuration);
    EXPECT_EQ(d->seen, (std::vector<std::string>{"will detail", "did detail"}));
}

TEST_F(NavigationTest, PresentAndDismissCoverTheScreenAndRunTheLifeCycle) {
    auto modal = make("modal");
    bool presented = false, dismissed = false;
    root->presentViewController(modal, true, [&] { presented = true; });
    EXPECT_EQ(*log, (Log{"modal.load", "root.willDisappear", "modal.willAppear"}));
    EXPECT_EQ(root->presentedViewController(), modal.get());
    EXPECT_EQ(modal->presentingViewController(), root.get());
    EXPECT_EQ(window->topMostViewController(), modal.get());
    advance(ViewController::kTransitionDuration);
    EXPECT_TRUE(presented);
    EXPECT_EQ(modal->view()->superview(), window.get());
    EXPECT_EQ(modal->view()->frame(), (Rect{0, 20, 320, 460}));
    EXPECT_TRUE(nav->view()->isHidden());
    root->presentViewController(make("second"), false);  // already presenting: refused
    EXPECT_EQ(root->presentedViewController(), modal.get());

    log->clear();
    modal->dismissViewController(true, [&] { dismissed = true; });
    EXPECT_EQ(*log, (Log{"modal.willDisappear", "root.willAppear"}));
    advance(ViewController::kTransitionDuration);
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(*log, (Log{"modal.willDisappear", "root.willAppear", "modal.didDisappear", "root.didAppear"}));
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(modal->view()->superview(), nullptr);
    EXPECT_FALSE(nav->view()->isHidden());
}

TEST_F(NavigationTest, ADismissalAskedWhileTheScreenComesUpWaitsForItInsteadOfBeingLost) {
    auto modal = make("modal");
    bool dismissed = false;
    root->presentViewController(modal, true);
    advance(ViewController::kTransitionDuration / 3);
    modal->dismissViewController(true, [&] { dismissed = true; });
    modal->dismissViewController(true);  // a second tap changes nothing
    advance(ViewController::kTransitionDuration * 4);
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(modal->view()->superview(), nullptr);
    EXPECT_FALSE(nav->view()->isHidden());

    // Presented again afterwards, it stays until dismissed.
    root->presentViewController(modal, false);
    advance(ViewController::kTransitionDuration * 4);
    EXPECT_EQ(root->presentedViewController(), modal.get());
}

namespace {

// What is presented over `vc`, one over another, each by the name of the screen it shows (the
// top of a presented stack), with what a screen of a stack presents counted as the stack's.
std::string presentedOver(ViewController* vc) {
    std::string out;
    while (vc) {
        ViewController* shown = vc->presentedViewController();
        auto* stack = dynamic_cast<NavigationController*>(vc);
        if (!shown && stack && stack->topViewController()) shown = stack->topViewController()->presentedViewController();
        if (!shown) break;
        auto* shownStack = dynamic_cast<NavigationController*>(shown);
        out += " > " + static_cast<LoggingController*>(shownStack ? shownStack->topViewController() : shown)->name();
        vc = shown;
    }
    return out;
}

}  // namespace

// A screen inside a presented navigation controller, over another presented one: its own
// requests reach the controller that presented its stack, and a repeated or late one never
// dismisses the screen under it.
TEST_F(NavigationTest, AScreenInsideAPresentedStackIsDismissedThroughItsContainer) {
    struct Stacks {
        std::shared_ptr<LoggingController> middle, screen, sheet;
        std::shared_ptr<NavigationController> middleStack, screenStack;
    };
    struct Case {
        const char* what;
        bool animatedUp;  // the screen's stack still coming up when asked
        std::function<void(Stacks&)> act;
        std::string left;  // what stays presented over the window's root screen
    };
    const Case cases[] = {
        {"a child of a presented stack dismisses the stack", false,
         [](Stacks& s) { s.screen->dismissViewController(true); }, " > middle"},
        {"a child of a stack that presents another dismisses that one", false,
         [](Stacks& s) { s.middle->dismissViewController(true); }, " > middle"},
        {"Done tapped twice", false,
         [](Stacks& s) {
             s.screen->dismissViewController(true);
             advance(ViewController::kTransitionDuration / 3);
             s.screen->dismissViewController(true);
         },
         " > middle"},
        {"asked again once gone", false,
         [](Stacks& s) {
             s.screen->dismissViewController(true);
             advance(ViewController::kTransitionDuration * 2);
             s.screen->dismissViewController(true);
             s.screen->dismissViewController(false);
         },
         " > middle"},
        {"asked twice while the stack comes up", true,
         [](Stacks& s) {
             s.screen->dismissViewController(true);
             s.screen->dismissViewController(true);
         },
         " > middle"},
        {"a screen that presents dismisses what it presents", false,
         [](Stacks& s) {
             s.screen->presentViewController(s.sheet, false);
             s.screen->dismissViewController(true);
         },
         " > middle > screen"},
        {"what a screen of the stack presents goes with the stack", false,
         [](Stacks& s) {
             s.screen->presentViewController(s.sheet, false);
             s.middle->dismissViewController(true);
         },
         " > middle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Stacks s;
        s.middle = make("middle");
        s.screen = make("screen");
        s.sheet = make("sheet");
        s.middleStack = std::make_shared<NavigationController>(s.middle);
        s.screenStack = std::make_shared<NavigationController>(s.screen);
        root->presentViewController(s.middleStack, false);
        s.middleStack->presentViewController(s.screenStack, c.animatedUp);
        ASSERT_EQ(presentedOver(root.get()), " > middle > screen");
        EXPECT_EQ(s.screen->presentingViewController(), s.middleStack.get());
        EXPECT_EQ(s.middle->presentingViewController(), root.get());
        c.act(s);
        advance(ViewController::kTransitionDuration * 4);
        EXPECT_EQ(presentedOver(root.get()), c.left);
        // The window holds the root's view and one view per screen presented, no more.
        EXPECT_EQ(window->subviews().size(), 1 + std::size_t(std::count(c.left.begin(), c.left.end(), '>')));
        EXPECT_FALSE(s.sheet->isViewLoaded() && s.sheet->view()->window());
        // The screen under what went is in sight again.
        EXPECT_EQ(s.middleStack->view()->isHidden(), c.left != " > middle");
        root->dismissViewController(false);
        ASSERT_EQ(window->subviews().size(), 1u);
    }
}

TEST_F(NavigationTest, ContainedChildrenFollowTheirParentsAppearance) {
    auto child = make("child");
    root->addChildViewController(child);
    root->view()->addSubview(child->view());
    child->didMoveToParentViewController(root.get());
    log->clear();
    nav->pushViewController(make("next"), false);
    EXPECT_EQ(*log, (Log{"next.load", "root.willDisappear", "child.willDisappear", "next.willAppear",
                         "root.didDisappear", "child.didDisappear", "next.didAppear"}));
}

namespace {

// Screens whose whole content is one button that counts its taps and does what the row asks.
struct TappedScreens {
    std::map<std::string, int> taps;
    std::map<std::string, std::function<void()>> act;
    void give(LoggingController& screen) {
        auto probe = Button::make(Button::Type::Custom, screen.view()->bounds());
        probe->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
        const std::string name = screen.name();
        probe->addTarget([this, name](Control&) {
            ++taps[name];
            if (auto& a = act[name]) a();
        }, TouchUpInside);
        screen.view()->addSubview(probe);
    }
};

}  // namespace

// While a screen, sheet or alert moves in or out the window takes no touch: a second tap 80 ms
// after the first reaches nothing, a finger already down when the move begins ends its gesture,
// and once the move ends, however it ends, the screen then shown answers its very next tap.
TEST_F(NavigationTest, WhileAScreenSheetOrAlertMovesTheWindowTakesNoTouch) {
    const Point middle{160, 260};
    struct Fixture {
        std::shared_ptr<NavigationController> nav;
        std::shared_ptr<LoggingController> root;
        std::shared_ptr<Window> window;
    };
    struct World {
        Fixture t;
        TappedScreens screens;
        std::shared_ptr<LoggingController> a, b;
        std::shared_ptr<ActionSheet> sheet;
        int sheetPresses = 0;
        std::shared_ptr<AlertView> alert;
        int alertPresses = 0;
        Point backButton() {
            t.window->layoutIfNeeded();
            Button* back = t.nav->navigationBar().backButton();
            return back ? back->convertPointTo(back->bounds().center(), nullptr) : Point{-1, -1};
        }
        Point sheetButton(int index) {
            t.window->layoutIfNeeded();
            Button* button = sheet->buttonView(index);
            return button->convertPointTo(button->bounds().center(), nullptr);
        }
        Point alertButton(int index) {
            t.window->layoutIfNeeded();
            Button* button = alert->buttonView(index);
            return button->convertPointTo(button->bounds().center(), nullptr);
        }
        void showAlert() {
            alert = AlertView::make("No signal", "", {}, "OK");
            alert->setHandler([this](AlertView&, int) { ++alertPresses; });
            alert->show();
        }
        void showSheet() {
            sheet = ActionSheet::make("Paused", {}, "Resume", "", {"Stop"});
            sheet->setHandler([this](ActionSheet&, int) { ++sheetPresses; });
            sheet->showInView(t.window.get());
        }
    };
    struct Case {
        const char* what;
        std::function<void(World&)> before;  // what is shown before the first tap
        std::function<Point(World&)> first;  // where the first tap lands (it starts the move)
        std::function<Point(World&)> second;  // where the finger comes down again 80 ms later
        std::function<void(World&)> expectLeft;  // what the two taps left, once the move ended
        std::string answers;  // the screen whose button takes the next tap in the middle
    };
    auto at = [](Point p) { return [p](World&) { return p; }; };
    const Case cases[] = {
        {"a push by a button tapped twice", [](World& w) { w.screens.act["root"] = [&w] { w.t.nav->pushViewController(w.a, true); }; },
         at(middle), at(middle),
         [](World& w) {
             EXPECT_EQ(w.t.nav->topViewController(), w.a.get());
             EXPECT_EQ(w.screens.taps["a"], 0);
         },
         "a"},
        {"Back tapped twice", [](World& w) {
             w.t.nav->pushViewController(w.a, false);
             w.t.nav->pushViewController(w.b, false);
         },
         [](World& w) { return w.backButton(); }, [](World& w) { return w.backButton(); },
         [](World& w) { EXPECT_EQ(w.t.nav->topViewController(), w.a.get()); }, "a"},
        {"a presentation by a button tapped twice",
         [](World& w) { w.screens.act["root"] = [&w] { w.t.root->presentViewController(w.a, true); }; }, at(middle), at(middle),
         [](World& w) {
             EXPECT_EQ(w.t.root->presentedViewController(), w.a.get());
             EXPECT_EQ(w.screens.taps["a"], 0);
         },
         "a"},
        {"Done tapped twice on a presented screen", [](World& w) {
             w.t.root->presentViewController(w.a, false);
             w.screens.act["a"] = [&w] { w.a->dismissViewController(true); };
         },
         at(middle), at(middle),
         [](World& w) {
             EXPECT_EQ(w.t.root->presentedViewController(), nullptr);
             EXPECT_EQ(w.screens.taps["root"], 0);
         },
         "root"},
        {"a sheet's button tapped twice", [](World& w) {
             w.showSheet();
             advance(ActionSheet::kSlideDuration);
         },
         [](World& w) { return w.sheetButton(0); }, [](World& w) { return w.sheetButton(0); },
         [](World& w) {
             EXPECT_EQ(w.sheetPresses, 1);
             EXPECT_FALSE(w.sheet->isVisible());
             EXPECT_EQ(w.sheet->superview(), nullptr);
             EXPECT_EQ(w.screens.taps["root"], 0);
         },
         "root"},
        {"a tap on a sheet still sliding in", [](World& w) { w.screens.act["root"] = [&w] { w.showSheet(); }; }, at(middle),
         [](World& w) { return w.sheetButton(0); },
         [](World& w) {
             w.screens.act["root"] = nullptr;
             EXPECT_TRUE(w.sheet->isVisible());
             EXPECT_EQ(w.sheetPresses, 0);
             // The sheet answers once it is up.
             w.t.window->tap(w.sheetButton(1));
             EXPECT_EQ(w.sheetPresses, 1);
             advance(ActionSheet::kSlideDuration);
         },
         "root"},
        // The alert goes at once, but the root's button lies under its OK.
        {"an alert's button tapped twice", [](World& w) {
             w.showAlert();
             advance(AlertView::kMoveDuration);
         },
         [](World& w) { return w.alertButton(0); }, [](World& w) { return w.alertButton(0); },
         [](World& w) {
             EXPECT_EQ(w.alertPresses, 1);
             EXPECT_FALSE(w.alert->isVisible());
             EXPECT_EQ(w.alert->superview(), nullptr);
             EXPECT_EQ(w.screens.taps["root"], 0);
         },
         "root"},
        // A button that shows an alert tapped twice: the alert comes at once, its OK under the finger.
        {"a tap on an alert just come", [](World& w) { w.screens.act["root"] = [&w] { w.showAlert(); }; }, at(middle),
         [](World& w) { return w.alertButton(0); },
         [](World& w) {
             w.screens.act["root"] = nullptr;
             EXPECT_TRUE(w.alert->isVisible());
             EXPECT_EQ(w.alertPresses, 0);
             EXPECT_EQ(w.screens.taps["root"], 1);
             // The alert answers once it is up.
             w.t.window->tap(w.alertButton(0));
             EXPECT_EQ(w.alertPresses, 1);
             advance(AlertView::kMoveDuration);
         },
         "root"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World w{{nav, root, window}, {}, make("a"), make("b"), nullptr, 0, nullptr, 0};
        for (auto* s : {root.get(), w.a.get(), w.b.get()}) w.screens.give(*s);
        c.before(w);
        window->tap(c.first(w));
        advance(0.08);
        window->tap(c.second(w));
        advance(1);
        c.expectLeft(w);
        const int had = w.screens.taps[c.answers];
        window->tap(middle);
        EXPECT_EQ(w.screens.taps[c.answers], had + 1) << c.answers << " does not answer";
        // Back to the root alone for the next row.
        w.screens.act.clear();
        root->dismissViewController(false);
        nav->popToRootViewController(false);
        runUntilIdle();
        ASSERT_EQ(window->subviews().size(), 1u);
        ASSERT_FALSE(Application::shared().isIgnoringInteractionEvents());
    }
}

// A move's hold ends at its time: a tap at the instant a push, a presentation, a sheet or an alert
// has come, before the move's own timer has run (a loaded machine runs it late), acts on what the
// move leaves.
TEST_F(NavigationTest, AMovesHoldEndsAtItsTimeWhetherOrNotItsTimerHasRun) {
    TappedScreens screens;
    auto a = make("a");
    for (auto* s : {root.get(), a.get()}) screens.give(*s);
    const Point middle{160, 260};
    int pressed = 0;
    std::shared_ptr<View> button;  // the sheet's or alert's first button
    auto centerOf = [this](const View& v) {
        window->layoutIfNeeded();
        return v.convertPointTo(v.bounds().center(), nullptr);
    };
    struct Case {
        const char* what;
        double length;
        std::function<void()> move;
        std::function<Point()> where;
        std::function<void()> expectActed;
    };
    const Case cases[] = {
        {"a push", NavigationController::kPushDuration, [&] { nav->pushViewController(a, true); }, [&] { return middle; },
         [&] { EXPECT_EQ(screens.taps["a"], 1); }},
        {"a presentation", ViewController::kTransitionDuration, [&] { root->presentViewController(a, true); },
         [&] { return middle; }, [&] { EXPECT_EQ(screens.taps["a"], 1); }},
        {"a sheet", ActionSheet::kSlideDuration,
         [&] {
             auto sheet = ActionSheet::make("Paused", {}, "Resume", "", {"Stop"});
             sheet->setHandler([&](ActionSheet&, int) { ++pressed; });
             sheet->showInView(window.get());
             button = sheet->buttonView(0)->shared_from_this();
         },
         [&] { return centerOf(*button); }, [&] { EXPECT_EQ(pressed, 1); }},
        {"an alert", AlertView::kMoveDuration,
         [&] {
             auto alert = AlertView::make("No signal", "", {}, "OK");
             alert->setHandler([&](AlertView&, int) { ++pressed; });
             alert->show();
             button = alert->buttonView(0)->shared_from_this();
         },
         [&] { return centerOf(*button); }, [&] { EXPECT_EQ(pressed, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        screens.taps.clear();
        pressed = 0;
        // Due at the move's end and scheduled before it: at that instant it runs first.
        platform::MainLoop::main().callAfter(c.length, [&] { window->tap(c.where()); });
        c.move();
        advance(c.length);
        c.expectActed();
        advance(1);
        root->dismissViewController(false);
        nav->popToRootViewController(false);
        runUntilIdle();
    }
}

// However a move ends, cut short, run without animation or never animated, the window takes
// the next touch; a finger already down when a move begins ends its gesture without its tap.
TEST_F(NavigationTest, NoTouchIsLostOnceAMoveEndsHoweverItEnds) {
    TappedScreens screens;
    auto a = make("a");
    for (auto* s : {root.get(), a.get()}) screens.give(*s);
    const Point middle{160, 260};
    struct Case {
        const char* what;
        std::function<void(ViewController&)> move;
    };
    const Case cases[] = {
        {"a slide cut short", [this](ViewController& next) {
             nav->pushViewController(next.shared_from_this(), true);
             Animation::removeAll(next.view().get());
             Animation::removeAll(root->view().get());
             runUntilIdle();
         }},
        {"with animations switched off", [this](ViewController& next) {
             Animation::setAnimationsEnabled(false);
             nav->pushViewController(next.shared_from_this(), true);
             Animation::setAnimationsEnabled(true);
             runUntilIdle();
         }},
        {"not animated", [this](ViewController& next) { nav->pushViewController(next.shared_from_this(), false); }},
        {"a presentation cut short", [this](ViewController& next) {
             root->presentViewController(next.shared_from_this(), true);
             Animation::removeAll(next.view().get());
             runUntilIdle();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        screens.taps.clear();
        c.move(*a);
        window->tap(middle);
        EXPECT_EQ(screens.taps["a"], 1);
        root->dismissViewController(false);
        nav->popToRootViewController(false);
        runUntilIdle();
    }
    // The finger comes down on the root's button, a screen starts to slide in, the finger lifts.
    screens.taps.clear();
    window->sendTouch(TouchPhase::Began, middle);
    nav->pushViewController(a, true);
    window->sendTouch(TouchPhase::Ended, middle);
    advance(NavigationController::kPushDuration);
    EXPECT_EQ(screens.taps["root"], 0);
    window->tap(middle);
    EXPECT_EQ(screens.taps["a"], 1);
}

// A screen that is going presents nothing, nor does one inside it: what it would show would stay
// in the window, over the screen under it, with nobody left to dismiss it.
TEST_F(NavigationTest, APresentationAskedOfAScreenThatIsGoingIsRefused) {
    struct Case {
        const char* what;
        bool ofTheStackItself;  // asked of the presented stack, else of the screen inside it
    };
    for (const Case& c : {Case{"of the screen inside the stack", false}, Case{"of the stack", true}}) {
        SCOPED_TRACE(c.what);
        TappedScreens screens;
        screens.give(*root);
        auto music = make("music");
        auto stack = std::make_shared<NavigationController>(music);
        root->presentViewController(stack, false);
        music->dismissViewController(true);
        advance(0.016);  // the first frame of the dismissal
        ViewController& asker = c.ofTheStackItself ? static_cast<ViewController&>(*stack) : *music;
        auto picker = make("picker");
        bool shown = false;
        asker.presentViewController(picker, true, [&] { shown = true; });
        advance(1);
        EXPECT_FALSE(shown);
        EXPECT_EQ(asker.presentedViewController(), nullptr);
        EXPECT_EQ(root->presentedViewController(), nullptr);
        EXPECT_FALSE(picker->isViewLoaded() && picker->view()->window());
        EXPECT_EQ(window->subviews().size(), 1u);  // the root's view alone
        EXPECT_EQ(window->topMostViewController(), nav.get());
        window->tap({160, 260});
        EXPECT_EQ(screens.taps["root"], 1);
    }
}
