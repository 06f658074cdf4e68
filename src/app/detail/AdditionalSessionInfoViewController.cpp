/*
 * Edits a ride's additional values on working copies and writes them into the ride only when the
 * editor is done. viewDidLoad builds the views and loads the copies; a picker's value comes back
 * through pickerSelectedValue, which files it by the button currently selected, while the option
 * rows and the note field are read at saving. doneClicked stores the ride, uploads it if the
 * conditions hold, and ends in finish, which tells the delegate. The keyboard and the picker panel
 * both shrink the same scroll view by relative amounts, so each opening needs exactly one matching
 * close.
 */
#include "app/detail/AdditionalSessionInfoViewController.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/database/DBModule.h"
#include "app/elements/StorageAlerts.h"
#include "app/ride/RideScreenSettings.h"
#include "app/stylesheet/KVStyleSheet.h"
#include "framework/common/KVLocalization.h"
#include "framework/common/KVUnitConverter.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkDelegate.h"
#include "framework/core/KVStorageDelegate.h"
#include "framework/records/KVSession.h"
#include "framework/records/KVUser.h"
#include "framework/server/KVServerModule.h"
#include "ui/AlertView.h"
#include "ui/Animation.h"
#include "ui/BarButtonItem.h"
#include "ui/Keyboard.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/Screen.h"

namespace {

const ui::Color addInfo_kBrown = ui::Color::rgb255(65, 46, 34);
// As much room below the note field as the field brought into sight asks (20 points, 10 of
// them the page's own margin).
constexpr float addInfo_kContentHeight = 444;
// The 44 points are the panel's toolbar. The scroll view loses this height when the panel opens
// and gets the same back when it closes.
constexpr float addInfo_kPickerPanelHeight = 44 + ui::PickerView::kHeight;
constexpr double addInfo_kSlideSeconds = 0.3;

std::shared_ptr<ui::Label> addInfo_label(const ui::Rect& frame, float size, bool bold = true) {
    auto l = std::make_shared<ui::Label>(frame);
    l->setBackgroundColor(std::nullopt);
    l->setFont(bold ? ui::Font::bold(size) : ui::Font::system(size));
    l->setTextColor(ui::Color::white(0.3f));
    return l;
}

// The row "weather" with code 2 and state "gray" gives "weather_2_gray.png". The order of the
// codes is the order of the options on screen, and the array must hold five.
std::vector<std::string> addInfo_images(const char* row, const int* codes, const char* state) {
    std::vector<std::string> names;
    for (int i = 0; i < 5; ++i) names.push_back(std::string(row) + "_" + std::to_string(codes[i]) + "_" + state + ".png");
    return names;
}

}  // namespace

AdditionalSessionInfoViewController::AdditionalSessionInfoViewController()
    : ui::ViewController("AdditionalSessionInfoViewController") {}

AdditionalSessionInfoViewController::~AdditionalSessionInfoViewController() {
    if (currentPickerDataSource_) currentPickerDataSource_->setDelegate({});
}

// Needs contentView_ to exist. The dash stays as the title while no value is known. The button's
// address also serves as its identity: showPicker and pickerSelectedValue compare pointers to
// learn which value is meant.
std::shared_ptr<ui::Button> AdditionalSessionInfoViewController::valueButton(const ui::Rect& frame) {
    auto b = std::make_shared<ui::Button>(ui::Button::Type::RoundedRect, frame);
    b->setTitle("-");
    b->setTitleColor(ui::Color::white(0.2f));
    b->setTitleColor(ui::Color::rgb255(224, 83, 59), ui::StateSelected);
    b->addTarget([this](ui::Control& c) { showPicker(static_cast<ui::Button*>(&c)); }, ui::TouchUpInside);
    contentView_->addSubview(b);
    return b;
}

