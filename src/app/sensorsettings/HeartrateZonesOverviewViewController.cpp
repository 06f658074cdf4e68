/*
 * Builds the zone screen in code and runs the path from a tapped rate to new borders. loadView
 * makes the views, and viewDidLoad then fills in unknown defaults, wires the screen up as delegate
 * and writes the texts. A tap on a rate row goes through chooseRate, which sets the picker's mode
 * and range, and Done stores the picked value through changeSettings. Only a stored rate leads to
 * the recalculation question, and only its second button rewrites the borders. Values are read
 * from the shared settings each time they are shown; the screen itself keeps just the rate being
 * picked and its range.
 */
#include "app/sensorsettings/HeartrateZonesOverviewViewController.h"

#include "app/elements/StorageAlerts.h"
#include "app/settingskit/SettingChange.h"
#include "app/settingsscreens/FennowlarkToolkitStylesheet.h"

#include <algorithm>
#include <cstdio>

#include "app/sensorsettings/KVZonesEditorViewController.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkDelegate.h"
#include "framework/core/KVFrameworkSettings.h"
#include "framework/core/KVNotifications.h"
#include "framework/formatter/KVLocalizedText.h"
#include "framework/records/KVUser.h"
#include "framework/sensors/KVHeartrateModule.h"
#include "ui/Animation.h"
#include "ui/ControllerRegistry.h"
#include "ui/NavigationController.h"

namespace {

// Null when there is no framework, so each caller tests the result before reading a rate or
// border. It is fetched anew on each use and not kept in a member.
std::shared_ptr<KVFrameworkSettings> overviewSettings() {
    auto framework = KVFramework::sharedKVFramework();
    return framework ? framework->settings() : nullptr;
}

// Holds text as lookup keys with their translator comments. KVLocalizedString gets the pair when a
// label or description is set, so the table itself needs no localization at start-up.
struct ZoneInfo {
    const char* name;
    const char* nameComment;
    ui::Color colour;
    const char* description;
    const char* descriptionComment;
};

// Indexed by zone number minus one, which is also the button's tag: tag 2 is zone 3, Aerobic. The
// order must stay in step with zoneButtons_ and zoneLabels_, and loadView and localizeUI read
// exactly five entries.
const ZoneInfo kZones[] = {
    {"Easy", "Heartrate zone 1: Easy", ui::Color(0 / 255.0f, 194 / 255.0f, 223 / 255.0f, 1),
     "If you are a beginner, it has been long since the last time you exercised or you are in a recovery period, the easy "
     "zone is ideal for you; here you will increase your fitness levels as well as burn fat.",
     "Description for heart rate zone 1 (Easy)"},
    {"Fat Burning", "Heartrate zone 2: Fat Burning", ui::Color(15 / 255.0f, 197 / 255.0f, 32 / 255.0f, 1),
     "If your objective is endurance training, the fat burning zone is ideal for you; it improves the long term supply of "
     "energy to the working muscles, your heart will benefit and at the same time the stored body fat is being burned as "
     "the main source of energy.",
     "Description for heart rate zone 2 (Fat Burning)"},
    {"Aerobic", "Heartrate zone 3: Aerobic", ui::Color(179 / 255.0f, 223 / 255.0f, 0 / 255.0f, 1),
     "If you want to increase your cardiovascular capacity and your pace, the aerobic zone is ideal for you; here you will "
     "improve your muscle strength without stopping burning stored body fat.",
     "Description for heart rate zone 3 (Aerobic)"},
    {"Anaerobic", "Heartrate zone 4: Anaerobic", ui::Color(255 / 255.0f, 187 / 255.0f, 4 / 255.0f, 1),
     "If increasing your anaerobic threshold (AT) is what you want, the anaerobic zone is ideal for you, training in this "
     "zone will delay the point (AT) where your body cannot remove lactic Acid from the working muscles quickly enough.",
     "Description for heart rate zone 4 (Anaerobic)"},
    {"Red Line", "Heartrate zone 5: Red Line", ui::Color(222 / 255.0f, 23 / 255.0f, 23 / 255.0f, 1),
     "Do not try training in the red line zone unless you are a professional athlete, here you will increase your pace and "
     "develop speed, but be careful, you should only train for short intervals and not stay long in this zone.",
     "Description for heart rate zone 5 (Red Line)"},
};

// Five rows from kZoneTop fill 14 to 164, which leaves room above the rate table at 176. A larger
// value here means moving the fixed positions in loadView too.
constexpr float kZoneRowHeight = 30;
constexpr float kZoneTop = 14;
// A bar of 44 for the Done button with the picker below it. The same height is used to park the
// panel under the screen and to slide it in, so both ends of the animation agree.
constexpr float kRatePanelHeight = 44 + ui::PickerView::kHeight;
constexpr float kEditButtonRoom = 56;  // the edit button and its margins, below the description

}  // namespace

