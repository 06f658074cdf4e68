/*
 * Shows a grouped table of settings described by a specifier file and stores what the rider
 * changes in it. The reader turns a section and row into a specifier, whose type picks the cell
 * and what a tap does. Each control carries its setting's key; its callback writes the store and
 * then posts the change, so that the settings object follows. Switches and segmented controls also
 * check the save and roll back at once, while sliders and text fields skip that check. Value lists
 * and child panes are pushed on the same navigation controller and share this screen's store.
 */
#include "app/settingskit/VESKAppSettingsViewController.h"

#include <algorithm>
#include <cmath>

#include "app/elements/StorageAlerts.h"
#include "app/settings/FennowlarkSettings.h"
#include "app/settingskit/SettingChange.h"
#include "app/settingskit/VESKCells.h"
#include "app/settingskit/VESKSettingsReader.h"
#include "app/settingskit/VESKSettingsStore.h"
#include "app/settingskit/VESKSpecifier.h"
#include "app/settingskit/VESKSpecifierValuesViewController.h"
#include "framework/common/KVSportTypesHelper.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVNotifications.h"
#include "framework/formatter/KVLocalizedText.h"
#include "framework/voice/VoiceFeedbackModule.h"
#include "framework/voice/VoiceManager.h"
#include "platform/ApplicationEvents.h"
#include "platform/audio/SystemMusicPlayer.h"
#include "ui/AlertView.h"
#include "ui/Animation.h"
#include "ui/Application.h"
#include "ui/BarButtonItem.h"
#include "ui/ControllerRegistry.h"
#include "ui/Keyboard.h"
#include "ui/NavigationItem.h"
#include "ui/TextLayout.h"
#include "ui/Window.h"

using platform::Value;

namespace {
std::shared_ptr<KVFrameworkSettings> currentSettings() {
    auto framework = KVFramework::sharedKVFramework();
    return framework ? framework->settings() : nullptr;
}

// Without a settings object the answer is metric, so distance texts keep their kilometres.
bool isMetric() {
    auto s = currentSettings();
    return !s || s->isMetric();
}

// The search goes on behind the inserted text, so a replacement that contains `from` is not
// replaced again. In "5 km" the "km" is found at 2, becomes "mi", and the next search starts at 4.
// `from` must not be empty: an empty text is found at every position and the loop would not end.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The keyboard's frame comes as an array of four numbers in the order x, y, width, height.
ui::Rect rectFromArray(const Value& v) {
    return {float(v.at(0).toDouble()), float(v.at(1).toDouble()), float(v.at(2).toDouble()),
            float(v.at(3).toDouble())};
}
}  // namespace

VESKAppSettingsViewController::VESKAppSettingsViewController() : ui::ViewController("VESKAppSettingsView") {}

std::shared_ptr<VESKAppSettingsViewController> VESKAppSettingsViewController::makeFromNib() {
    auto screen = std::make_shared<VESKAppSettingsViewController>();
    screen->setShowCreditsFooter(true);
    return screen;
}

VESKAppSettingsViewController::~VESKAppSettingsViewController() {
    // The delayed calls of reload() and keyboardWillHide() hold a bare pointer to this screen, so
    // they must be gone before it is.
    platform::MainLoop::main().cancelAll(this);
    // The flag is already false when viewDidUnload has run, so the player's notifications are not
    // ended twice for one begin.
    if (viewListMade_) platform::SystemMusicPlayer::shared().endGeneratingPlaybackNotifications();
}

std::string VESKAppSettingsViewController::creditsLine() { return "Settings screens built from specifier files"; }

// Dropping the reader makes the next settingsReader() call build one for the new file.
// openChildPane depends on this, as it shows different files in one reused child screen.
void VESKAppSettingsViewController::setFile(const std::string& file) {
    file_ = file;
    reader_.reset();
}

const std::shared_ptr<VESKSettingsReader>& VESKAppSettingsViewController::settingsReader() {
    // Made on first use, so setFile can still choose the file after construction; a screen without
    // a file name reads "Root".
    if (!reader_) reader_ = VESKSettingsReader::make(file_.empty() ? "Root" : file_);
    return reader_;
}

const std::shared_ptr<VESKSettingsStore>& VESKAppSettingsViewController::settingsStore() {
    // A store set from outside, as openChildPane does for its child, is kept. Only a screen
    // without one makes its own store on the user defaults.
    if (!store_) store_ = std::make_shared<VESKSettingsStoreUserDefaults>();
    return store_;
}

// ---- life cycle ----

void VESKAppSettingsViewController::loadView() {
    tableView_ = std::make_shared<ui::TableView>(ui::Rect{0, 0, 320, 416}, ui::TableViewStyle::Grouped);
    // The table gets weak references to this screen. The screen owns the table, so strong ones
    // would form a cycle and neither would be released.
    tableView_->setDataSource(weakAs<ui::TableViewDataSource>());
    tableView_->setTableDelegate(weakAs<ui::TableViewDelegate>());
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, 320, 416});
    root->setAutoresizesSubviews(true);
    tableView_->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    root->addSubview(tableView_);
    setView(root);
}

void VESKAppSettingsViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    // Remembers that an end call is owed for the begin call below. viewDidUnload and the
    // destructor both look at this flag, and whichever comes first makes the call.
    viewListMade_ = true;
    // The phone's volume buttons move the volume slider.
    platform::SystemMusicPlayer::shared().beginGeneratingPlaybackNotifications();
    volumeObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
        platform::SystemMusicPlayer::kVolumeDidChange, nullptr, [this](const platform::Notification&) { volumeChanged(); });
}