void AdditionalSessionInfoViewController::viewDidLoad() {
    const ui::Rect b = view()->bounds();
    view()->setBackgroundColor(addInfo_kBrown);
    scrollView_ = std::make_shared<ui::ScrollView>(b);
    scrollView_->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    scrollView_->setBackgroundColor(addInfo_kBrown);
    view()->addSubview(scrollView_);
    float height = addInfo_kContentHeight;
    if (hideCadenceAndHeartrate_) height -= 155;
    else if (hideCadence_) height -= 85;
    contentView_ = std::make_shared<ui::View>(ui::Rect(10, 10, 300, height));
    contentView_->setBackgroundColor(ui::Color::rgb255(236, 232, 228));
    contentView_->setCornerRadius(5);
    scrollView_->addSubview(contentView_);
    // The content starts 10 points down, and 20 more leave the same margin under it: a height of
    // 444 scrolls over 464.
    scrollView_->setContentSize({contentView_->frame().width(), contentView_->frame().height() + 20});

    // The three option rows, each under its caption.
    const int weatherCodes[5] = {0, 1, 2, 3, 4};
    // Pointers to the members, so that the loop can create each view and leave it in its own
    // member.
    std::shared_ptr<VisualOptionView>* rows[3] = {&feeling_, &weather_, &surface_};
    const char* names[3] = {"feeling", "weather", "surface"};
    // The feeling's options stand in another order than its stored codes, hence the table; for
    // weather and surface the option's index is the code itself.
    const int* codes[3] = {kFeelingCodeOfOption, weatherCodes, weatherCodes};
    auto self = std::static_pointer_cast<AdditionalSessionInfoViewController>(shared_from_this());
    for (int r = 0; r < 3; ++r) {
        // Each row takes 74 points: the captions lie at 6, 80 and 154, the options at 24, 98 and
        // 172. The last one ends at 218, above the temperature line at 230.
        auto caption = addInfo_label(ui::Rect(12, 6 + r * 74, 276, 18), 13);
        contentView_->addSubview(caption);
        // localizeUI gives out its texts by position in captions_, so the order of these
        // insertions, here and further down, must match the order of its list.
        captions_.push_back(caption);
        *rows[r] = std::make_shared<VisualOptionView>(ui::Rect(0, 24 + r * 74, 300, 46));
        (*rows[r])->setNormalOptionImagesAndSelectedOptionImages(addInfo_images(names[r], codes[r], "gray"),
                                                                  addInfo_images(names[r], codes[r], "selected"));
        (*rows[r])->setDelegate(self);
        contentView_->addSubview(*rows[r]);
    }

    // Temperature, then heart rate and cadence with average and maximum.
    auto tempCaption = addInfo_label(ui::Rect(12, 230, 130, 30), 13);
    contentView_->addSubview(tempCaption);
    captions_.push_back(tempCaption);
    temperatureButton_ = valueButton(ui::Rect(150, 230, 80, 30));
    temperatureUnit_ = addInfo_label(ui::Rect(236, 230, 50, 30), 14, false);
    contentView_->addSubview(temperatureUnit_);
    // The first index is the row, heart rate or cadence, and the second the column, average or
    // maximum.
    std::shared_ptr<ui::Button>* buttons[2][2] = {{&avgHeartRateButton_, &maxHeartRateButton_}, {&avgCadenceButton_, &maxCadenceButton_}};
    for (int r = 0; r < 2; ++r) {
        const float y = 268 + r * 58;
        auto caption = addInfo_label(ui::Rect(12, y, 276, 18), 13);
        contentView_->addSubview(caption);
        captions_.push_back(caption);
        for (int c = 0; c < 2; ++c) {
            // The columns start at 12 and 156; within each, the short caption comes first, the
            // button 32 points further and the unit at 96.
            const float x = 12 + c * 144;
            auto which = addInfo_label(ui::Rect(x, y + 22, 30, 30), 12, false);
            auto unit = addInfo_label(ui::Rect(x + 96, y + 22, 40, 30), 12, false);
            contentView_->addSubview(which);
            contentView_->addSubview(unit);
            captions_.push_back(which);
            captions_.push_back(unit);
            *buttons[r][c] = valueButton(ui::Rect(x + 32, y + 22, 60, 30));
        }
    }
    auto noteCaption = addInfo_label(ui::Rect(12, 384, 276, 18), 13);
    contentView_->addSubview(noteCaption);
    captions_.push_back(noteCaption);
    noteField_ = std::make_shared<ui::TextField>(ui::Rect(12, 404, 276, 30));
    noteField_->setBorderStyle(ui::TextBorderStyle::RoundedRect);
    noteField_->setReturnKeyType(ui::ReturnKeyType::Done);
    noteField_->setDelegate(self);
    contentView_->addSubview(noteField_);
    if (hideCadenceAndHeartrate_ || hideCadence_) {
        for (auto* bt : {&avgCadenceButton_, &maxCadenceButton_}) (*bt)->setHidden(true);
        if (hideCadenceAndHeartrate_)
            for (auto* bt : {&avgHeartRateButton_, &maxHeartRateButton_}) (*bt)->setHidden(true);
    }

    // The picker panel waits below the visible area.
    pickerPanel_ = std::make_shared<ui::View>(ui::Rect(0, b.height(), b.width(), addInfo_kPickerPanelHeight));
    pickerPanel_->setBackgroundColor(ui::Color::rgb255(220, 216, 212));
    pickerPanel_->setHidden(true);
    auto toolbar = std::make_shared<ui::View>(ui::Rect(0, 0, b.width(), 44));
    toolbar->setBackgroundColor(addInfo_kBrown);
    pickerHeadline_ = addInfo_label(ui::Rect(12, 0, b.width() - 100, 44), 15);
    pickerHeadline_->setTextColor(ui::Color::white());
    auto close = std::make_shared<ui::Button>(ui::Button::Type::Custom, ui::Rect(b.width() - 80, 7, 70, 30));
    close->setTitle(KVLocalizedStringWithComment("Done", "Done"));
    close->addTarget([this](ui::Control&) { hidePicker(); }, ui::TouchUpInside);
    toolbar->addSubview(pickerHeadline_);
    toolbar->addSubview(close);
    pickerPanel_->addSubview(toolbar);
    pickerView_ = std::make_shared<ui::PickerView>();
    pickerView_->setFrame(ui::Rect(0, 44, b.width(), ui::PickerView::kHeight));
    pickerView_->setShowsSelectionIndicator(true);
    pickerPanel_->addSubview(pickerView_);
    view()->addSubview(pickerPanel_);

    activityView_ = std::make_shared<ui::View>(b);
    activityView_->setBackgroundColor(ui::Color(0, 0, 0, 0.6f));
    auto spinner = std::make_shared<ui::ActivityIndicatorView>();
    spinner->setFrame(ui::Rect(b.width() / 2 - 10, b.height() / 2 - 30, 20, 20));
    // The spinner has to be added first: starting and stopping it later reaches it as the front
    // subview.
    activityView_->addSubview(spinner);
    auto waiting = addInfo_label(ui::Rect(0, b.height() / 2, b.width(), 20), 14);
    waiting->setTextColor(ui::Color::white());
    waiting->setTextAlignment(ui::TextAlignment::Center);
    // localizeUI finds the waiting label by this tag.
    waiting->setTag(1);
    activityView_->addSubview(waiting);
    activityView_->setHidden(true);
    // Added last so that it lies over the page and the picker panel while an upload runs.
    view()->addSubview(activityView_);
    // Comes after the building because it writes into the captions, the note field, the unit and
    // the waiting label.
    localizeUI();

    // The working values, from the ride.
    if (sessionData_) {
        temperature_ = sessionData_->temperature();
        avgHeartRate_ = sessionData_->avgHeartRate();
        maxHeartRate_ = sessionData_->maxHeartRate();
        avgCadence_ = sessionData_->avgCadence();
        maxCadence_ = sessionData_->maxCadence();
        // -1000 marks a temperature that is not known, and -1 does the same for the four whole
        // values below. The button then keeps its dash, and the working copy keeps the marker, so
        // saving without a choice writes the same marker back.
        if (temperature_ != -1000) temperatureButton_->setTitle(temperatureText(temperature_));
        const std::pair<ui::Button*, int> values[] = {{avgHeartRateButton_.get(), avgHeartRate_},
                                                      {maxHeartRateButton_.get(), maxHeartRate_},
                                                      {avgCadenceButton_.get(), avgCadence_},
                                                      {maxCadenceButton_.get(), maxCadence_}};
        for (auto [button, value] : values)
            if (value != -1) button->setTitle(std::to_string(value));
        if (!sessionData_->note().empty()) noteField_->setText(sessionData_->note());
        const int feeling = sessionData_->feeling();
        // The range is checked before the table is read, since a code outside 0 to 4 would index
        // past its end; such a code selects nothing.
        feeling_->setSelectedIndex(feeling >= 0 && feeling < 5 ? kFeelingOptionOfCode[feeling] : -1);
        surface_->setSelectedIndex(sessionData_->surface() >= 0 && sessionData_->surface() < 5 ? sessionData_->surface() : -1);
        weather_->setSelectedIndex(sessionData_->weather() >= 0 && sessionData_->weather() < 5 ? sessionData_->weather() : -1);
    }
    // With the button, saving is a deliberate tap. Without it, viewWillDisappear saves.
    if (showDoneButton_) {
        if (auto* nav = navigationController()) nav->navigationBar().setTintColor(addInfo_kBrown);
        navigationItem().setRightBarButtonItem(std::make_shared<ui::BarButtonItem>(
            KVLocalizedStringWithComment("Done", "Done"), ui::BarButtonItem::Style::Done, [this](ui::BarButtonItem&) { doneClicked(); }));
    }
    isDirty_ = false;
    // Registered once the views exist, because the handlers use them.
    registerDelegates();
    if (auto sheet = KVStyleSheet::globalStyleSheet()) sheet->styleElementWithStyles(*this, "AdditionalSessionInfoViewController");
}