// Creates the screen through make_shared, which the shared_from_this calls in viewDidLoad and
// donePickingHeartrate depend on.
void HeartrateZonesOverviewViewController::registerLayout() {
    ui::ControllerRegistry::shared().add("HeartrateZonesOverviewViewController",
                                         [] { return std::make_shared<HeartrateZonesOverviewViewController>(); });
}

HeartrateZonesOverviewViewController::HeartrateZonesOverviewViewController()
    : ui::ViewController("HeartrateZonesOverviewViewController") {}

// The settings observer captures this, and an open question reports back to this screen as its
// delegate. Both ties are cut here so that neither calls into a destroyed object.
HeartrateZonesOverviewViewController::~HeartrateZonesOverviewViewController() {
    observers_.clear();
    if (recalculateAlert_) recalculateAlert_->setDelegate({});
}

// Zone 5 on top down to zone 1, each a coloured button with its name, the borders at the
// right between them; the two rates; the description; the edit button; the rate picker below.
void HeartrateZonesOverviewViewController::loadView() {
    ui::ViewController::loadView();
    view()->setBackgroundColor(ui::Color(0.16f, 0.13f, 0.11f, 1));
    const ui::Color light(0.95f, 0.9f, 0.86f, 1);
    zoneButtons_.resize(5);
    zoneLabels_.resize(5);
    for (int z = 0; z < 5; ++z) {
        // Zone 5 (z = 4) lands at 14 and zone 1 (z = 0) at 14 + 4 * 30 = 134. The button is 2
        // shorter than its row, which leaves a gap between the colours.
        const float y = kZoneTop + (4 - z) * kZoneRowHeight;
        auto button = ui::Button::make(ui::Button::Type::Custom, {20, y, 200, kZoneRowHeight - 2});
        button->setBackgroundColor(kZones[z].colour);
        button->setCornerRadius(4);
        button->setTag(z);
        button->addTarget([this](ui::Control& c) { changeDescriptionText(c.tag()); }, ui::TouchUpInside);
        view()->addSubview(button);
        auto name = std::make_shared<ui::Label>(ui::Rect{30, y + 4, 180, 20});
        name->setBackgroundColor(std::nullopt);
        name->setTextColor(ui::Color(0.1f, 0.08f, 0.07f, 1));
        name->setFont(ui::Font::bold(14));
        // The name lies over the button as a sibling view, so it must let touches through or a tap
        // on the text would not select the zone.
        name->setUserInteractionEnabled(false);
        view()->addSubview(name);
        zoneButtons_[std::size_t(z)] = button;
        zoneLabels_[std::size_t(z)] = name;
    }
    for (int b = 0; b < 6; ++b) {
        // The label is 18 high, so subtracting 9 centres it on the line between two zones. Border
        // 0 is centred at 164 under zone 1, border 5 at 14 above zone 5.
        const float y = kZoneTop + (5 - b) * kZoneRowHeight - 9;
        auto label = std::make_shared<ui::Label>(ui::Rect{228, y, 80, 18});
        label->setBackgroundColor(std::nullopt);
        label->setTextColor(light);
        label->setFont(ui::Font::bold(12));
        view()->addSubview(label);
        borderLabels_.push_back(label);
    }
    // A light card behind the transparent table: the values are black.
    auto card = std::make_shared<ui::View>(ui::Rect{10, 176, 300, 2 * kRowHeight});
    card->setBackgroundColor(ui::Color(0.93f, 0.9f, 0.86f, 1));
    card->setCornerRadius(6);
    view()->addSubview(card);
    tableView_ = std::make_shared<ui::TableView>(ui::Rect{10, 176, 300, 2 * kRowHeight});
    tableView_->setBackgroundColor(std::nullopt);
    view()->addSubview(tableView_);
    // The description takes the room left above the edit button, which keeps to the bottom: in
    // the settings tab the screen ends at the tab bar, and the button must stay above it.
    const float bottom = view()->bounds().height();
    // The 256 is where the description starts, 8 below the table's end at 176 + 72. With a view
    // 416 high the description gets 416 - 56 - 256 = 104, and the button sits at 368 to 408 with 8
    // to spare. The floor of 40 keeps some text visible on a very low view.
    const float descriptionHeight = std::max(40.0f, bottom - kEditButtonRoom - 256);
    descriptionBorderView_ = std::make_shared<ui::View>(ui::Rect{10, 256, 300, descriptionHeight});
    descriptionBorderView_->setAutoresizingMask(ui::FlexibleHeight);
    descriptionBorderView_->setBackgroundColor(ui::Color(0.3f, 0.26f, 0.23f, 1));
    descriptionBorderView_->setCornerRadius(4);
    descriptionTextView_ = std::make_shared<ui::TextView>(ui::Rect{3, 3, 294, descriptionHeight - 6});
    descriptionTextView_->setAutoresizingMask(ui::FlexibleHeight);
    descriptionTextView_->setBackgroundColor(ui::Color(0.2f, 0.17f, 0.15f, 1));
    descriptionTextView_->setTextColor(light);
    descriptionBorderView_->addSubview(descriptionTextView_);
    view()->addSubview(descriptionBorderView_);
    editHeartRateZonesButton_ =
        std::make_shared<ToolkitStyledButton>(ui::Rect{60, 256 + descriptionHeight + 8, 200, 40});
    // Together with the flexible height of the description this keeps the button's distance to the
    // bottom edge when the view is resized after loading.
    editHeartRateZonesButton_->setAutoresizingMask(ui::FlexibleTopMargin);
    editHeartRateZonesButton_->titleLabel().setFont(ui::Font::bold(15));
    editHeartRateZonesButton_->addTarget([this](ui::Control&) { editHeartRateZonesClicked(); }, ui::TouchUpInside);
    view()->addSubview(editHeartRateZonesButton_);

    // The panel starts just under the visible area and is added last, so it covers the description
    // and the edit button once chooseRate slides it up.
    const float h = view()->bounds().height();
    pickerParentView_ = std::make_shared<ui::View>(ui::Rect{0, h, 320, kRatePanelHeight});
    pickerParentView_->setBackgroundColor(ui::Color(0.24f, 0.2f, 0.17f, 1));
    pickerDoneButton_ = ui::Button::make(ui::Button::Type::Custom, {230, 6, 80, 32});
    pickerDoneButton_->setBackgroundImage(ui::Image::named("button_cancel_route.png").stretchable(15, 15));
    pickerDoneButton_->setTitleColor(ui::Color::white());
    pickerDoneButton_->addTarget([this](ui::Control&) { donePickingHeartrate(); }, ui::TouchUpInside);
    pickerView_ = std::make_shared<ui::PickerView>(ui::Rect{0, 44, 320, ui::PickerView::kHeight});
    pickerView_->setShowsSelectionIndicator(true);
    pickerParentView_->addSubview(pickerDoneButton_);
    pickerParentView_->addSubview(pickerView_);
    view()->addSubview(pickerParentView_);
}

void HeartrateZonesOverviewViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    // An unknown maximum is filled before anything shows it.
    auto settings = overviewSettings();
    auto framework = KVFramework::sharedKVFramework();
    auto delegate = framework ? framework->delegate() : nullptr;
    if (settings)
        KVHeartrateModule::calculateDefaultHeartRateZoneValuesForUserWithSettings(delegate ? delegate->currentUser() : nullptr,
                                                                                  *settings, delegate.get());
    descriptionTextView_->setFont(ui::Font::system(12));
    // The toolkit's sheet is the program's from here on; the button wears its simple style.
    auto sheet = std::make_shared<FennowlarkToolkitStylesheet>();
    ToolkitDefaultStyleSheet::setGlobalStyleSheet(sheet);
    // The member is typed as a plain ui::Button, while the style setter belongs to
    // ToolkitStyledButton, the type loadView really creates.
    if (auto* styled = dynamic_cast<ToolkitStyledButton*>(editHeartRateZonesButton_.get()))
        for (unsigned state : {0u, 1u}) styled->setStyleForState(sheet->ambrevoldSimpleButton(state), state);
    editHeartRateZonesButton_->setTitle(KVLocalizedString("Edit Zones", "Edit Heart Rate Zones"));
    // Both cells are made once and kept. They must exist before updateRateValues runs below, since
    // that returns without writing anything when there are fewer than two.
    for (int row = 0; row < 2; ++row) {
        auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1);
        cell->textLabel().setText(row == 0 ? KVLocalizedString("Max HR", "short text for Maximum Heart Rate")
                                           : KVLocalizedString("Resting HR", "sort text for Resting Heart Rate"));
        cell->textLabel().setFont(ui::Font::bold(12));
        cell->textLabel().setTextColor(ui::Color(0.3f, 0.22f, 0.17f, 1));
        if (auto* value = cell->detailTextLabel()) {
            value->setFont(ui::Font::bold(12));
            value->setTextColor(ui::Color::black());
        }
        cell->setAccessoryType(ui::TableViewCellAccessory::DisclosureIndicator);
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Gray);
        cell->setBackgroundColor(std::nullopt);
        tableCells_.push_back(cell);
    }
    tableView_->setDataSource(std::dynamic_pointer_cast<ui::TableViewDataSource>(shared_from_this()));
    tableView_->setTableDelegate(std::dynamic_pointer_cast<ui::TableViewDelegate>(shared_from_this()));
    pickerView_->setDataSource(std::dynamic_pointer_cast<ui::PickerViewDataSource>(shared_from_this()));
    pickerView_->setDelegate(std::dynamic_pointer_cast<ui::PickerViewDelegate>(shared_from_this()));
    pickerView_->setFixedLabel(KVLocalizedString("bpm", "unit bpm (beats per minute)"), 0, "   99999");
    updateRateValues();
    updateBorderLabels();
    // Rereads the borders when a settings notification arrives, whichever screen caused it. The
    // registration lives in observers_ and ends with that bag.
    platform::NotificationCenter::defaultCenter().observe(observers_, kNotifySettingsData, nullptr,
                                                          [this](const platform::Notification&) { updateBorderLabels(); });
    localizeUI();
    pickerMinValue_ = 30;
    pickerMaxValue_ = 250;
}