void VESKAppSettingsViewController::viewDidUnload() {
    tableView_.reset();
    valuesScreen_.reset();
    childScreen_.reset();
    if (viewListMade_) platform::SystemMusicPlayer::shared().endGeneratingPlaybackNotifications();
    viewListMade_ = false;
    // A bare pointer into a cell of the table dropped above; kept, it could outlive the slider and
    // volumeChanged would follow it.
    volumeSlider_ = nullptr;
    volumeObserver_ = {};
    shownObservers_.clear();
    keyboardShowObserver_ = {};
}

void VESKAppSettingsViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    if (tableView_) {
        tableView_->reloadData();
        // Brings back the full height. keyboardWillHide does nothing while another screen is on
        // top, so a frame made smaller for the keyboard could still be in place here.
        tableView_->setFrame(view()->bounds());
    }
    navigationItem().setRightBarButtonItem(nullptr);
    if (showDoneButton_)
        navigationItem().setRightBarButtonItem(std::make_shared<ui::BarButtonItem>(
            ui::BarButtonItem::SystemItem::Done, [this](ui::BarButtonItem&) { dismiss(); }));
    // Set at each appearance, because a pushed child settings screen takes the delegate role for
    // itself and openChildPane clears it before it pushes a screen of another class.
    if (auto* nav = navigationController()) nav->setDelegate(weakAs<ui::NavigationControllerDelegate>());
    if (title().empty()) setTitle(KVLocalizedString("Settings", "Settings"));
    // The row that opened a value list or a child pane is selected without animation and then
    // deselected with it, so its highlight fades as the rider comes back.
    if (currentIndexPath_ && animated && tableView_) {
        tableView_->selectRowAtIndexPath(currentIndexPath_, false, ui::TableViewScrollPosition::None);
        tableView_->deselectRowAtIndexPath(*currentIndexPath_, true);
    }
    currentIndexPath_.reset();
}

void VESKAppSettingsViewController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    auto& center = platform::NotificationCenter::defaultCenter();
    // Emptied first, so that a second appearance without a disappearance in between does not leave
    // two observers for one event.
    shownObservers_.clear();
    center.observe(shownObservers_, platform::kApplicationDidEnterBackground, nullptr,
                   [this](const platform::Notification&) { synchronizeSettings(); });
    // Values may have changed while the application was in the background, so the rows are read
    // again on return.
    center.observe(shownObservers_, platform::kApplicationWillEnterForeground, nullptr,
                   [this](const platform::Notification&) { reload(); });
    center.observe(shownObservers_, platform::kApplicationWillTerminate, nullptr,
                   [this](const platform::Notification&) { synchronizeSettings(); });
    center.observe(shownObservers_, ui::Keyboard::kWillHideNotification, nullptr,
                   [this](const platform::Notification& n) { keyboardWillHide(n); });
    // Kept apart from the other observers, because viewWillDisappear drops this one early while
    // the hiding of the keyboard is still handled until viewDidDisappear.
    keyboardShowObserver_ = center.addObserver(ui::Keyboard::kWillShowNotification, nullptr,
                                               [this](const platform::Notification& n) { keyboardWillShow(n); });
}

void VESKAppSettingsViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    // The order matters. First the screen stops reacting to a keyboard that appears, then the
    // active field gives up the keyboard, and last the delayed calls are cancelled, which also
    // catches a scroll that keyboardWillHide may have queued in the step before.
    keyboardShowObserver_ = {};
    if (currentFirstResponder_) currentFirstResponder_->resignFirstResponder();
    platform::MainLoop::main().cancelAll(this);
}

void VESKAppSettingsViewController::viewDidDisappear(bool animated) {
    ui::ViewController::viewDidDisappear(animated);
    shownObservers_.clear();
}

// Ends editing before the store is synchronized, so that the field is finished with when its value
// is written. The navigation delegate is cleared before the settings delegate is told, since
// closing this screen may show another one, and willShowViewController would then call dismiss()
// again.
void VESKAppSettingsViewController::dismiss() {
    if (currentFirstResponder_) currentFirstResponder_->resignFirstResponder();
    synchronizeSettings();
    if (auto* nav = navigationController()) nav->setDelegate({});
    if (auto d = delegate()) d->settingsViewControllerDidEnd(*this);
}

void VESKAppSettingsViewController::synchronizeSettings() { settingsStore()->synchronize(); }

void VESKAppSettingsViewController::reload() {
    // The delayed call is tied to this screen, so viewWillDisappear and the destructor can cancel
    // it. The table is looked up when the call runs, as the view may have been unloaded by then.
    platform::MainLoop::main().callAfter(kReloadDelay, this, [this] {
        if (tableView_) tableView_->reloadData();
    });
}

// ---- values ----

Value VESKAppSettingsViewController::storeValue(const VESKSpecifier& s) {
    Value v = settingsStore()->objectForKey(s.key());
    // Null from the store means that nothing is stored under the key. The specifier's default is
    // then shown, but it is not written.
    return v.isNull() ? s.defaultValue() : v;
}

// The callers write the store first and post afterwards, so the store and the settings object
// carry the same value by the time a save is checked.
void VESKAppSettingsViewController::postChange(const std::string& key, Value value) {
    // The key is the message's object: observers of the settings do not read it.
    platform::NotificationCenter::defaultCenter().post(FennowlarkSettings::kAppSettingChanged, &key,
                                                       platform::Dictionary{{key, std::move(value)}});
}