void AdditionalSessionInfoViewController::registerDelegates() {
    auto& center = platform::NotificationCenter::defaultCenter();
    // The handlers hold the editor weakly, so being registered does not keep it alive, and a
    // notification that comes after its end does nothing.
    std::weak_ptr<AdditionalSessionInfoViewController> weak =
        std::static_pointer_cast<AdditionalSessionInfoViewController>(shared_from_this());
    center.observe(observers_, "kNotifyRESTRequestFailedWithObject", nullptr, [weak](const platform::Notification& n) {
        if (auto s = weak.lock()) s->networkConnectingFailed(n);
    });
    center.observe(observers_, ui::Keyboard::kWillShowNotification, nullptr, [weak](const platform::Notification& n) {
        if (auto s = weak.lock()) s->keyboardWillShow(n);
    });
    center.observe(observers_, ui::Keyboard::kWillHideNotification, nullptr, [weak](const platform::Notification&) {
        if (auto s = weak.lock()) s->keyboardWillHide();
    });
    keyboardIsShown_ = false;
}

void AdditionalSessionInfoViewController::keyboardWillShow(const platform::Notification& n) {
    // A second announcement without a hide between them would shrink the scroll view again, while
    // the hide gives the room back only once.
    if (keyboardIsShown_) return;
    // Closes an open picker first, so that its room is given back before the keyboard takes its
    // own.
    hidePicker();
    // The room the keyboard takes from the bottom of the screen: none in the desktop window,
    // and what lies over the tab bar is not taken from the editor.
    float covered = ui::Keyboard::frame().height();
    // The fourth entry of the end frame is its height. Without a usable frame the keyboard's own
    // height is kept.
    if (const auto* end = n.userInfo[ui::Keyboard::kFrameEndKey].asArray(); end && end->size() == 4)
        covered = float((*end)[3].toDouble(covered));
    // Kept in a member because keyboardWillHide must give back exactly what was taken. A keyboard
    // of height 0 above a tab bar would come out negative and enlarge the view, so it counts as 0.
    keyboardShrink_ = std::max(0.0f, covered - (presentWithinTabbar_ ? kTabBarHeight : 0));
    ui::Animation::animate(addInfo_kSlideSeconds, [this] {
        const ui::Rect f = scrollView_->frame();
        scrollView_->setFrame(ui::Rect(f.x(), f.y(), f.width(), f.height() - keyboardShrink_));
    });
    if (activeField_) {
        // The field lies inside the content view, so its bounds are converted to the scroll view's
        // coordinates first. This follows the shrinking, because what is visible depends on the
        // new height.
        const ui::Rect a = activeField_->convertRectTo(activeField_->bounds(), scrollView_.get());
        scrollView_->scrollRectToVisible(ui::Rect(a.x(), a.y(), a.width(), a.height() + 20), true);
    }
    keyboardIsShown_ = true;
}

