#include <gtest/gtest.h>

#include "../UiTestFixture.h"
#include "platform/NotificationCenter.h"
#include "support/DrawnText.h"
#include "support/WindowTouches.h"
#include "ui/Keyboard.h"
#include "ui/SearchBar.h"
#include "ui/TextField.h"
#include "ui/TextView.h"
#include "ui/Window.h"

using namespace ui;

namespace {
struct FieldLog : TextFieldDelegate {
    std::vector<std::string> log;
    bool allowEnd = true;
    std::string forbidden;
    bool textFieldShouldBeginEditing(TextField&) override { log.push_back("shouldBegin"); return true; }
    void textFieldDidBeginEditing(TextField&) override { log.push_back("didBegin"); }
    bool textFieldShouldEndEditing(TextField&) override { log.push_back("shouldEnd"); return allowEnd; }
    void textFieldDidEndEditing(TextField&) override { log.push_back("didEnd"); }
    bool textFieldShouldChangeCharactersInRangeReplacementString(TextField&, TextRange r, const std::string& s) override {
        log.push_back("change " + std::to_string(r.location) + "+" + std::to_string(r.length) + " '" + s + "'");
        return s != forbidden;
    }
    bool textFieldShouldReturn(TextField& tf) override {
        log.push_back("return");
        tf.resignFirstResponder();
        return true;
    }
};
}  // namespace

class TextInputTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        Keyboard::reset();
        window = std::make_shared<Window>();
        window->makeKeyAndVisible();
        field = std::make_shared<TextField>(Rect{10, 10, 200, 30});
        window->addSubview(field);
        log = std::make_shared<FieldLog>();
        field->setDelegate(log);
        auto& nc = platform::NotificationCenter::defaultCenter();
        for (const char* name : {Keyboard::kWillShowNotification, Keyboard::kDidShowNotification,
                                 Keyboard::kWillHideNotification, Keyboard::kDidHideNotification})
            tokens.push_back(nc.addObserver(name, nullptr, [this](const platform::Notification& n) {
                keyboard.push_back(n.name);
                if (auto* a = n.userInfo[Keyboard::kFrameEndKey].asArray(); a && a->size() == 4) {
                    lastEnd = (*a)[1].toDouble();
                    lastHeight = (*a)[3].toDouble();
                }
            }));
    }
    std::shared_ptr<Window> window;
    std::shared_ptr<TextField> field;
    std::shared_ptr<FieldLog> log;
    std::vector<platform::ObserverToken> tokens;
    std::vector<std::string> keyboard;
    double lastEnd = 0, lastHeight = 0;
};

// The keyboard says it comes once the delegate knows the field being edited, so a screen can
// bring that field into sight of the room the keyboard leaves: its height, or none where it
// does not cover the screen (the desktop window).
TEST_F(TextInputTest, ATapStartsEditingAndTheKeyboardShows) {
    for (const bool covers : {true, false}) {
        SCOPED_TRACE(covers ? "covers the screen" : "covers nothing");
        field->resignFirstResponder();
        Keyboard::reset();
        Keyboard::setCoversScreen(covers);
        log->log.clear();
        keyboard.clear();
        std::vector<std::string> heardAtShow;
        auto token = platform::NotificationCenter::defaultCenter().addObserver(
            Keyboard::kWillShowNotification, nullptr, [&](const platform::Notification&) { heardAtShow = log->log; });
        window->tap({20, 20});
        EXPECT_TRUE(field->isFirstResponder());
        EXPECT_TRUE(field->isEditing());
        EXPECT_EQ(log->log, (std::vector<std::string>{"shouldBegin", "didBegin"}));
        EXPECT_EQ(heardAtShow, log->log);
        EXPECT_EQ(keyboard, (std::vector<std::string>{Keyboard::kWillShowNotification, Keyboard::kDidShowNotification}));
        EXPECT_EQ(lastEnd, covers ? 480 - 216 : 480);
        EXPECT_EQ(lastHeight, covers ? 216 : 0);
        EXPECT_TRUE(Keyboard::isShown());
    }
    Keyboard::setCoversScreen(true);
}