void VESKAppSettingsViewController::toggledValue(VESKSwitch& toggle) {
    auto s = settingsReader()->specifierForKey(toggle.key);
    if (!s) return;
    // Must be read before the write below. When nothing was stored this is the specifier's
    // default, so a rollback puts that default into the store.
    const Value before = storeValue(*s);
    // A specifier can name its own values for on and off, for example two texts. Where one is
    // null, a plain true or false is stored instead.
    const Value t = s->trueValue(), f = s->falseValue();
    if (toggle.isOn())
        t.isNull() ? settingsStore()->setBoolForKey(true, s->key()) : settingsStore()->setObjectForKey(t, s->key());
    else
        f.isNull() ? settingsStore()->setBoolForKey(false, s->key()) : settingsStore()->setObjectForKey(f, s->key());
    // The value is read back from the store and not taken from the switch, so that a specifier's
    // own on or off value reaches the settings object too.
    postChange(s->key(), settingsStore()->objectForKey(s->key()));
    keepChange(s->key(), before);
}

// Goes last in a change, after the store is written and the message posted. keepStoredSetting has
// already put `before` back when it answers a reason, so the reload reads the old value and the
// control jumps back to it.
void VESKAppSettingsViewController::keepChange(const std::string& key, const Value& before) {
    // A change that could not be saved is taken back: the row shows the value kept.
    const std::string why = keepStoredSetting(*settingsStore(), &key, key, before);
    if (why.empty()) return;
    if (tableView_) tableView_->reloadData();
    makeSettingNotSavedAlert(why)->show();
}

void VESKAppSettingsViewController::sliderChangedValue(VESKSlider& slider) {
    // The volume belongs to the music player and is no stored setting, so its movements are
    // ignored here; sliderDidTouchUpInside sets it when the finger is lifted. Other sliders store
    // and announce their value as it changes.
    if (slider.key == kVolumeKey) return;
    settingsStore()->setFloatForKey(slider.value(), slider.key);
    postChange(slider.key, Value(slider.value()));
}

void VESKAppSettingsViewController::sliderDidTouchUpInside(VESKSlider& slider) {
    if (slider.key == kVolumeKey) platform::SystemMusicPlayer::shared().setVolume(slider.value());
}

void VESKAppSettingsViewController::segmentedControlChangedValue(KVVESKSegmentedControl& control) {
    // The stored value is the position of the segment, counted from 0: choosing the third segment
    // stores 2, and the cell code later selects segment 2 again. Changing the order of the titles
    // in a specifier file therefore changes what stored values mean.
    const std::int64_t index = control.selectedSegmentIndex();
    const Value before = settingsStore()->objectForKey(control.key);
    settingsStore()->setIntegerForKey(index, control.key);
    postChange(control.key, Value(index));
    keepChange(control.key, before);
}

// Runs on each edit of the text and not at the end of editing, so half-typed texts are stored and
// announced as well. Observers of these settings must cope with unfinished values.
void VESKAppSettingsViewController::textChanged(VESKTextField& field) {
    settingsStore()->setObjectForKey(Value(field.text()), field.key);
    postChange(field.key, Value(field.text()));
}

void VESKAppSettingsViewController::playSoundButtonTapped(KVVESKControl& button) {
    if (!button.specifier) return;
    std::string text = button.specifier->vfbTextToSpeak();
    const std::string shortText = button.specifier->vfbTextToSpeakShort();
    auto settings = currentSettings();
    // The short text is used when the specifier has both texts and the rider has chosen short
    // feedback. In the other cases, also without a settings object, the long one stays. If the
    // chosen text is empty, nothing is spoken.
    if (button.specifier->has("KVVESKVfbTextToSpeak") && button.specifier->has("KVVESKVfbTextToSpeakShort") &&
        settings && settings->vfbShortFeedbackEnabled())
        text = shortText;
    if (text.empty()) return;
    postNotificationNameObjectUserObject(kNotifyVoiceFeedbackTextWithObject, this, Value(text));
}

void VESKAppSettingsViewController::volumeChanged() {
    const float volume = platform::SystemMusicPlayer::shared().volume();
    // The pointer is null until a cell for the volume row has been built. A slider that already
    // stands at the player's volume, as after the rider's own drag, is left alone.
    if (volumeSlider_ && volumeSlider_->value() != volume) volumeSlider_->setValue(volume);
}

// ---- table ----

int VESKAppSettingsViewController::numberOfSectionsInTableView(ui::TableView&) {
    return settingsReader()->numberOfSections();
}

int VESKAppSettingsViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
    return settingsReader()->numberOfRowsForSection(section);
}

// The text at the right of a child pane's row. For the voice and the sport type the stored value
// is no readable name, so the name is looked up; other keys show the stored value as text.
std::string VESKAppSettingsViewController::childPaneText(const VESKSpecifier& s) {
    const std::string key = s.key();
    if (key.empty()) return {};
    if (key == "vfbVoiceId") {
        auto module = VoiceFeedbackModule::sharedVoiceFeedbackModule();
        // The voice module, its manager and the current voice can each be missing; the row then
        // shows no text.
        auto manager = module ? module->voiceManager() : nullptr;
        auto voice = manager ? manager->currentVoice() : nullptr;
        return voice ? KVLocalizedString(voice->name(), "") : std::string();
    }
    if (key == "lastSportType") {
        auto settings = currentSettings();
        return settings ? KVSportTypesHelper::stringForSportType(settings->lastSportType()) : std::string();
    }
    return settingsStore()->objectForKey(key).toString();
}