void AdditionalSessionInfoViewController::keyboardWillHide() {
    // A hide without a show before it must not enlarge the scroll view.
    if (!keyboardIsShown_) return;
    ui::Animation::animate(addInfo_kSlideSeconds, [this] {
        const ui::Rect f = scrollView_->frame();
        scrollView_->setFrame(ui::Rect(f.x(), f.y(), f.width(), f.height() + keyboardShrink_));
    });
    keyboardShrink_ = 0;
    keyboardIsShown_ = false;
}

void AdditionalSessionInfoViewController::localizeUI() {
    const std::string avg = KVLocalizedStringWithComment("avg", "Short form of average, if you don't know the symbol \u2205, translate 'avg'.");
    const std::string max = KVLocalizedStringWithComment("max", "max");
    const std::string bpm = KVLocalizedStringWithComment("bpm", "unit bpm (beats per minute)");
    const std::string rpm = KVLocalizedStringWithComment("rpm", "unit rpm (revolutions per minute)");
    const std::string texts[] = {KVLocalizedStringWithComment("Feeling", "Feeling"),
                                 KVLocalizedStringWithComment("Weather", "Weather"),
                                 KVLocalizedStringWithComment("Surface", "Surface"),
                                 KVLocalizedStringWithComment("Temperature", "Temperature"),
                                 KVLocalizedStringWithComment("Heart Rate", "Heart Rate"), avg, bpm, max, bpm,
                                 KVLocalizedStringWithComment("Cadence", "Cadence"), avg, rpm, max, rpm,
                                 KVLocalizedStringWithComment("Notes", "Notes")};
    // Texts and captions are paired by position: 0 to 2 are the option rows, 3 the temperature, 4
    // to 8 the heart rate, 9 to 13 the cadence and 14 the notes. An insertion in the middle of
    // either list shifts the texts after it.
    for (std::size_t i = 0; i < captions_.size() && i < std::size(texts); ++i) captions_[i]->setText(texts[i]);
    noteField_->setPlaceholder(KVLocalizedStringWithComment("Tap here to enter a personal note", "Tap here to enter a personal note"));
    if (auto* waiting = activityView_->viewWithTagAs<ui::Label>(1))
        waiting->setText(KVLocalizedStringWithComment("Updating data on server ...", "Waiting message while data is updated on server"));
    setTitle(KVLocalizedStringWithComment("Additional Info", "Additional Info"));
    temperatureUnit_->setText(ridescreen::isCelsius() ? "\u00b0C" : "\u00b0F");
}