void HeartrateZonesOverviewViewController::localizeUI() {
    for (int z = 0; z < 5; ++z) zoneLabels_[std::size_t(z)]->setText(KVLocalizedString(kZones[z].name, kZones[z].nameComment));
    pickerDoneButton_->setTitle(KVLocalizedString("Done", "Done"));
    descriptionTextView_->setText(KVLocalizedString(
        "Click on a heart rate zone to see a description",
        "Info that the user should click on one of the heart rate zones to see a description"));
}

// The title is set on each appearance, not once at load, because editHeartRateZonesClicked blanks
// it before pushing the editor.
void HeartrateZonesOverviewViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    setTitle(KVLocalizedString("Heart Rate Zones", "Heart Rate Zones"));
    platform::NotificationCenter::defaultCenter().post(kNotifyDisableShowSensorDialog, this);
}

// Counterpart of the post in viewWillAppear: the sensor dialog is disabled only while this screen
// is showing, so the two posts must stay paired.
void HeartrateZonesOverviewViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    platform::NotificationCenter::defaultCenter().post(kNotifyEnableShowSensorDialog, this);
}

// Zero and negative values, among them kUnknownRate, show as "--"; 60 shows as "60" followed by
// the localized unit.
std::string HeartrateZonesOverviewViewController::rateText(int value) const {
    if (value < 1) return "--";
    return std::to_string(value) + " " + KVLocalizedString("bpm", "unit bpm (beats per minute)");
}

// Shows what is stored, not what was picked, so after a failed save the row falls back to the old
// rate. Does nothing without settings or before the cells exist.
void HeartrateZonesOverviewViewController::updateRateValues() {
    auto s = overviewSettings();
    if (!s || tableCells_.size() < 2) return;
    if (auto* v = tableCells_[0]->detailTextLabel()) v->setText(rateText(s->heartRateZoneMax()));
    if (auto* v = tableCells_[1]->detailTextLabel()) v->setText(rateText(s->restingHeartRate()));
}

void HeartrateZonesOverviewViewController::updateBorderLabels() {
    auto s = overviewSettings();
    if (!s || borderLabels_.size() < 6) return;
    // Lowest border first, matching borderLabels_: index 1 is the border between zones 1 and 2,
    // index 4 the one between 4 and 5.
    const int borders[] = {s->heartRateZoneBegin(), s->heartRateZone12(), s->heartRateZone23(),
                           s->heartRateZone34(),    s->heartRateZone45(), s->heartRateZoneEnd()};
    for (int b = 0; b < 6; ++b) borderLabels_[std::size_t(b)]->setText(rateText(borders[b]));
}

