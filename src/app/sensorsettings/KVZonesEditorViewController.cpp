#include "app/sensorsettings/KVZonesEditorViewController.h"

#include <mutex>

#include "app/elements/StorageAlerts.h"
#include "app/settingskit/SettingChange.h"
#include "app/settingsscreens/FennowlarkToolkitStylesheet.h"

#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkSettings.h"
#include "framework/core/KVNotifications.h"
#include "framework/formatter/KVLocalizedText.h"
#include "framework/sensors/KVCadenceModule.h"
#include "platform/NotificationCenter.h"
#include "ui/Animation.h"
#include "ui/BarButtonItem.h"
#include "ui/ControllerRegistry.h"
#include "ui/NavigationItem.h"
#include "ui/Screen.h"

namespace {

constexpr float kEditorRowSpacing = 44;
constexpr float kEditorFirstRowY = 50;
constexpr float kEditorPanelHeight = 44 + ui::PickerView::kHeight;

std::string editorWithUnit(int value, const std::string& unit) { return std::to_string(value) + " " + unit; }

}  // namespace

KVZonesEditorViewController::KVZonesEditorViewController(const std::string& name, std::vector<std::string> borderKeys,
                                                         std::vector<std::string> zoneKeys,
                                                         std::vector<std::string> zoneComments, std::string unitKey,
                                                         std::string unitComment)
    : ui::ViewController(name),
      borderKeys_(std::move(borderKeys)),
      zoneKeys_(std::move(zoneKeys)),
      zoneComments_(std::move(zoneComments)),
      unitKey_(std::move(unitKey)),
      unitComment_(std::move(unitComment)),
      borders_(borderKeys_.size(), 0) {}

std::shared_ptr<KVFrameworkSettings> KVZonesEditorViewController::settings() {
    auto framework = KVFramework::sharedKVFramework();
    return framework ? framework->settings() : nullptr;
}

// The highest border on top; each zone's name between its two borders; the value panel below
// the view until a border is chosen.
void KVZonesEditorViewController::loadView() {
    ui::ViewController::loadView();
    view()->setBackgroundColor(ui::Color(0.16f, 0.13f, 0.11f, 1));
    const ui::Rect bounds = view()->bounds();
    backgroundImageView_ = std::make_shared<ui::ImageView>(ui::Rect{0, 0, 320, bounds.height()});
    backgroundImageView_->setBackgroundColor(std::nullopt);
    view()->addSubview(backgroundImageView_);
    const int n = int(borderKeys_.size());
    contentView_ = std::make_shared<ui::View>(ui::Rect{0, 0, 320, kEditorFirstRowY + n * kEditorRowSpacing});
    contentView_->setBackgroundColor(std::nullopt);
    view()->addSubview(contentView_);
    headerLabel_ = std::make_shared<ui::Label>(ui::Rect{20, 12, 280, 26});
    headerLabel_->setBackgroundColor(std::nullopt);
    headerLabel_->setTextColor(ui::Color(0.95f, 0.9f, 0.86f, 1));
    headerLabel_->setFont(ui::Font::bold(17));
    contentView_->addSubview(headerLabel_);
    for (int i = 0; i < n; ++i) {
        const float y = kEditorFirstRowY + (n - 1 - i) * kEditorRowSpacing;
        auto button = ui::Button::make(ui::Button::Type::Custom, {190, y, 110, 34});
        button->setBackgroundImage(ui::Image::named("button_cancel_route.png").stretchable(15, 15));
        button->setBackgroundImage(ui::Image::named("button_zone_selected.png").stretchable(15, 15), ui::StateSelected);
        button->setTitleColor(ui::Color::white());
        button->titleLabel().setFont(ui::Font::bold(15));
        button->addTarget([this, i](ui::Control&) { showPicker(i); }, ui::TouchUpInside);
        contentView_->addSubview(button);
        buttons_.push_back(button);
    }
    for (int z = 0; z + 1 < n; ++z) {
        const float y = kEditorFirstRowY + (n - 1 - z) * kEditorRowSpacing - kEditorRowSpacing / 2;
        auto label = std::make_shared<ui::Label>(ui::Rect{20, y, 160, 34});
        label->setBackgroundColor(std::nullopt);
        label->setTextColor(ui::Color(0.8f, 0.75f, 0.7f, 1));
        label->setFont(ui::Font::bold(15));
        contentView_->addSubview(label);
        zoneLabels_.push_back(label);
    }
    movingView_ = std::make_shared<ui::View>(ui::Rect{0, bounds.height(), 320, kEditorPanelHeight});
    movingView_->setBackgroundColor(ui::Color(0.24f, 0.2f, 0.17f, 1));
    movingView_->setHidden(true);
    doneButton_ = ui::Button::make(ui::Button::Type::Custom, {230, 6, 80, 32});
    doneButton_->setBackgroundImage(ui::Image::named("button_cancel_route.png").stretchable(15, 15));
    doneButton_->setTitleColor(ui::Color::white());
    doneButton_->addTarget([this](ui::Control&) { doneClicked(); }, ui::TouchUpInside);
    pickerView_ = std::make_shared<ui::PickerView>(ui::Rect{0, 44, 320, ui::PickerView::kHeight});
    pickerView_->setShowsSelectionIndicator(true);
    movingView_->addSubview(doneButton_);
    movingView_->addSubview(pickerView_);
    view()->addSubview(movingView_);
}

void KVZonesEditorViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    doneButton_->setTitle(KVLocalizedString("Done", "Done"));
    for (std::size_t z = 0; z < zoneLabels_.size(); ++z) zoneLabels_[z]->setText(KVLocalizedString(zoneKeys_[z], zoneComments_[z]));
    loadEditor();
    if (dataSource_) {
        dataSource_->setDelegate(std::dynamic_pointer_cast<KVValuePickerDelegate>(shared_from_this()));
        pickerView_->setDataSource(dataSource_);
        pickerView_->setDelegate(dataSource_);
    }
    refreshButtons();
    if (ui::Screen::main().bounds().height() == 568) {
        for (auto* v : {static_cast<ui::View*>(backgroundImageView_.get()), contentView_.get()}) {
            const ui::Rect f = v->frame();
            v->setFrame({f.x(), f.y() + kTallScreenShift, f.width(), f.height()});
        }
    }
}

void KVZonesEditorViewController::viewDidUnload() {
    backgroundImageView_.reset();
    contentView_.reset();
}

void KVZonesEditorViewController::readBorders() {
    auto s = settings();
    if (!s) return;
    for (std::size_t i = 0; i < borders_.size(); ++i) borders_[i] = borderSetting(*s, int(i));
}

void KVZonesEditorViewController::refreshButtons() {
    const std::string unit = KVLocalizedString(unitKey_, unitComment_);
    for (std::size_t i = 0; i < buttons_.size(); ++i) buttons_[i]->setTitle(editorWithUnit(borders_[i], unit));
}

void KVZonesEditorViewController::showPicker(int index) {
    const int n = int(borders_.size());
    if (index < 0 || index >= n || !dataSource_) return;
    if (pressingTheEditedButtonIsDone() && index == current_) return doneClicked();
    if (current_ >= 0) buttons_[std::size_t(current_)]->setSelected(false);
    buttons_[std::size_t(index)]->setSelected(true);
    current_ = index;
    // The list stops one short of its maximum: a border stays strictly between its neighbours.
    const int lowest = index == 0 ? 1 : borders_[std::size_t(index - 1)] + 1;
    const int highest = index == n - 1 ? kHighestBorder : borders_[std::size_t(index + 1)];
    dataSource_->setDefaultValue(borders_[std::size_t(index)]);
    dataSource_->setMinValue(lowest);
    dataSource_->setMaxValue(highest);
    pickerView_->reloadAllComponents();
    dataSource_->updatePickerViewWithDefaultValue(*pickerView_);
    const float h = view()->bounds().height();
    auto panel = movingView_;
    panel->setFrame({0, h, 320, kEditorPanelHeight});
    panel->setHidden(false);
    ui::AnimationOptions easeOut;
    easeOut.curve = ui::AnimationCurve::EaseOut;
    ui::Animation::animate(kPanelSeconds, 0, easeOut, [panel, h] { panel->setFrame({0, h - kEditorPanelHeight, 320, kEditorPanelHeight}); });
}

void KVZonesEditorViewController::pickerSelectedValue(KVValuePickerDataSource& picker, float value) {
    if (current_ < 0) return;
    buttons_[std::size_t(current_)]->setTitle(picker.stringForValue(value));
    borders_[std::size_t(current_)] = static_cast<int>(value);
}

platform::Dictionary KVZonesEditorViewController::borderSettings() const {
    platform::Dictionary names;
    for (const std::string& key : borderKeys_) names[key] = platform::Value();
    addSettingsToPost(names);
    return currentSettingValues(names);
}

void KVZonesEditorViewController::postBorders(std::optional<platform::Dictionary> before) {
    platform::Dictionary changes;
    for (std::size_t i = 0; i < borders_.size(); ++i) changes[borderKeys_[i]] = platform::Value(borders_[i]);
    addSettingsToPost(changes);
    const std::string why = changeSettings(this, changes, std::move(before));
    if (why.empty()) return;
    readBorders();
    refreshButtons();
    makeSettingNotSavedAlert(why)->show();
}