std::shared_ptr<ui::TableViewCell> VESKAppSettingsViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& tv, const ui::IndexPath& ip) {
    auto s = settingsReader()->specifierForIndexPath(ip);
    // The table needs a cell for each row it asks about, so a row without a specifier gets an
    // empty one.
    if (!s) return std::make_shared<ui::TableViewCell>();
    const std::string type = s->type();
    // Cells are reused by specifier type, so a reused cell still shows another row of that type
    // and the branches below must set whatever depends on the row. Targets are added only when a
    // cell is made; adding them on reuse would run a handler several times for one touch.
    auto reused = tv.dequeueReusableCellWithIdentifier(type);

    if (type == vesk::kToggleSwitch) {
        auto cell = std::dynamic_pointer_cast<VESKPSToggleSwitchSpecifierViewCell>(reused);
        if (!cell) {
            cell = std::make_shared<VESKPSToggleSwitchSpecifierViewCell>(type);
            cell->setAccessoryType(ui::TableViewCellAccessory::None);
            cell->toggle->addTarget([this](ui::Control& c) { toggledValue(static_cast<VESKSwitch&>(c)); },
                                    ui::ValueChanged);
        }
        cell->label->setText(s->title());
        cell->toggle->setOn(s->boolValueFor(settingsStore()->objectForKey(s->key())));
        // toggledValue finds the setting through this key. Left from the cell's earlier row, it
        // would make the switch change that row's setting.
        cell->toggle->key = s->key();
        if (!s->detailDisclosureIcon().empty()) {
            auto play = std::make_shared<KVVESKControl>();
            play->setImage(ui::Image::named(s->detailDisclosureIcon()));
            play->key = s->key();
            play->specifier = s;
            play->addTarget([this](ui::Control& c) { playSoundButtonTapped(static_cast<KVVESKControl&>(c)); },
                            ui::TouchUpInside);
            cell->setAccessoryView(play);
        } else {
            // Takes away the play button that a reused cell may still have from a row with sound.
            cell->setAccessoryView(nullptr);
        }
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        return cell;
    }
    if (type == vesk::kMultiValue || type == vesk::kChildPane || type == vesk::kMailCompose ||
        type == vesk::kTextWithIcon) {
        auto cell = std::dynamic_pointer_cast<KVVESKPSTextWithIconViewCell>(reused);
        if (!cell) {
            cell = std::make_shared<KVVESKPSTextWithIconViewCell>(type);
            cell->setAccessoryType(ui::TableViewCellAccessory::DisclosureIndicator);
            // The text field serves as a plain label for the current value. With interaction off,
            // a touch on it selects the row and does not start editing.
            cell->textField->setUserInteractionEnabled(false);
            cell->textField->setEnabled(false);
        }
        cell->icon->setImage(s->iconImage().empty() ? ui::Image() : ui::Image::named(s->iconImage()));
        cell->label->setText(s->title());
        std::string value;
        if (type == vesk::kMultiValue) {
            value = s->titleForCurrentValue(storeValue(*s)).value_or("");
            // The titles in the specifier file are written in kilometres. For a rider with
            // imperial units just the unit text is exchanged, the number stays: "5 km" is shown as
            // "5 mi".
            if (s->key() == kDistanceKey && !isMetric()) value = replaceAll(value, "km", "mi");
        } else if (type == vesk::kChildPane) {
            value = childPaneText(*s);
        }
        cell->textField->setText(value);
        cell->setSelectionStyle(type == vesk::kMultiValue || type == vesk::kChildPane
                                    ? ui::TableViewCellSelectionStyle::Gray
                                    : ui::TableViewCellSelectionStyle::Blue);
        cell->setNeedsLayout();
        return cell;
    }
    if (type == vesk::kTitleValue || type == vesk::kOpenURL) {
        auto cell = std::dynamic_pointer_cast<VESKPSTitleValueSpecifierViewCell>(reused);
        if (!cell) {
            cell = std::make_shared<VESKPSTitleValueSpecifierViewCell>(type);
            cell->setAccessoryType(type == vesk::kOpenURL ? ui::TableViewCellAccessory::DisclosureIndicator
                                                          : ui::TableViewCellAccessory::None);
        }
        cell->textLabel().setText(s->title());
        std::string value;
        // Three sources for the text: a link row shows the specifier's default text, a row with
        // value and title lists shows the title that belongs to its value, or nothing when none
        // matches, and a remaining row shows the value itself.
        if (type == vesk::kOpenURL) {
            value = s->defaultStringValue();
        } else if (s->has("Values") || s->has("Titles")) {
            value = s->titleForCurrentValue(storeValue(*s)).value_or("");
        } else {
            value = storeValue(*s).toString();
        }
        if (auto* detail = cell->detailTextLabel()) detail->setText(value);
        // A link row can be tapped; a title and value row is for reading and takes no touches.
        cell->setUserInteractionEnabled(type == vesk::kOpenURL);
        cell->setNeedsLayout();
        return cell;
    }
    if (type == vesk::kTextField) {
        auto cell = std::dynamic_pointer_cast<VESKPSTextFieldSpecifierViewCell>(reused);
        if (!cell) {
            cell = std::make_shared<VESKPSTextFieldSpecifierViewCell>(type);
            cell->textField->setTextAlignment(ui::TextAlignment::Left);
            cell->textField->setReturnKeyType(ui::ReturnKeyType::Done);
            cell->setAccessoryType(ui::TableViewCellAccessory::None);
            cell->textField->addTarget([this](ui::Control& c) { textChanged(static_cast<VESKTextField&>(c)); },
                                       ui::EditingChanged);
        }
        cell->label->setText(s->title());
        cell->textField->setText(storeValue(*s).toString());
        cell->textField->key = s->key();
        // This screen answers the field's editing callbacks. They keep track of the active field,
        // which the keyboard handlers need to scroll its row into view.
        cell->textField->setDelegate(weakAs<ui::TextFieldDelegate>());
        cell->textField->setSecureTextEntry(s->isSecure());
        cell->textField->setKeyboardType(s->keyboardType());
        cell->textField->setAutocapitalizationType(s->autocapitalizationType());
        cell->textField->setAutocorrectionType(s->autoCorrectionType());
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        cell->setNeedsLayout();
        return cell;
    }
    if (type == vesk::kSlider) {
        auto cell = std::dynamic_pointer_cast<VESKPSSliderSpecifierViewCell>(reused);
        if (!cell) {
            cell = std::make_shared<VESKPSSliderSpecifierViewCell>(type);
            cell->slider->addTarget([this](ui::Control& c) { sliderChangedValue(static_cast<VESKSlider&>(c)); },
                                    ui::ValueChanged);
            cell->slider->addTarget([this](ui::Control& c) { sliderDidTouchUpInside(static_cast<VESKSlider&>(c)); },
                                    ui::TouchUpInside);
        }
        cell->minImage->setImage(s->minimumValueImage().empty() ? ui::Image() : ui::Image::named(s->minimumValueImage()));
        cell->maxImage->setImage(s->maximumValueImage().empty() ? ui::Image() : ui::Image::named(s->maximumValueImage()));
        cell->label->setText(s->has("Title") ? s->title() : std::string());
        // The limits are set before the value. A slider that holds its value within its limits
        // would otherwise cut it to the range of the row the cell showed before.
        cell->slider->setMinimumValue(s->minimumValue());
        cell->slider->setMaximumValue(s->maximumValue());
        if (s->key() == kVolumeKey) {
            cell->slider->setValue(platform::SystemMusicPlayer::shared().volume());
            // Lets volumeChanged move this slider when the player's volume changes elsewhere, such
            // as by the phone's buttons.
            volumeSlider_ = cell->slider.get();
        } else {
            // The cell that showed the volume now serves another setting. Without this the volume
            // buttons would go on moving its slider.
            if (volumeSlider_ == cell->slider.get()) volumeSlider_ = nullptr;
            cell->slider->setValue(float(storeValue(*s).toDouble()));
        }
        cell->slider->key = s->key();
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        cell->setNeedsLayout();
        return cell;
    }
    if (type == vesk::kTextWithIconAndSegmentedControl) {
        auto cell = std::dynamic_pointer_cast<KVVESKPSTextWithIconAndSegmentedControlCell>(reused);
        if (!cell) {
            cell = std::make_shared<KVVESKPSTextWithIconAndSegmentedControlCell>(type);
            cell->segmentedControl->addTarget(
                [this](ui::Control& c) { segmentedControlChangedValue(static_cast<KVVESKSegmentedControl&>(c)); },
                ui::ValueChanged);
        }
        cell->icon->setImage(s->iconImage().empty() ? ui::Image() : ui::Image::named(s->iconImage()));
        cell->label->setText(s->title());
        auto& control = *cell->segmentedControl;
        // A reused control still has the segments of its earlier row, and the new ones would be
        // added to them. The selection follows after the segments are in, since it refers to their
        // positions.
        control.removeAllSegments();
        const auto& titles = s->multipleTitles();
        for (std::size_t i = 0; i < titles.size(); ++i)
            control.insertSegmentWithTitle(titles[i].toString(), int(i));
        control.setSelectedSegmentIndex(int(storeValue(*s).toInt()));
        control.key = s->key();
        control.setTintColor(ui::Color::rgb255(65, 46, 34));
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        cell->setNeedsLayout();
        return cell;
    }
    // The delegate builds the cell for a custom row. Without a delegate, or when it answers none,
    // control falls through to the plain titled cell at the end.
    if (type == vesk::kCustomView) {
        if (auto d = delegate())
            if (auto cell = d->tableViewCellForSpecifier(tv, *s)) return cell;
    }
    if (type == vesk::kButton) {
        auto cell = reused ? reused : std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, type);
        cell->textLabel().setText(s->title());
        cell->textLabel().setTextAlignment(ui::TextAlignment::Center);
        return cell;
    }
    // A type that no branch above has handled still gets a row with its title, so the row count of
    // the reader and the cells stay in step.
    auto cell = reused ? reused : std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, type);
    cell->textLabel().setText(s->title());
    return cell;
}