// Hands out the prepared cell for the row, and null for a row outside the two.
std::shared_ptr<ui::TableViewCell> HeartrateZonesOverviewViewController::tableViewCellForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath& ip) {
    return ip.row >= 0 && ip.row < int(tableCells_.size()) ? tableCells_[std::size_t(ip.row)] : nullptr;
}

void HeartrateZonesOverviewViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) {
    tv.deselectRowAtIndexPath(ip, true);
    chooseRate(ip.row);
}

// ---- choosing a rate ----

int HeartrateZonesOverviewViewController::pickerRowCount() const {
    // Both ends count, hence the + 1: a maximum list from 75 to 250 has 176 rows. A resting list
    // whose upper end lies below 30, as with an unknown maximum, gives 0 values here and keeps
    // only its "Unknown" row.
    const int values = std::max(0, pickerMaxValue_ - pickerMinValue_ + 1);
    return isMaxHRPicked_ ? values : values + 1;  // "Unknown" first in the resting list
}

int HeartrateZonesOverviewViewController::valueForPickerRow(int row) const {
    // The extra first row shifts the resting list by one: with a minimum of 30, row 1 is 30 and
    // row 31 is 60. In the maximum list row 0 is already the minimum. Must match pickerRowCount.
    if (!isMaxHRPicked_) return row == 0 ? kUnknownRate : pickerMinValue_ + row - 1;
    return pickerMinValue_ + row;
}

std::string HeartrateZonesOverviewViewController::titleForPickerRow(int row) const {
    const int value = valueForPickerRow(row);
    if (value == kUnknownRate) return KVLocalizedString("Unknown", "Unknown");
    char text[16];
    // Pads the number to the eight characters of the "   99999" sample given to setFixedLabel in
    // viewDidLoad. The buffer of 16 holds even the longest int: 3 spaces, 11 characters and the
    // terminator.
    std::snprintf(text, sizeof text, "   %5d", value);
    return text;
}

// Prepares the picker for one rate and slides it in. The mode and range are set before the reload,
// because the row count and titles the picker then asks for are computed from them. Rows other
// than 0 and 1 are ignored.
void HeartrateZonesOverviewViewController::chooseRate(int row) {
    auto s = overviewSettings();
    if (!s || (row != 0 && row != 1)) return;
    if (row == 0) {
        isMaxHRPicked_ = true;
        pickedHeartrate_ = s->heartRateZoneMax();
        pickerMaxValue_ = 250;
        // Keeps the maximum at least 15 above the resting rate: a resting rate of 60 starts the
        // list at 75. A resting rate of 30 or less, which includes unknown, starts it at 90.
        pickerMinValue_ = s->restingHeartRate() <= 30 ? 90 : s->restingHeartRate() + 15;
    } else {
        isMaxHRPicked_ = false;
        pickedHeartrate_ = s->restingHeartRate();
        pickerMinValue_ = 30;
        // The same gap of 15 from the other side: with a maximum of 190 the resting list ends at
        // 175.
        pickerMaxValue_ = s->heartRateZoneMax() - 15;
    }
    pickerView_->reloadAllComponents();
    int selected = 0;
    if (pickedHeartrate_ > pickerMinValue_)
        for (int r = 0; r < pickerRowCount(); ++r)
            if (valueForPickerRow(r) == pickedHeartrate_) selected = r;
    // Comes after the reload, since the row index only has meaning in the new list. A stored
    // maximum of 190 in a list from 75 selects row 115.
    pickerView_->selectRowInComponent(selected, 0, false);
    const float h = view()->bounds().height();
    auto panel = pickerParentView_;
    // Set outside the animation, so the panel jumps under the screen and the slide starts there
    // even if it was already open or the view's height has changed since loadView.
    panel->setFrame({0, h, 320, kRatePanelHeight});
    ui::Animation::beginAnimations("showPickerView");
    ui::Animation::setAnimationDuration(kPickerSeconds);
    ui::Animation::setAnimationCurve(ui::AnimationCurve::EaseOut);
    panel->setFrame({0, h - kRatePanelHeight, 320, kRatePanelHeight});
    ui::Animation::commitAnimations();
}