// The value is in Celsius whatever the setting, and only the text differs: 15.2 gives "15.2", or
// 59 in Fahrenheit, rounded from 59.36.
std::string AdditionalSessionInfoViewController::temperatureText(float celsius) const {
    char text[32];
    if (ridescreen::isCelsius()) std::snprintf(text, sizeof text, "%.1f", double(celsius));
    else std::snprintf(text, sizeof text, "%d", int(std::lround(KVUnitConverter::temperatureCtoF(celsius))));
    return text;
}

void AdditionalSessionInfoViewController::showPicker(ui::Button* button) {
    // A tap on the button whose picker is already open changes nothing.
    if (!button || button == currentButtonToPick_) return;
    isDirty_ = true;
    noteField_->resignFirstResponder();
    // Read before the current button is replaced. When the picker is already up only its content
    // changes; sliding it in again would take its height from the scroll view twice.
    const bool wasOpen = currentButtonToPick_ != nullptr;
    if (currentButtonToPick_) currentButtonToPick_->setSelected(false);
    button->setSelected(true);
    // Must be set before the starting value is selected below, because that selection reports at
    // once and pickerSelectedValue files the value under this button.
    currentButtonToPick_ = button;
    // Takes the value itself, else its partner, else a usual figure; zero and the marker -1 both
    // count as missing. An unknown average with a maximum of 160 starts at 160, and with both
    // unknown at 120.
    auto pick = [](int first, int second, int fallback) { return first > 0 ? first : second > 0 ? second : fallback; };
    std::string headline;
    std::shared_ptr<AdditionalSessionInfoPicker> source;
    if (button == temperatureButton_.get()) {
        // An unknown temperature starts at 15 °C. As the start is reported too, opening the picker
        // and closing it untouched already sets the temperature.
        const float start = temperature_ == -1000 ? 15.0f : temperature_;
        if (ridescreen::isCelsius()) source = std::make_shared<CelsiusTemperaturePickerDataSource>(start);
        else source = std::make_shared<FahrenheitTemperaturePickerDataSource>(start);
        headline = KVLocalizedStringWithComment("Temperature", "Temperature");
    } else if (button == avgHeartRateButton_.get() || button == maxHeartRateButton_.get()) {
        const bool avg = button == avgHeartRateButton_.get();
        auto hr = WholeValuePickerDataSource::heartRate(avg ? pick(avgHeartRate_, maxHeartRate_, 120)
                                                            : pick(maxHeartRate_, avgHeartRate_, 140));
        headline = avg ? KVLocalizedStringWithComment("Avg. Heart Rate", "Avg. Heart Rate")
                       : KVLocalizedStringWithComment("Max. Heart Rate", "Max. Heart Rate");
        source = hr;
    } else {
        const bool avg = button == avgCadenceButton_.get();
        auto cad = WholeValuePickerDataSource::cadence(avg ? pick(avgCadence_, maxCadence_, 80) : pick(maxCadence_, avgCadence_, 100));
        headline = avg ? KVLocalizedStringWithComment("Avg. Cadence", "Avg. Cadence")
                       : KVLocalizedStringWithComment("Max. Cadence", "Max. Cadence");
        source = cad;
    }
    pickerHeadline_->setText(headline);
    // Detaches the picker shown before: a late report from it would otherwise be filed under the
    // newly selected button.
    if (currentPickerDataSource_) currentPickerDataSource_->setDelegate({});
    currentPickerDataSource_ = source;
    source->setDelegate(std::static_pointer_cast<AdditionalSessionInfoViewController>(shared_from_this()));
    pickerView_->setDelegate(source);
    pickerView_->setDataSource(source);
    // The sources differ in their components and rows, so the view has to load the new ones before
    // a row can be selected in them.
    pickerView_->reloadAllComponents();
    source->updatePickerViewWithDefaultValue(*pickerView_);

    if (!wasOpen) {
        const ui::Rect b = view()->bounds();
        // Placed below the visible area again, with the current bounds, so that the slide starts
        // from there.
        pickerPanel_->setFrame(ui::Rect(0, b.height(), b.width(), addInfo_kPickerPanelHeight));
        pickerPanel_->setHidden(false);
        ui::Animation::animate(addInfo_kSlideSeconds, [this, b] {
            pickerPanel_->setFrame(ui::Rect(0, b.height() - addInfo_kPickerPanelHeight, b.width(), addInfo_kPickerPanelHeight));
            const ui::Rect s = scrollView_->frame();
            scrollView_->setFrame(ui::Rect(s.x(), s.y(), s.width(), s.height() - addInfo_kPickerPanelHeight));
        });
        // The button's frame is relative to the content view, whose origin is added to reach the
        // scroll view's coordinates: the temperature button at 150, 230 becomes 160, 240. The
        // extra 20 points keep some room under it.
        const ui::Rect f = button->frame();
        scrollView_->scrollRectToVisible(
            ui::Rect(f.x() + contentView_->frame().x(), f.y() + contentView_->frame().y(), f.width(), f.height() + 20), true);
    }
}