std::string VESKAppSettingsViewController::tableViewTitleForHeaderInSection(ui::TableView&, int section) {
    return settingsReader()->titleForSection(section);
}

std::string VESKAppSettingsViewController::tableViewTitleForFooterInSection(ui::TableView&, int section) {
    std::string footer = settingsReader()->footerTextForSection(section);
    // The credits go below the last section, for example section 3 of 4. A footer text of that
    // section is kept and set apart from them by an empty line.
    if (showCreditsFooter_ && section == settingsReader()->numberOfSections() - 1)
        footer = footer.empty() ? creditsLine() : footer + "\n\n" + creditsLine();
    return footer;
}

float VESKAppSettingsViewController::tableViewHeightForRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) {
    auto s = settingsReader()->specifierForIndexPath(ip);
    if (s && s->type() == vesk::kCustomView) {
        auto d = delegate();
        auto h = d ? d->tableViewHeightForSpecifier(tv, *s) : std::nullopt;
        // A custom row has no height of its own: without a delegate, or without an answer from it,
        // the row collapses to 0.
        return h.value_or(0);
    }
    return tv.rowHeight();
}

std::shared_ptr<ui::View> VESKAppSettingsViewController::tableViewViewForHeaderInSection(ui::TableView& tv, int section) {
    auto d = delegate();
    return d ? d->tableViewViewForHeaderForKey(tv, settingsReader()->keyForSection(section)) : nullptr;
}