TEST_F(TextInputTest, KeysEditThroughTheDelegateAndReturnEnds) {
    field->becomeFirstResponder();
    log->log.clear();
    log->forbidden = "x";
    window->sendKey(Key::Character, "a");
    window->sendKey(Key::Character, "x");  // refused by the delegate
    window->sendKey(Key::Character, "\xC3\xA9");
    window->sendKey(Key::Backspace);
    EXPECT_EQ(field->text(), "a");
    EXPECT_EQ(log->log, (std::vector<std::string>{"change 0+0 'a'", "change 1+0 'x'", "change 1+0 '\xC3\xA9'",
                                                  "change 1+1 ''"}));
    log->log.clear();
    window->sendKey(Key::Return);
    EXPECT_EQ(log->log, (std::vector<std::string>{"return", "shouldEnd", "didEnd"}));
    EXPECT_FALSE(field->isEditing());
    EXPECT_EQ(keyboard.size(), 2u);  // the hide waits for the loop
    runUntilIdle();
    EXPECT_EQ(keyboard.back(), Keyboard::kDidHideNotification);
    EXPECT_FALSE(Keyboard::isShown());
}

TEST_F(TextInputTest, MovingToTheNextFieldKeepsTheKeyboardUp) {
    auto next = std::make_shared<TextField>(Rect{10, 50, 200, 30});
    window->addSubview(next);
    field->becomeFirstResponder();
    next->becomeFirstResponder();
    runUntilIdle();
    EXPECT_FALSE(field->isEditing());
    EXPECT_TRUE(next->isEditing());
    EXPECT_EQ(keyboard, (std::vector<std::string>{Keyboard::kWillShowNotification, Keyboard::kDidShowNotification}));
}

TEST_F(TextInputTest, TheDelegateMayKeepEditingButForceEndsIt) {
    field->becomeFirstResponder();
    log->allowEnd = false;
    EXPECT_FALSE(window->endEditing(false));
    EXPECT_TRUE(field->isEditing());
    EXPECT_TRUE(window->endEditing(true));
    EXPECT_FALSE(field->isEditing());
}

TEST_F(TextInputTest, SecureFieldsShowDotsAndEmptyFieldsThePlaceholder) {
    field->setPlaceholder("Password");
    EXPECT_EQ(field->displayText(), "Password");
    field->setSecureTextEntry(true);
    field->setText("abc");
    EXPECT_EQ(field->displayText(), "\xE2\x97\x8F\xE2\x97\x8F\xE2\x97\x8F");
    EXPECT_EQ(field->text(), "abc");
}

// Select-all marks the whole text, secure or not: typing replaces it, Backspace removes it,
// an arrow key unmarks it; the delegate sees each as one edit of the whole range.
TEST_F(TextInputTest, SelectAllMarksTheWholeTextForTheNextEdit) {
    field->setSecureTextEntry(true);
    field->becomeFirstResponder();
    log->forbidden = "x";
    window->sendKey(Key::Character, "o");
    window->sendKey(Key::Character, "\xC3\xA9");
    window->sendKey(Key::Character, "d");
    log->log.clear();
    EXPECT_TRUE(window->sendKey(Key::SelectAll));
    EXPECT_TRUE(field->isAllSelected());
    window->sendKey(Key::Character, "n");
    EXPECT_EQ(field->text(), "n");
    EXPECT_FALSE(field->isAllSelected());
    window->sendKey(Key::Character, "e");
    EXPECT_EQ(field->text(), "ne");

    window->sendKey(Key::SelectAll);
    window->sendKey(Key::Backspace);
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(log->log, (std::vector<std::string>{"change 0+3 'n'", "change 1+0 'e'", "change 0+2 ''"}));

    window->sendKey(Key::Character, "abc");
    window->sendKey(Key::SelectAll);
    window->sendKey(Key::Right);
    EXPECT_FALSE(field->isAllSelected());
    window->sendKey(Key::Character, "d");
    EXPECT_EQ(field->text(), "abcd");
    window->sendKey(Key::SelectAll);
    field->resignFirstResponder();
    EXPECT_FALSE(field->isAllSelected());  // a later edit starts unmarked
}

