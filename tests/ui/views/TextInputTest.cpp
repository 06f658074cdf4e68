#include <gtest/gtest.h>

#include "../UiTestFixture.h"
#include "platform/NotificationCenter.h"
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

TEST_F(TextInputTest, TextViewEditsAndGrowsItsContent) {
    auto tv = std::make_shared<TextView>(Rect{0, 100, 100, 60});  // 14 characters a line
    window->addSubview(tv);
    tv->setFont(Font::system(10));
    window->tap({50, 120});
    EXPECT_TRUE(tv->isEditing());
    tv->typeText("one two three four five six seven eight nine ten");
    EXPECT_EQ(tv->text(), "one two three four five six seven eight nine ten");
    EXPECT_GT(tv->contentSize().height, 60);  // wrapped onto several lines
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