float VESKAppSettingsViewController::tableViewHeightForHeaderInSection(ui::TableView& tv, int section) {
    const std::string key = settingsReader()->keyForSection(section);
    if (auto d = delegate(); d && d->tableViewViewForHeaderForKey(tv, key)) {
        auto h = d->tableViewHeightForHeaderForKey(tv, key);
        // A missing or zero height from the delegate is not final; the height is then measured
        // from the section's title, as for a header without a view.
        if (h && *h != 0) return *h;
    }
    const std::string title = settingsReader()->titleForSection(section);
    if (title.empty()) return 0;
    const ui::Font font = ui::Font::bold(17);
    // A table narrower than the inset would give a width of zero or less, so at least 1 is used
    // for measuring.
    const float width = std::max(1.0f, tv.bounds().width() - kHeaderTitleInset);
    // Rounded up so that the last line is not cut: a measured 20.3 becomes 21 before the extra
    // space is added.
    return std::ceil(ui::measureText(title, font, {width, 0}, ui::LineBreakMode::WordWrap).height) + kHeaderTitleExtra;
}

std::optional<ui::IndexPath> VESKAppSettingsViewController::tableViewWillSelectRowAtIndexPath(ui::TableView&,
                                                                                              const ui::IndexPath& ip) {
    auto s = settingsReader()->specifierForIndexPath(ip);
    // These rows have nothing to open. A switch is changed by its own control, and a title and
    // value row is for reading, so neither can be selected.
    if (s && (s->type() == vesk::kToggleSwitch || s->type() == vesk::kTitleValue)) return std::nullopt;
    return ip;
}

void VESKAppSettingsViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) {
    auto s = settingsReader()->specifierForIndexPath(ip);
    if (!s) return;
    const std::string type = s->type();
    // Rows that open a value list or a settings pane stay selected and are deselected in
    // viewWillAppear on return. Links, buttons and mail rows leave this table in place, so they
    // are deselected here.
    if (type == vesk::kMultiValue) {
        openValueList(s, ip);
    } else if (type == vesk::kChildPane) {
        openChildPane(s, ip);
    } else if (type == vesk::kTextField) {
        // A tap anywhere in the row starts editing, not just one on the field. The cast also
        // covers a row for which the table has no cell at the moment; nothing happens then.
        if (auto* cell = dynamic_cast<VESKPSTextFieldSpecifierViewCell*>(tv.cellForRowAtIndexPath(ip)))
            cell->textField->becomeFirstResponder();
    } else if (type == vesk::kOpenURL) {
        tv.deselectRowAtIndexPath(ip, true);
        // The link to open comes from the specifier's file entry, while the row displays its
        // default text.
        ui::Application::shared().openURL(s->file());
    } else if (type == vesk::kButton) {
        tv.deselectRowAtIndexPath(ip, true);
        tapButton(*s);
    } else if (type == vesk::kMailCompose) {
        tv.deselectRowAtIndexPath(ip, true);
        openMail(*s);
    } else {
        tv.deselectRowAtIndexPath(ip, false);
    }
}

void VESKAppSettingsViewController::tapButton(const VESKSpecifier& s) {
    // A delegate that handles button taps takes precedence, and the action named in the specifier
    // is then not run. Without such a delegate the class and action names are looked up; a button
    // without a class, or with no action found, does nothing.
    if (auto d = delegate(); d && d->handlesButtonTaps()) {
        d->settingsViewControllerButtonTappedForKey(*this, s.key());
        return;
    }
    const std::string cls = s.buttonClass();
    if (cls.empty()) return;
    if (auto action = VESKSpecifier::buttonActionFor(cls, s.buttonAction())) action(*this, s.key());
}

void VESKAppSettingsViewController::openValueList(const std::shared_ptr<VESKSpecifier>& s, const ui::IndexPath& ip) {
    // One values screen is made on first use and pointed at the tapped specifier each time, so the
    // specifier, reader and store must be set before it is pushed.
    if (!valuesScreen_) valuesScreen_ = std::make_shared<VESKSpecifierValuesViewController>();
    valuesScreen_->setCurrentSpecifier(s);
    valuesScreen_->setSettingsReader(settingsReader());
    valuesScreen_->setSettingsStore(settingsStore());
    // Remembered for viewWillAppear, which lets the highlight of this row fade when the rider
    // returns.
    currentIndexPath_ = ip;
    if (auto* nav = navigationController()) nav->pushViewController(valuesScreen_, true);
}