// While a field is edited, the bar stands where the next character goes, inside the field: after
// the text as it is aligned, before the placeholder of an empty field, after a password's dots.
// Text longer than the field is scrolled so that its end meets the bar, only the character at the
// left edge cut; once editing ends, the start shows again and no bar.
TEST_F(TextInputTest, AFieldBeingEditedShowsTheBarAfterItsText) {
    // Font 12 of the default metrics: 7.2 points a character, lines 14.4 high. The field's text
    // rect is its 200 points; the bar keeps 2 of them.
    const std::string longText = "It rained from Basel to the lake and on";  // 39 characters, 280.8 points
    const struct Case {
        const char* name;
        std::string typed;
        TextAlignment alignment;
        bool secure;
        std::string drawn;  // what is drawn, from its start
        float textX, barX;
    } cases[] = {
        {"empty", "", TextAlignment::Left, false, "Your name", 0, 0},
        {"empty, centred", "", TextAlignment::Center, false, "Your name", 67.6f, 99},
        {"short", "abc", TextAlignment::Left, false, "abc", 0, 22},
        {"short, centred", "abc", TextAlignment::Center, false, "abc", 88, 110},
        {"short, right", "abc", TextAlignment::Right, false, "abc", 176.4f, 198},
        {"a password", "abc", TextAlignment::Left, true, "\xE2\x97\x8F\xE2\x97\x8F\xE2\x97\x8F", 0, 22},
        // 27 characters fit in 198 points: the 28th from the end is cut by the edge.
        {"longer than the field", longText, TextAlignment::Left, false, longText.substr(39 - 28), 198 - 28 * 7.2f, 198},
        {"longer, right", longText, TextAlignment::Right, false, longText.substr(39 - 28), 198 - 28 * 7.2f, 198},
    };
    auto other = std::make_shared<TextField>(Rect{10, 100, 200, 30});
    window->addSubview(other);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        field->setText("");
        field->setPlaceholder("Your name");
        field->setTextAlignment(c.alignment);
        field->setSecureTextEntry(c.secure);
        window->tap({20, 20});
        ASSERT_TRUE(field->isEditing());
        touches::typeKeys(*window, c.typed);
        auto d = drawn::textOf(*field, field->textColor());
        ASSERT_EQ(d->lines.size(), 1u);
        EXPECT_EQ(d->lines[0]->text, c.drawn);
        EXPECT_NEAR(d->lines[0]->rect.x(), c.textX, 0.01f);
        ASSERT_TRUE(d->bar);
        EXPECT_NEAR(d->bar->x(), c.barX, 0.01f);
        EXPECT_NEAR(d->bar->height(), 14.4f, 0.01f);
        EXPECT_FLOAT_EQ(d->bar->y(), d->lines[0]->rect.y());  // on the text's line,
        EXPECT_NEAR(d->bar->midY(), 15, 1);                     // in the field's middle
        EXPECT_LE(d->bar->maxX(), 200);
        if (!c.typed.empty() && !c.secure) EXPECT_EQ(c.typed.substr(c.typed.size() - c.drawn.size()), c.drawn);

        window->tap({20, 110});  // the next field: this one's editing ends
        ASSERT_FALSE(field->isEditing());
        d = drawn::textOf(*field, field->textColor());
        EXPECT_FALSE(d->bar);
        ASSERT_EQ(d->lines.size(), 1u);
        EXPECT_EQ(d->lines[0]->text.substr(0, 3), (c.typed.empty() || c.secure ? c.drawn : c.typed).substr(0, 3));
    }
    // Marked text carries no bar.
    window->tap({20, 20});
    window->sendKey(Key::SelectAll);
    EXPECT_FALSE(drawn::textOf(*field, field->textColor())->bar);
}

