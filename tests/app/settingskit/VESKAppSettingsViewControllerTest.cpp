/*
 * Drives a settings screen built from a property list and checks what its rows show, store and
 * open. The fixture writes Kit.plist and Child.plist into a scratch bundle, points the settings
 * reader at it, and shows the screen inside a navigation controller with a recording delegate.
 * Tests address rows by section and row number, so they depend on the order of the entries in
 * SetUp. Taps and control events go in through the table, and the outcome is read from the user
 * defaults, the settings object, the recorder, the navigation stack and the inherited lists of
 * changes and senders.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/settingskit/VESKAppSettingsViewController.h"
#include "app/settingskit/VESKCells.h"
#include "app/settingskit/VESKSettingsReader.h"
#include "app/settingskit/VESKSettingsStore.h"
#include "app/settingskit/VESKSpecifier.h"
#include "app/settingskit/VESKSpecifierValuesViewController.h"
#include "platform/PropertyList.h"
#include "platform/audio/SystemMusicPlayer.h"
#include "support/WindowTouches.h"
#include "support/settings/SettingsScreenTest.h"
#include "ui/Application.h"
#include "ui/BarButtonItem.h"
#include "ui/ControllerRegistry.h"
#include "ui/NavigationItem.h"

using platform::Array;
using platform::Dictionary;
using platform::Value;

namespace {

// An empty key leaves "Key" out altogether instead of storing an empty string, and the key must
// not be null because its first character is read. The extra pairs are copied in last, so they win
// over the type, title or key given before them.
Value entry(const char* type, const char* key, const char* title, Dictionary more = {}) {
    Dictionary d{{"Type", type}, {"Title", title}};
    if (*key) d["Key"] = key;
    for (auto& [k, v] : more) d[k] = v;
    return d;
}

// The screen a class child pane opens: it takes the kit's delegate and store.
class ChildScreen : public ui::ViewController, public VESKSettingsDelegateTaker, public VESKSettingsStoreTaker {
public:
    // The same string is registered with the controller registry in SetUp and named by the "By
    // class" entry; the three must agree for that row to open this screen.
    std::string className() const override { return "KitTestChildScreen"; }
    // Locks the weak pointer at once, so a delegate that is already gone shows up as null and a
    // live one can be compared with the recorder.
    void setSettingsDelegate(std::weak_ptr<VESKSettingsDelegate> d) override { delegate = d.lock(); }
    void setSettingsStore(std::shared_ptr<VESKSettingsStore> s) override { store = std::move(s); }
    std::shared_ptr<VESKSettingsDelegate> delegate;
    std::shared_ptr<VESKSettingsStore> store;
};

// Answers for one section key and one row key and gives the empty answer for the rest, so the same
// screen shows both the delegate's heights and its own fallbacks.
class RecordingDelegate : public VESKSettingsDelegate {
public:
    void settingsViewControllerDidEnd(VESKAppSettingsViewController&) override { ++ended; }
    // The "account" section gets 30. The "more" section gets no answer, which leaves its header
    // height to be worked out from its long title.
    std::optional<float> tableViewHeightForHeaderForKey(ui::TableView&, const std::string& key) override {
        return key == "account" ? std::optional<float>(30) : std::nullopt;
    }
    std::shared_ptr<ui::View> tableViewViewForHeaderForKey(ui::TableView&, const std::string& key) override {
        return key == "account" ? std::make_shared<ui::View>(ui::Rect{0, 0, 320, 30}) : nullptr;
    }
    // Applies to the entry with the key "Custom", which is row 5 of section 1. Other rows get no
    // answer and keep the table's row height.
    std::optional<float> tableViewHeightForSpecifier(ui::TableView&, VESKSpecifier& s) override {
        return s.key() == "Custom" ? std::optional<float>(61) : std::nullopt;
    }
    // Reads a flag that a test can flip while the screen is open, so one button row can be tried
    // with and without the delegate taking the tap.
    bool handlesButtonTaps() const override { return handleButtons; }
    void settingsViewControllerButtonTappedForKey(VESKAppSettingsViewController&, const std::string& key) override {
        buttons.push_back(key);
    }
    // A count rather than a flag, so that a second ending of the same screen can be told from the
    // first.
    int ended = 0;
    bool handleButtons = true;
    std::vector<std::string> buttons;
};

class KitScreenTest : public testsupport::SettingsScreenTest {
protected:
    // The order matters: the base fixture comes first, then the files and the reader's bundle
    // path, and only then the screen that reads them. A failed ASSERT leaves SetUp early, and
    // GoogleTest then skips the test body but still runs TearDown.
    void SetUp() override {
        SettingsScreenTest::SetUp();
        const auto bundle = dataDir() / "bundle";
        std::filesystem::create_directories(bundle / "Settings.bundle");
        // Section 0 has rows 0 to 3: Cheering, Distance, Time, Every. Section 1 has rows 0 to 9:
        // volume slider, By class, By file, Unknown class, Logout, Custom, Name, Map, Mail us,
        // Plain row. Inserting an entry anywhere but at the end shifts the index paths used by the
        // tests.
        Array entries{
            entry("PSGroupSpecifier", "account", "Account"),
            // Not a setting: the settings object leaves it to the store alone.
            entry("PSToggleSwitchSpecifier", "kitTestToggle", "Cheering",
                  {{"TrueValue", "cheer"}, {"FalseValue", "quiet"}, {"DefaultValue", "quiet"}}),
            entry("PSToggleSwitchSpecifier", "vfbSayDistance", "Distance",
                  {{"DefaultValue", true}, {"KVVESKDetailDisclosureIcon", "vfb_play"},
                   {"KVVESKVfbTextToSpeak", "distance 5 kilometers"}, {"KVVESKVfbTextToSpeakShort", "5 kilometers"}}),
            entry("PSToggleSwitchSpecifier", "vfbSayTime", "Time",
                  {{"DefaultValue", true}, {"KVVESKDetailDisclosureIcon", "vfb_play"},
                   {"KVVESKVfbTextToSpeakShort", "10 minutes"}}),
            entry("PSMultiValueSpecifier", "vfbDistanceBetweenFeedback", "Every",
                  {{"DefaultValue", 1}, {"Values", Array{0, 1, 2}}, {"Titles", Array{"0.5 km", "1 km", "2 km"}}}),
            entry("PSGroupSpecifier", "more", "A section title long enough to wrap over two lines of the table",
                  {{"FooterText", "Footer"}}),
            entry("PSSliderSpecifier", "vfbVolumeValue", "", {{"MinimumValue", 0.0}, {"MaximumValue", 1.0}}),
            entry("PSChildPaneSpecifier", "", "By class", {{"VESKViewControllerClass", "KitTestChildScreen"}}),
            entry("PSChildPaneSpecifier", "", "By file", {{"File", "Child"}}),
            entry("PSChildPaneSpecifier", "", "Unknown class, no file", {{"VESKViewControllerClass", "NoSuchScreen"}}),
            entry("VESKButtonSpecifier", "LogoutButton", "Logout",
                  {{"VESKButtonClass", "KitTestButtons"}, {"VESKButtonAction", "logout"}}),
            entry("VESKCustomViewSpecifier", "Custom", ""),
            entry("PSTextFieldSpecifier", "twitterUsername", "Name", {{"KeyboardType", "EmailAddress"}}),
            entry("KVVESKTextWithIconAndSegmentedControl", "mapSourceType", "Map",
                  {{"Titles", Array{"Map", "Satellite", "Hybrid"}}, {"DefaultValue", 0}}),
            entry("VESKMailComposeSpecifier", "", "Mail us", {{"VESKMailComposeSubject", "Hello"}}),
            entry("SomethingNew", "", "Plain row"),
        };
        ASSERT_TRUE(platform::PropertyList::writeFile((bundle / "Settings.bundle/Kit.plist").string(),
                                                      Dictionary{{"PreferenceSpecifiers", entries}}));
        // The "By file" entry names this list as "Child", without the extension. It has no group
        // entry, so its one switch is found at section 0, row 0.
        ASSERT_TRUE(platform::PropertyList::writeFile(
            (bundle / "Settings.bundle/Child.plist").string(),
            Dictionary{{"PreferenceSpecifiers", Array{entry("PSToggleSwitchSpecifier", "vfbPauseMusic", "Pause")}}}));
        // This path is static state of the reader, not of one screen, which is why TearDown has to
        // set it again.
        VESKSettingsReader::setDefaultMainBundlePath(bundle.string());
        ui::ControllerRegistry::shared().add("KitTestChildScreen", [] { return std::make_shared<ChildScreen>(); });
        // The player is shared, so its volume is set to a known value here; the slider test
        // expects to start from 0.5.
        platform::SystemMusicPlayer::shared().setVolume(0.5f);

        screen = std::make_shared<VESKAppSettingsViewController>();
        // The file name, like the delegate, is given before the screen is shown. "Kit" stands for
        // Settings.bundle/Kit.plist in the scratch bundle.
        screen->setFile("Kit");
        screen->setDelegate(recorder);
        nav = std::make_shared<ui::NavigationController>(screen);
        show(nav);
    }
    void TearDown() override {
        VESKSettingsReader::setDefaultMainBundlePath("");
        SettingsScreenTest::TearDown();
    }

    ui::TableView& table() { return *screen->tableView(); }
    // Scrolls without animation and lays the table out before asking for the cell, so that rows
    // below the visible part can be reached too. The result is a plain pointer that the caller
    // does not own.
    ui::TableViewCell* cell(int section, int row) {
        table().scrollToRowAtIndexPath({section, row}, ui::TableViewScrollPosition::Middle, false);
        table().layoutIfNeeded();
        return table().cellForRowAtIndexPath({section, row});
    }
    // Gives null both when there is no cell and when the cell has another class, so one ASSERT_NE
    // in a test checks that the row exists and has the expected type.
    template <class T> T* cellAs(int section, int row) { return dynamic_cast<T*>(cell(section, row)); }

    // Created with the fixture and held until it is destroyed, so weak pointers to the recorder
    // can be locked throughout a test.
    std::shared_ptr<RecordingDelegate> recorder = std::make_shared<RecordingDelegate>();
    std::shared_ptr<VESKAppSettingsViewController> screen;
    std::shared_ptr<ui::NavigationController> nav;
};

TEST_F(KitScreenTest, ASwitchStoresItsTrueAndFalseValuesAndPostsTheStoredValueWithTheKeyAsSender) {
    auto* row = cellAs<VESKPSToggleSwitchSpecifierViewCell>(0, 0);
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->toggle->isOn());  // the default equals "FalseValue"
    // Moving the switch and sending the event are two steps here; the event stands for the user's
    // change and leads to the value being stored. On means "cheer", the entry's "TrueValue", so a
    // string and not a boolean lands in the defaults.
    row->toggle->setOn(true);
    row->toggle->sendActionsForControlEvents(ui::ValueChanged);
    EXPECT_EQ(platform::UserDefaults::standard().objectForKey("kitTestToggle"), Value("cheer"));
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0], Value(Dictionary{{"kitTestToggle", "cheer"}}));
    EXPECT_NE(senders[0], screen.get());
    // The reloaded row takes its state from the store: "cheer" equals the "TrueValue", so the
    // switch comes back on although the default is "quiet".
    table().reloadData();
    EXPECT_TRUE(cellAs<VESKPSToggleSwitchSpecifierViewCell>(0, 0)->toggle->isOn());
    // A tap on the row itself selects nothing.
    touches::tapRow(table(), {0, 0});
    EXPECT_FALSE(table().indexPathForSelectedRow());
}

TEST_F(KitScreenTest, PlayButtonsSpeakTheTestSentenceAndReusedRowsLoseThem) {
    // The observer's lambda holds this list by reference. Declared before the token, it is
    // destroyed after it.
    std::vector<std::string> spoken;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        kNotifyVoiceFeedbackTextWithObject, nullptr,
        [&](const platform::Notification& n) { spoken.push_back(n.userObject().toString()); });
    EXPECT_EQ(cellAs<VESKPSToggleSwitchSpecifierViewCell>(0, 0)->accessoryView(), nullptr);
    // The Distance entry names an icon, which gives its row a play control as accessory; row 0
    // names none and has no accessory.
    auto* play = dynamic_cast<KVVESKControl*>(cell(0, 1)->accessoryView().get());
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->frame().size.width, 44);
    play->sendActionsForControlEvents(ui::TouchUpInside);
    settings->setVfbShortFeedbackEnabled(true);
    play->sendActionsForControlEvents(ui::TouchUpInside);
    // An entry with only the short sentence says nothing while short feedback is on.
    dynamic_cast<KVVESKControl*>(cell(0, 2)->accessoryView().get())->sendActionsForControlEvents(ui::TouchUpInside);
    // Three taps gave two sentences: the long one before short feedback was turned on, the short
    // one after it, and nothing from the Time row.
    EXPECT_EQ(spoken, (std::vector<std::string>{"distance 5 kilometers", "5 kilometers"}));
    EXPECT_TRUE(changes.empty());  // the switch stays as it was

    // A switch row without a play image, reusing a cell that had one, shows no accessory.
    auto reused = std::make_shared<VESKPSToggleSwitchSpecifierViewCell>("PSToggleSwitchSpecifier");
    reused->setAccessoryView(std::make_shared<KVVESKControl>());
    table().reloadData();
    auto fresh = screen->tableViewCellForRowAtIndexPath(table(), {0, 0});
    EXPECT_EQ(fresh->accessoryView(), nullptr);
}

TEST_F(KitScreenTest, DistanceTitlesShowMilesForImperialUsersAndTheListStoresTheValue) {
    settings->setIsMetric(false);
    table().reloadData();
    auto* row = cellAs<KVVESKPSTextWithIconViewCell>(0, 3);
    ASSERT_NE(row, nullptr);
    // The default value 1 is found at index 1 of "Values", whose title is "1 km". For an imperial
    // user the unit in the title changes and the number stays, giving "1 mi".
    EXPECT_EQ(row->textField->text(), "1 mi");
    touches::tapRow(table(), {0, 3});
    settle();
    auto list = screen->valuesViewController();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(nav->topViewController(), list.get());
    EXPECT_TRUE(list->useMiles());
    // The checked row is the position of the current value in "Values", so value 1 marks row 1.
    EXPECT_EQ(list->checkedItem(), (ui::IndexPath{0, 1}));
    list->tableView()->layoutIfNeeded();
    auto* first = list->tableView()->cellForRowAtIndexPath({0, 0});
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->textLabel().text(), "0.5 mi");
    EXPECT_EQ(list->tableView()->cellForRowAtIndexPath({0, 1})->accessoryType(), ui::TableViewCellAccessory::Checkmark);

    touches::tapRow(*list->tableView(), {0, 2});
    EXPECT_EQ(list->checkedItem(), (ui::IndexPath{0, 2}));
    ASSERT_EQ(changes.size(), 1u);
    // Row 2 stands for the value 2, and the stored number is what gets posted, not the title. The
    // settings object has followed by the time the tap returns.
    EXPECT_EQ(changes[0], Value(Dictionary{{"vfbDistanceBetweenFeedback", 2}}));
    EXPECT_EQ(settings->vfbDistanceBetweenFeedback(), 2);
    touches::tapRow(*list->tableView(), {0, 2});  // the checked row only deselects
    EXPECT_EQ(changes.size(), 1u);
    EXPECT_EQ(nav->topViewController(), list.get());  // the list stays open

    nav->popViewController(true);
    settle();
    // Coming back clears the path of the row that opened the list, and that row now shows the
    // title of the new value, "2 mi".
    EXPECT_EQ(screen->currentIndexPath(), std::nullopt);
    EXPECT_EQ(cellAs<KVVESKPSTextWithIconViewCell>(0, 3)->textField->text(), "2 mi");
    EXPECT_EQ(platform::UserDefaults::standard().integerForKey("vfbDistanceBetweenFeedback"), 2);
}

TEST_F(KitScreenTest, TheVolumeSliderFollowsTheMusicPlayerAndSetsItOnlyWhenReleased) {
    auto* row = cellAs<VESKPSSliderSpecifierViewCell>(1, 0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(screen->volumeSlider(), row->slider.get());
    EXPECT_FLOAT_EQ(row->slider->value(), 0.5f);
    row->slider->setValue(0.8f);
    // While the slider moves, nothing leaves it: the player stays at 0.5 and no change is posted.
    // Only the release below passes 0.8 on.
    row->slider->sendActionsForControlEvents(ui::ValueChanged);
    EXPECT_FLOAT_EQ(platform::SystemMusicPlayer::shared().volume(), 0.5f);
    EXPECT_TRUE(changes.empty());
    row->slider->sendActionsForControlEvents(ui::TouchUpInside);
    EXPECT_FLOAT_EQ(platform::SystemMusicPlayer::shared().volume(), 0.8f);
    // The volume lives in the music player alone. Even after the release nothing is stored under
    // the row's key, so there is no second copy to drift from the player's value.
    EXPECT_TRUE(platform::UserDefaults::standard().objectForKey("vfbVolumeValue").isNull());
    platform::SystemMusicPlayer::shared().setVolume(0.2f);  // the phone's buttons
    EXPECT_FLOAT_EQ(row->slider->value(), 0.2f);
}

TEST_F(KitScreenTest, ChildPanesOpenByClassByFileOrNotAtAll) {
    touches::tapRow(table(), {1, 1});
    settle();
    auto* byClass = dynamic_cast<ChildScreen*>(nav->topViewController());
    ASSERT_NE(byClass, nullptr);
    EXPECT_EQ(byClass->delegate, recorder);
    // The child gets the very store the parent uses, not one of its own, so both screens read and
    // write the same values.
    EXPECT_EQ(byClass->store, screen->settingsStore());
    EXPECT_EQ(recorder->ended, 0);  // leaving for a child screen does not end the settings
    nav->popViewController(false);
    settle();

    touches::tapRow(table(), {1, 2});
    settle();
    auto child = screen->childSettingsViewController();
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(nav->topViewController(), child.get());
    EXPECT_EQ(child->file(), "Child");
    // The child pane takes its title from the row that opened it, and it shows no Done button of
    // its own.
    EXPECT_EQ(child->title(), "By file");
    EXPECT_FALSE(child->showDoneButton());
    EXPECT_EQ(child->settingsReader()->specifierForIndexPath({0, 0})->key(), "vfbPauseMusic");
    nav->popViewController(true);
    settle();
    EXPECT_EQ(nav->topViewController(), screen.get());

    // A class that resolves to nothing, without a file: the row lets go and nothing opens.
    const std::size_t depth = nav->viewControllers().size();
    touches::tapRow(table(), {1, 3});
    settle();
    EXPECT_EQ(nav->topViewController(), screen.get());
    EXPECT_EQ(nav->viewControllers().size(), depth);
    EXPECT_FALSE(table().indexPathForSelectedRow().has_value());
}

TEST_F(KitScreenTest, ButtonsGoToTheDelegateElseToTheirClassAction) {
    std::vector<std::string> classTaps;
    // The class and action names must match "VESKButtonClass" and "VESKButtonAction" of the Logout
    // entry; the pair is what links the row to this function.
    VESKSpecifier::registerButtonAction("KitTestButtons", "logout",
                                        [&](VESKAppSettingsViewController&, const std::string& key) { classTaps.push_back(key); });
    touches::tapRow(table(), {1, 4});
    EXPECT_EQ(recorder->buttons, (std::vector<std::string>{"LogoutButton"}));
    // With the delegate declining button taps, the same tap goes to the registered action, which
    // receives the entry's key just as the delegate did.
    recorder->handleButtons = false;
    touches::tapRow(table(), {1, 4});
    EXPECT_EQ(classTaps, (std::vector<std::string>{"LogoutButton"}));
    EXPECT_EQ(cell(1, 4)->textLabel().textAlignment(), ui::TextAlignment::Center);
}

TEST_F(KitScreenTest, HeightsComeFromTheDelegateOrTheSectionTitle) {
    // Section 0 has the key "account", so the recorder's 30 is used and the title is not measured.
    EXPECT_EQ(screen->tableViewHeightForHeaderInSection(table(), 0), 30);
    const float titled = screen->tableViewHeightForHeaderInSection(table(), 1);
    // Twice the font size of 17 is 34, so a header with room for just one line would fail here.
    EXPECT_GT(titled, 2 * ui::Font::bold(17).size());  // two lines and the extra 15 points
    EXPECT_EQ(screen->tableViewHeightForRowAtIndexPath(table(), {1, 5}), 61);
    EXPECT_EQ(screen->tableViewHeightForRowAtIndexPath(table(), {1, 0}), table().rowHeight());
    EXPECT_EQ(screen->tableViewTitleForFooterInSection(table(), 1), "Footer");
    screen->setShowCreditsFooter(true);
    // The credits go below the last section's own footer, separated by a blank line. Section 0 has
    // no footer text and stays empty even with the credits turned on.
    EXPECT_EQ(screen->tableViewTitleForFooterInSection(table(), 1),
              "Footer\n\n" + VESKAppSettingsViewController::creditsLine());
    EXPECT_EQ(screen->tableViewTitleForFooterInSection(table(), 0), "");
}

TEST_F(KitScreenTest, TextSegmentAndUnknownRowsBindTheirValues) {
    auto* field = cellAs<VESKPSTextFieldSpecifierViewCell>(1, 6);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->textField->keyboardType(), ui::KeyboardType::EmailAddress);
    field->textField->setText("rider");
    field->textField->sendActionsForControlEvents(ui::EditingChanged);
    auto* segments = cellAs<KVVESKPSTextWithIconAndSegmentedControlCell>(1, 7);
    ASSERT_NE(segments, nullptr);
    EXPECT_EQ(segments->segmentedControl->numberOfSegments(), 3);
    EXPECT_EQ(segments->segmentedControl->selectedSegmentIndex(), 0);
    // This entry has "Titles" but no "Values", and the segment's index is what gets stored:
    // choosing the third segment, "Hybrid", posts the number 2.
    segments->segmentedControl->setSelectedSegmentIndex(2);
    segments->segmentedControl->sendActionsForControlEvents(ui::ValueChanged);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0], Value(Dictionary{{"twitterUsername", "rider"}}));
    EXPECT_EQ(changes[1], Value(Dictionary{{"mapSourceType", 2}}));
    EXPECT_EQ(settings->mapSourceType(), 2);
    // The type "SomethingNew" is not dropped. Its entry still takes up a row, showing just the
    // title.
    EXPECT_EQ(cell(1, 9)->textLabel().text(), "Plain row");
}

TEST_F(KitScreenTest, MailWithoutAnAccountExplainsWhy) {
    // Tries the same row twice: without a mail account the tap brings up an alert, and once
    // sending is possible it presents the composer with the subject from the entry.
    ui::MailComposeViewController::setCanSendMail(false);
    touches::tapRow(table(), {1, 8});
    auto alert = ui::AlertView::topAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "Mail not configured");
    ui::MailComposeViewController::setCanSendMail(true);
    touches::tapAlertButton(*alert, "OK");
    EXPECT_FALSE(ui::AlertView::topAlert());
    touches::tapRow(table(), {1, 8});
    auto* mail = dynamic_cast<ui::MailComposeViewController*>(screen->presentedViewController());
    ASSERT_NE(mail, nullptr);
    EXPECT_EQ(mail->subject(), "Hello");
}

TEST_F(KitScreenTest, DoneAndLeavingTheSettingsEndTheScreen) {
    screen->setShowDoneButton(true);
    // The screen already appeared in SetUp, before the Done button was asked for, so its
    // appearance is run again by hand.
    screen->viewWillAppear(false);
    auto done = screen->navigationItem().rightBarButtonItem();
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->systemItem(), ui::BarButtonItem::SystemItem::Done);
    done->trigger();
    EXPECT_EQ(recorder->ended, 1);
    // Once ended, the screen no longer listens to the navigation controller. It has to appear
    // again before a pushed screen can end it a second time, which takes the count from 1 to 2.
    EXPECT_EQ(nav->delegate(), nullptr);
    // Another screen pushed over the settings ends them too.
    screen->viewWillAppear(false);
    nav->pushViewController(std::make_shared<ui::ViewController>(), false);
    EXPECT_EQ(recorder->ended, 2);
}

}  // namespace