std::shared_ptr<VESKAppSettingsViewController> VESKAppSettingsViewController::makeChildSettingsScreen() {
    return std::make_shared<VESKAppSettingsViewController>();
}

void VESKAppSettingsViewController::openChildPane(const std::shared_ptr<VESKSpecifier>& s, const ui::IndexPath& ip) {
    auto* nav = navigationController();
    const std::string cls = s->viewControllerClass();
    if (!cls.empty()) {
        if (auto child = ui::ControllerRegistry::shared().make(cls)) {
            // The new screen gets whatever it can take, as the casts find out: first its selector,
            // file and key, then the settings delegate and the store. All of this happens before
            // the push, so the screen has it when it appears.
            const std::string selector = s->viewControllerSelector();
            if (!selector.empty())
                if (auto* init = dynamic_cast<VESKFileKeyInitializable*>(child.get()))
                    init->initWithSelectorFileKey(selector, s->file(), s->key());
            if (auto* taker = dynamic_cast<VESKSettingsDelegateTaker*>(child.get())) taker->setSettingsDelegate(delegate_);
            if (auto* taker = dynamic_cast<VESKSettingsStoreTaker*>(child.get())) taker->setSettingsStore(settingsStore());
            if (nav) {
                // The pushed screen may be of any class, and willShowViewController would take one
                // that is no settings screen for leaving the settings and call dismiss().
                // viewWillAppear sets the delegate again on return.
                nav->setDelegate({});
                nav->pushViewController(child, true);
            }
            return;
        }
    }
    // A class that resolves to nothing is a file pane; without a file nothing opens.
    if (s->file().empty()) {
        // Nothing is pushed, so viewWillAppear will not run to clear the highlight; it is cleared
        // here.
        if (tableView_) tableView_->deselectRowAtIndexPath(ip, true);
        return;
    }
    // The child is made once and reused for later panes. It writes to this screen's store and
    // reports to the same delegate, so a change made there goes the same way as one made here.
    if (!childScreen_) {
        childScreen_ = makeChildSettingsScreen();
        childScreen_->setShowDoneButton(false);
        childScreen_->setSettingsStore(settingsStore());
        childScreen_->setDelegate(delegate_);
    }
    currentIndexPath_ = ip;
    // Also drops the child's reader, so that the reload in its viewWillAppear shows the new file
    // and not the pane opened before.
    childScreen_->setFile(s->file());
    childScreen_->setTitle(s->title());
    childScreen_->setShowCreditsFooter(false);
    if (nav) nav->pushViewController(childScreen_, true);
}

void VESKAppSettingsViewController::openMail(const VESKSpecifier& s) {
    // Checked before anything is built: without a mail account the rider gets an explanation and
    // no mail sheet.
    if (!ui::MailComposeViewController::canSendMail()) {
        auto alert = ui::AlertView::make(
            KVLocalizedString("Mail not configured", "Mail not configured"),
            KVLocalizedString("This device is not configured for sending Email. Please configure the Mail settings in the Settings app.",
                              "This device is not configured for sending Email. Please configure the Mail settings in the Settings app."),
            {}, KVLocalizedString("OK", "OK"), {});
        alert->show();
        return;
    }
    auto mail = std::make_shared<ui::MailComposeViewController>();
    if (s.has("VESKMailComposeSubject")) mail->setSubject(s.localizedObjectForKey("VESKMailComposeSubject"));
    // Reads a list of addresses from the specifier. A missing entry, or one that is no array,
    // gives an empty list.
    auto recipients = [&](const char* key) {
        std::vector<std::string> out;
        if (const auto* a = s.specifierDict().count(key) ? s.specifierDict().at(key).asArray() : nullptr)
            for (const auto& r : *a) out.push_back(r.toString());
        return out;
    };
    if (s.has("VESKMailComposeToRecipents")) mail->setToRecipients(recipients("VESKMailComposeToRecipents"));
    if (s.has("VESKMailComposeCcRecipents")) mail->setCcRecipients(recipients("VESKMailComposeCcRecipents"));
    const std::string body = s.localizedObjectForKey("VESKMailComposeBody");
    auto d = delegate();
    if (!body.empty()) {
        // The delegate can replace the body, but it is asked only when the specifier has a body
        // text. Without one the mail starts with no body, whatever the delegate would answer.
        auto given = d ? d->mailComposeBody() : std::nullopt;
        const bool html = s.specifierDict().count("VESKMailComposeBodyIsHTML") &&
                          s.specifierDict().at("VESKMailComposeBodyIsHTML").toBool();
        mail->setMessageBody(given.value_or(body), html);
    }
    ui::ViewController* presenter = d ? d->viewControllerForMailComposeView() : nullptr;
    if (!presenter) presenter = this;
    // A presenter other than this screen answers the mail sheet if it has the needed interface.
    // The pointer built for it points at that interface but shares ownership with the presenter,
    // so it counts as one owner with it. Otherwise this screen answers.
    if (auto* mailDelegate = dynamic_cast<ui::MailComposeDelegate*>(presenter); mailDelegate && presenter != this) {
        // The presenting screen answers the sheet itself.
        mail->setMailComposeDelegate(std::shared_ptr<ui::MailComposeDelegate>(presenter->shared_from_this(), mailDelegate));
    } else {
        mail->setMailComposeDelegate(weakAs<ui::MailComposeDelegate>());
    }
    presenter->presentViewController(mail, true);
}