void KVZonesEditorViewController::doneClicked() {
    postBorders();
    if (current_ < 0) return;
    buttons_[std::size_t(current_)]->setSelected(false);
    current_ = -1;
    const float h = view()->bounds().height();
    auto panel = movingView_;
    ui::AnimationOptions easeIn;
    easeIn.curve = ui::AnimationCurve::EaseIn;
    ui::Animation::animate(kPanelSeconds, 0, easeIn, [panel, h] { panel->setFrame({0, h, 320, kEditorPanelHeight}); });
}

// ---- heart rate ----

void HeartrateZonesSettingsViewController::registerLayout() {
    ui::ControllerRegistry::shared().add("HeartrateZonesSettingsViewController",
                                         [] { return std::make_shared<HeartrateZonesSettingsViewController>(); });
}

HeartrateZonesSettingsViewController::HeartrateZonesSettingsViewController()
    : KVZonesEditorViewController(
          "HeartrateZonesSettingsViewController",
          {"heartRateZoneBegin", "heartRateZone12", "heartRateZone23", "heartRateZone34", "heartRateZone45", "heartRateZoneEnd"},
          {"Easy", "Fat Burning", "Aerobic", "Anaerobic", "Red Line"},
          {"Heartrate zone 1: Easy", "Heartrate zone 2: Fat Burning", "Heartrate zone 3: Aerobic",
           "Heartrate zone 4: Anaerobic", "Heartrate zone 5: Red Line"},
          "bpm", "unit bpm (beats per minute)") {}

int HeartrateZonesSettingsViewController::borderSetting(KVFrameworkSettings& s, int index) const {
    switch (index) {
        case 0: return s.heartRateZoneBegin();
        case 1: return s.heartRateZone12();
        case 2: return s.heartRateZone23();
        case 3: return s.heartRateZone34();
        case 4: return s.heartRateZone45();
        default: return s.heartRateZoneEnd();
    }
}

void HeartrateZonesSettingsViewController::loadEditor() {
    const std::string title = KVLocalizedString("Heart Rate Zones", "Heart Rate Zones");
    headerLabel_->setText(title);
    setTitle(title);
    if (auto s = settings()) maxHeartRate_ = s->heartRateZoneMax();
    readBorders();
    auto list = std::make_shared<HeartBeatPickerDataSource>();
    list->setDefaultHeartRate(0);
    dataSource_ = list;
}

void HeartrateZonesSettingsViewController::addSettingsToPost(platform::Dictionary& changes) const {
    changes["heartRateZoneMax"] = platform::Value(maxHeartRate_);
}

// ---- cadence ----

void CadenceZonesSettingsViewController::registerLayout() {
    ui::ControllerRegistry::shared().add("CadenceZonesSettingsViewController",
                                         [] { return std::make_shared<CadenceZonesSettingsViewController>(); });
}

CadenceZonesSettingsViewController::CadenceZonesSettingsViewController()
    : KVZonesEditorViewController("CadenceZonesSettingsViewController",
                                  {"cadenceZoneBegin", "cadenceZone12", "cadenceZone23", "cadenceZone34", "cadenceZoneEnd"},
                                  {"Low", "Normal", "High", "Very High"}, {"Low", "Normal", "High", "Very High"}, "rpm",
                                  "unit rpm") {}

int CadenceZonesSettingsViewController::borderSetting(KVFrameworkSettings& s, int index) const {
    switch (index) {
        case 0: return s.cadenceZoneBegin();
        case 1: return s.cadenceZone12();
        case 2: return s.cadenceZone23();
        case 3: return s.cadenceZone34();
        default: return s.cadenceZoneEnd();
    }
}

void CadenceZonesSettingsViewController::loadEditor() {
    static std::once_flag toolkitSheet;
    std::call_once(toolkitSheet, [] { ToolkitDefaultStyleSheet::setGlobalStyleSheet(std::make_shared<FennowlarkToolkitStylesheet>()); });
    auto s = settings();
    if (s && s->cadenceZoneEnd() == 0) resetToDefaultValues();
    else readBorders();
    auto list = std::make_shared<CadencePickerDataSource>();
    list->setDefaultCadence(0);
    dataSource_ = list;
    navigationItem().setRightBarButtonItem(std::make_shared<ui::BarButtonItem>(
        KVLocalizedString("Reset", "Reset"), ui::BarButtonItem::Style::Bordered,
        [this](ui::BarButtonItem&) { resetToDefaultValues(); }));
    headerLabel_->setText(KVLocalizedString("Set your Cadence Zones", "Set your Cadence Zones"));
    setTitle(KVLocalizedString("Cadence Zones", "Cadence Zones"));
}

void CadenceZonesSettingsViewController::resetToDefaultValues() {
    auto s = settings();
    if (!s) return;
    platform::Dictionary before = borderSettings();
    KVCadenceModule::setDefaultCadenceZoneValuesInSettings(*s);
    readBorders();
    refreshButtons();
    postBorders(std::move(before));
}