// Only remembers the value; nothing is stored until Done is pressed.
void HeartrateZonesOverviewViewController::pickerViewDidSelectRowInComponent(ui::PickerView&, int row, int) {
    pickedHeartrate_ = valueForPickerRow(row);
}

// Hides the panel, stores the picked rate and, when that worked, asks about the borders. Since
// chooseRate preloads pickedHeartrate_ with the stored rate, Done without scrolling writes that
// same rate again and still asks.
void HeartrateZonesOverviewViewController::donePickingHeartrate() {
    const float h = view()->bounds().height();
    auto panel = pickerParentView_;
    ui::Animation::beginAnimations("hidePickerView");
    ui::Animation::setAnimationDuration(kPickerSeconds);
    ui::Animation::setAnimationCurve(ui::AnimationCurve::EaseIn);
    panel->setFrame({0, h, 320, kRatePanelHeight});
    ui::Animation::commitAnimations();
    // The mode set by chooseRate decides which setting is written. The "Unknown" row stores
    // kUnknownRate, that is -1.
    platform::Dictionary change{{isMaxHRPicked_ ? "heartRateZoneMax" : "restingHeartRate", platform::Value(pickedHeartrate_)}};
    const std::string why = changeSettings(this, change);
    updateRateValues();
    if (!why.empty()) {
        // The rate stays as stored; there is nothing to recalculate the zones for.
        makeSettingNotSavedAlert(why)->show();
        return;
    }
    // "No" is button 0 and "Recalculate" button 1, which the click handler relies on. The alert is
    // kept in a member so that its answer can be recognized and the destructor can detach it.
    recalculateAlert_ = ui::AlertView::make(
        KVLocalizedString("Recalculate heart rate zones?",
                          "Title of alert that asks if the heart rate zones should be recalculated because max heart rate or "
                          "resting heart rate has changed."),
        "", std::dynamic_pointer_cast<ui::AlertViewDelegate>(shared_from_this()), KVLocalizedString("No", "No"),
        {KVLocalizedString("Recalculate", "Alert button title to recalculate heart rate zones")});
    recalculateAlert_->show();
}

void HeartrateZonesOverviewViewController::alertViewClickedButtonAtIndex(ui::AlertView& alert, int index) {
    // Answers from another alert are ignored; only the question asked by donePickingHeartrate may
    // change the borders.
    if (&alert != recalculateAlert_.get()) return;
    recalculateAlert_.reset();
    if (index != 1) return;  // "No" leaves the borders
    auto s = overviewSettings();
    if (!s) return;
    auto framework = KVFramework::sharedKVFramework();
    auto delegate = framework ? framework->delegate() : nullptr;
    // Taken before the recalculation overwrites the six borders, because afterwards
    // keepSavedSettings would have no old values to go back to.
    const platform::Dictionary before = currentSettingValues(
        platform::Dictionary{{"heartRateZoneBegin", {}}, {"heartRateZone12", {}}, {"heartRateZone23", {}},
                             {"heartRateZone34", {}}, {"heartRateZone45", {}}, {"heartRateZoneEnd", {}}});
    KVHeartrateModule::recalculateZonesAccordingToMaxHeartRateAndRestingHeartRateForSettings(
        s->heartRateZoneMax(), s->restingHeartRate(), *s, delegate.get());
    // The new borders were saved with all settings; when they could not be, the old ones stay.
    const std::string why = keepSavedSettings(this, before);
    // Runs after keepSavedSettings, so the labels show whichever borders finally stand, new or
    // restored.
    updateBorderLabels();
    if (!why.empty()) makeSettingNotSavedAlert(why)->show();
}

// ---- descriptions and the editor ----

void HeartrateZonesOverviewViewController::changeDescriptionText(int tag) {
    if (tag >= 0 && tag < 5) {
        descriptionBorderView_->setBackgroundColor(kZones[tag].colour);
        descriptionTextView_->setText(KVLocalizedString(kZones[tag].description, kZones[tag].descriptionComment));
    }
    // A long description may have been scrolled; without this the next one would open partway
    // down.
    descriptionTextView_->setContentOffset({0, 0}, false);
}

void HeartrateZonesOverviewViewController::editHeartRateZonesClicked() {
    // Blanked only for the time the editor is on top; viewWillAppear puts the title back on
    // return.
    setTitle("");
    if (auto* nav = navigationController()) nav->pushViewController(std::make_shared<HeartrateZonesSettingsViewController>(), true);
}