void VESKAppSettingsViewController::mailComposeControllerDidFinishWithResult(ui::MailComposeViewController& mc,
                                                                             ui::MailComposeResult, const std::string&) {
    // Sent, saved, cancelled or failed, the sheet is closed in the same way; the result is not
    // looked at.
    mc.dismissViewController(true);
}

// ---- text fields and the keyboard ----

bool VESKAppSettingsViewController::textFieldShouldBeginEditing(ui::TextField& tf) {
    tf.setTextAlignment(ui::TextAlignment::Left);
    // Set before editing begins, so that the field is known when the keyboard comes up and
    // keyboardWillShow looks for its row.
    currentFirstResponder_ = &tf;
    return true;
}

void VESKAppSettingsViewController::textFieldDidBeginEditing(ui::TextField& tf) {
    auto visible = tableView_ ? tableView_->indexPathsForVisibleRows() : std::vector<ui::IndexPath>{};
    if (!visible.empty()) {
        // Keeps the first visible row, to which keyboardWillHide scrolls back after the table has
        // moved for the keyboard.
        topRowWhenEditing_ = visible.front();
    } else {
        // With no visible row there is no place to return to: the first row is noted instead and
        // editing ends at once.
        topRowWhenEditing_ = ui::IndexPath{0, 0};
        tf.resignFirstResponder();
    }
}

bool VESKAppSettingsViewController::textFieldShouldReturn(ui::TextField& tf) {
    tf.resignFirstResponder();
    return true;
}

void VESKAppSettingsViewController::textFieldDidEndEditing(ui::TextField& tf) {
    // When the rider goes straight from one field to another, the new field may be noted before
    // the old one ends. The comparison keeps the old field from clearing the new one.
    if (currentFirstResponder_ == &tf) currentFirstResponder_ = nullptr;
}

void VESKAppSettingsViewController::keyboardWillShow(const platform::Notification& n) {
    auto* nav = navigationController();
    // The keyboard may belong to a screen pushed over this one; the table is then left as it is.
    if (!tableView_ || (nav && nav->topViewController() != this)) return;
    const ui::Rect keyboard = rectFromArray(n.userInfo[ui::Keyboard::kFrameEndKey]);
    const double duration = n.userInfo[ui::Keyboard::kAnimationDurationKey].toDouble(ui::Keyboard::kAnimationDuration);
    ui::Window* window = view()->window();
    if (!window) return;
    const ui::Rect inWindow = tableView_->convertRectTo(tableView_->bounds(), window);
    const float gapBelow = window->bounds().maxY() - inWindow.maxY();
    ui::Rect frame = tableView_->frame();
    // Only the part of the keyboard that covers the table is taken off. With the window's bottom
    // at 480, the table's at 431 and a keyboard 216 high, the gap is 49 and the table loses 167.
    // Its bottom is then at 264, so a repeated message finds a gap of 216 and takes off nothing
    // more.
    frame.size.height -= std::max(0.0f, keyboard.height() - gapBelow);
    // The animation holds its own reference to the table, which stays alive even if the view is
    // unloaded meanwhile.
    auto table = tableView_;
    ui::Animation::animate(duration, [table, frame] { table->setFrame(frame); });
    // A scroll back to the old top row may still be waiting from the last time the keyboard was
    // hidden. It would pull the table away from the field now being edited.
    platform::MainLoop::main().cancelAll(this);
    // Climbs from the active field through the views around it to the nearest table cell, then
    // brings that cell's row to the middle of the reduced table.
    if (currentFirstResponder_)
        for (ui::View* v = currentFirstResponder_->superview(); v; v = v->superview())
            if (auto* cell = dynamic_cast<ui::TableViewCell*>(v)) {
                if (auto ip = tableView_->indexPathForCell(cell))
                    tableView_->scrollToRowAtIndexPath(*ip, ui::TableViewScrollPosition::Middle, true);
                break;
            }
}

void VESKAppSettingsViewController::keyboardWillHide(const platform::Notification& n) {
    auto* nav = navigationController();
    if (!tableView_ || (nav && nav->topViewController() != this)) return;
    const double duration = n.userInfo[ui::Keyboard::kAnimationDurationKey].toDouble(ui::Keyboard::kAnimationDuration);
    auto table = tableView_;
    const ui::Rect bounds = view()->bounds();
    ui::Animation::animate(duration, [table, bounds] { table->setFrame(bounds); });
    // The scroll waits until after the keyboard has started to leave and the table grows back. It
    // is tied to this screen, so that keyboardWillShow, viewWillDisappear and the destructor can
    // cancel it.
    platform::MainLoop::main().callAfter(kScrollAfterKeyboardDelay, this, [this] {
        if (tableView_ && topRowWhenEditing_)
            tableView_->scrollToRowAtIndexPath(*topRowWhenEditing_, ui::TableViewScrollPosition::Top, true);
    });
}

// ---- navigation ----

void VESKAppSettingsViewController::willShowViewController(ui::NavigationController&, ui::ViewController& vc, bool) {
    // Leaving the settings screens for anything else ends this screen.
    if (dynamic_cast<VESKAppSettingsViewController*>(&vc) || dynamic_cast<VESKSpecifierValuesViewController*>(&vc))
        return;
    // Other settings panes and value lists have returned above, as they are still part of the
    // settings. What remains is a screen outside them, so the store is synchronized and the
    // settings delegate is told.
    dismiss();
}