void AdditionalSessionInfoViewController::hidePicker() {
    // keyboardWillShow calls this whether or not a picker is open. Without the check the scroll
    // view would grow by a panel height it had never lost.
    if (!currentButtonToPick_) return;
    currentButtonToPick_->setSelected(false);
    // From here on a report of the picker finds no button and is dropped.
    currentButtonToPick_ = nullptr;
    const ui::Rect b = view()->bounds();
    ui::Animation::animate(addInfo_kSlideSeconds, [this, b] {
        pickerPanel_->setFrame(ui::Rect(0, b.height(), b.width(), addInfo_kPickerPanelHeight));
        const ui::Rect s = scrollView_->frame();
        scrollView_->setFrame(ui::Rect(s.x(), s.y(), s.width(), s.height() + addInfo_kPickerPanelHeight));
    });
}

void AdditionalSessionInfoViewController::pickerSelectedValue(AdditionalSessionInfoPicker&, float value) {
    ui::Button* b = currentButtonToPick_;
    if (!b) return;
    if (b == temperatureButton_.get()) {
        // Arrives in Celsius from either temperature picker, so it is kept without conversion.
        temperature_ = value;
        b->setTitle(temperatureText(value));
        return;
    }
    const int whole = int(value);
    if (b == avgHeartRateButton_.get()) avgHeartRate_ = whole;
    else if (b == maxHeartRateButton_.get()) maxHeartRate_ = whole;
    else if (b == avgCadenceButton_.get()) avgCadence_ = whole;
    else if (b == maxCadenceButton_.get()) maxCadence_ = whole;
    b->setTitle(std::to_string(whole));
}