// A text view being edited keeps the bar's line in sight as the text grows, a line break
// included; the bar stands after the last character. Once editing ends it shows its start.
TEST_F(TextInputTest, TextViewEditsAndKeepsTheBarInSight) {
    auto tv = std::make_shared<TextView>(Rect{0, 100, 100, 60});  // 14 characters a line, 12 points high
    window->addSubview(tv);
    tv->setFont(Font::system(10));
    window->tap({50, 120});
    EXPECT_TRUE(tv->isEditing());
    auto d = drawn::textOf(*tv, tv->textColor());
    ASSERT_TRUE(d->bar);
    EXPECT_EQ(d->bar->origin, (Point{TextView::kInset, TextView::kInset}));

    const std::string text = "one two three four five six seven eight nine ten eleven twelve thirteen";
    touches::typeKeys(*window, text);
    EXPECT_EQ(tv->text(), text);
    // "one two three" "four five six" "seven eight" "nine ten" "eleven twelve" "thirteen": the
    // last line in sight, the first out of it.
    EXPECT_FLOAT_EQ(tv->contentSize().height, 6 * 12 + 2 * TextView::kInset);
    d = drawn::textOf(*tv, tv->textColor());
    ASSERT_TRUE(d->bar);
    EXPECT_TRUE(tv->bounds().contains(*d->bar)) << tv->bounds().y() << " " << d->bar->y();
    EXPECT_FLOAT_EQ(d->bar->y(), TextView::kInset + 5 * 12);
    EXPECT_FLOAT_EQ(d->bar->x(), TextView::kInset + 8 * 6);
    ASSERT_FALSE(d->lines.empty());
    EXPECT_EQ(d->lines.back()->text, "thirteen");
    EXPECT_EQ(d->lines.front()->text, "four five six");  // the first line is not drawn out of sight

    window->sendKey(Key::Return);
    d = drawn::textOf(*tv, tv->textColor());
    ASSERT_TRUE(d->bar);
    EXPECT_FLOAT_EQ(d->bar->x(), TextView::kInset);
    EXPECT_FLOAT_EQ(d->bar->y(), TextView::kInset + 6 * 12);
    EXPECT_TRUE(tv->bounds().contains(*d->bar));

    auto next = std::make_shared<TextField>(Rect{10, 200, 200, 30});
    window->addSubview(next);
    window->tap({20, 210});
    EXPECT_FALSE(tv->isEditing());
    EXPECT_FLOAT_EQ(tv->contentOffset().y, 0);
    d = drawn::textOf(*tv, tv->textColor());
    EXPECT_FALSE(d->bar);
    ASSERT_FALSE(d->lines.empty());
    EXPECT_EQ(d->lines.front()->text, "one two three");
    tv->setEditable(false);
    EXPECT_FALSE(tv->isFirstResponder());
}

TEST_F(TextInputTest, SearchBarReportsTextSearchAndCancel) {
    struct Log : SearchBarDelegate {
        std::vector<std::string> seen;
        void searchBarTextDidChange(SearchBar&, const std::string& t) override { seen.push_back("text " + t); }
        void searchBarSearchButtonClicked(SearchBar& sb) override { seen.push_back("search " + sb.text()); }
        void searchBarCancelButtonClicked(SearchBar&) override { seen.push_back("cancel"); }
        void searchBarSelectedScopeButtonIndexDidChange(SearchBar&, int i) override {
            seen.push_back("scope " + std::to_string(i));
        }
    };
    auto sb = std::make_shared<SearchBar>(Rect{0, 200, 320, 88});
    auto d = std::make_shared<Log>();
    sb->setDelegate(d);
    sb->setShowsCancelButton(true);
    sb->setScopeButtonTitles({"All", "Mine"});
    sb->setShowsScopeBar(true);
    window->addSubview(sb);
    window->layoutIfNeeded();
    sb->becomeFirstResponder();
    sb->textField().typeText("Rhine\n");
    Button* cancel = sb->cancelButton();
    window->tap(cancel->convertPointTo(cancel->bounds().center(), nullptr));
    SegmentedControl& scope = sb->scopeBar();
    window->tap(scope.convertPointTo(scope.rectForSegmentAtIndex(1).center(), nullptr));
    EXPECT_EQ(d->seen, (std::vector<std::string>{"text R", "text Rh", "text Rhi", "text Rhin", "text Rhine",
                                                 "search Rhine", "cancel", "scope 1"}));
}