// Only notes the change; doneClicked asks the option rows themselves for their selection.
void AdditionalSessionInfoViewController::visualOptionViewDidSelectIndex(VisualOptionView&, int index) {
    if (index >= 0) isDirty_ = true;
}

bool AdditionalSessionInfoViewController::textFieldShouldReturn(ui::TextField& tf) {
    isDirty_ = true;
    tf.resignFirstResponder();
    return true;
}

namespace {

// What the editor writes into a ride, as it was before: put back when it could not be stored.
struct AddInfoValues {
    float temperature;
    std::int32_t avgHeartRate, maxHeartRate, avgCadence, maxCadence, surface, weather, feeling;
    std::string note;

    static AddInfoValues of(const KVSession& s) {
        // The braces fill the members by position. Seven of them are integers of one type, so a
        // wrong order would compile and swap values silently.
        return {s.temperature(), s.avgHeartRate(), s.maxHeartRate(), s.avgCadence(), s.maxCadence(),
                s.surface(),     s.weather(),      s.feeling(),      s.note()};
    }
    // Has to cover each field that doneClicked sets: one added there but forgotten here would keep
    // its unstored value in the ride after a failed write.
    void putInto(KVSession& s) const {
        s.setTemperature(temperature);
        s.setAvgHeartRate(avgHeartRate);
        s.setMaxHeartRate(maxHeartRate);
        s.setAvgCadence(avgCadence);
        s.setMaxCadence(maxCadence);
        s.setSurface(surface);
        s.setWeather(weather);
        s.setFeeling(feeling);
        s.setNote(note);
    }
};

}  // namespace

void AdditionalSessionInfoViewController::doneClicked() {
    // With no ride there is nothing to store, but the delegate still has to hear that the editor
    // is done.
    if (!sessionData_) return finish();
    // Set before anything else, so that the editor's disappearance in the course of finishing does
    // not save a second time. A failed write takes it back.
    saved_ = true;
    // Must be taken before the first setter runs, since the ride is changed in place.
    const AddInfoValues before = AddInfoValues::of(*sessionData_);
    sessionData_->setTemperature(temperature_);
    sessionData_->setAvgHeartRate(avgHeartRate_);
    sessionData_->setMaxHeartRate(maxHeartRate_);
    sessionData_->setAvgCadence(avgCadence_);
    sessionData_->setMaxCadence(maxCadence_);
    sessionData_->setNote(noteField_->text());
    sessionData_->setSurface(surface_->selectedIndex());
    sessionData_->setWeather(weather_->selectedIndex());
    const int option = feeling_->selectedIndex();
    // The option's position is turned back into its stored code, the reverse of the lookup in
    // viewDidLoad; no selection is stored as -1.
    sessionData_->setFeeling(option >= 0 && option < 5 ? kFeelingCodeOfOption[option] : -1);
    auto framework = KVFramework::sharedKVFramework();
    auto storage = framework ? framework->storage() : nullptr;
    // The database module tells whether the write succeeded. With another storage the plain call
    // is made and the editor goes on without a result.
    if (auto db = std::dynamic_pointer_cast<DBModule>(storage)) {
        if (!db->updateAdditionalSessionInfoChecked(sessionData_)) {
            // Not stored: the ride keeps what it had, and what was entered stays here (a pushed
            // editor is opened again by its ride's row) to be saved once it can be.
            before.putInto(*sessionData_);
            // Allows the next attempt, by the button or by leaving the editor. The early return
            // skips finish, so the delegate is not told of an end.
            saved_ = false;
            notSaved_ = true;
            makeAdditionalInfoNotSavedAlert(db->lastWriteFailureReason())->show();
            return;
        }
    } else if (storage) {
        storage->updateAdditionalSessionInfo(sessionData_);
    }
    notSaved_ = false;

    auto settings = ridescreen::settings();
    auto delegate = framework ? framework->delegate() : nullptr;
    auto user = delegate ? delegate->currentUser() : nullptr;
    auto server = KVServerModule::sharedKVServerModule();
    // The upload comes only after the values are stored. It needs a ride with a positive global
    // ID, an online mode of 0 and a user who is not local; if a condition fails, the editor
    // finishes at once.
    if (uploadWhenFinished_ && sessionData_->globalSessionID() > 0 && settings && settings->onlineMode() == 0 && user &&
        !user->isLocal() && server) {
        auto self = std::static_pointer_cast<AdditionalSessionInfoViewController>(shared_from_this());
        auto callback = KVServerCallback::make(self, &AdditionalSessionInfoViewController::additionalSessionInfoUploadDone);
        // An end without answer that was not broadcast (a request dropped, refused) ends the wait
        // as a broadcast failure does.
        callback.failed = [weak = std::weak_ptr<AdditionalSessionInfoViewController>(self)](const std::string& reason) {
            // A hidden activity view means the wait is already over, so a failure reported both
            // ways shows one alert and finishes once.
            if (auto s = weak.lock(); s && !s->activityView_->isHidden()) s->uploadFailed(reason);
        };
        // When the request is accepted, finish is left to additionalSessionInfoUploadDone or
        // uploadFailed. When it is refused, control falls through to the finish below.
        if (server->requestAdditionalSessionInfoTargetAndSelector(sessionData_, callback)) {
            activityView_->setHidden(false);
            if (auto* spinner = dynamic_cast<ui::ActivityIndicatorView*>(activityView_->subviews().front().get()))
                spinner->startAnimating();
            // Keeps the user from going back while the answer is awaited.
            navigationItem().setHidesBackButton(true);
            return;
        }
    }
    finish();
}

void AdditionalSessionInfoViewController::additionalSessionInfoUploadDone(const platform::Value&) {
    activityView_->setHidden(true);
    if (auto* spinner = dynamic_cast<ui::ActivityIndicatorView*>(activityView_->subviews().front().get())) spinner->stopAnimating();
    // The answer's content is not looked at: its arrival alone ends the wait.
    finish();
}

void AdditionalSessionInfoViewController::networkConnectingFailed(const platform::Notification& n) {
    // An editor that has told its delegate already and waits for nothing is done: finishing it
    // again would send its values again, and a failure of that send would finish it again, for
    // as long as the service fails.
    if (finished_ && activityView_->isHidden()) return;
    uploadFailed(n.userObject().toString());
}

void AdditionalSessionInfoViewController::uploadFailed(const std::string& reason) {
    ui::AlertView::make("", reason, {}, KVLocalizedStringWithComment("Dismiss", "Dismiss"))->show();
    // Hidden before finish, because networkConnectingFailed ignores a failure only when the editor
    // has finished and this view is hidden. A failure set off by the delegate then does not come
    // back here.
    activityView_->setHidden(true);
    // A failed upload ends the editor just as a successful one does; the user learns of it from
    // the alert.
    finish();
}

void AdditionalSessionInfoViewController::finish() {
    // Set before the delegate is called, so that a failure arriving during that call already finds
    // the editor finished.
    finished_ = true;
    if (auto d = finishDelegate_.lock()) d->additionalSessionInfoDidFinish(*this);
}

void AdditionalSessionInfoViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    finished_ = false;  // shown again (values that could not be stored): it finishes anew
}

// An editor with a Done button drops its working values when it disappears without a tap on it.
// For the pushed one the full course of doneClicked runs from here, including the upload, and
// saved_ keeps it from running again after a successful save.
void AdditionalSessionInfoViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    // The pushed editor saves on the way back.
    if (!showDoneButton_ && !saved_) doneClicked();
}
