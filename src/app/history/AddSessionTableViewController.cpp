/*
 * Lets the rider enter a ride by hand in a table of fixed rows and stores it. One KVSession holds
 * the entry: the sport chooser and the value pickers write into it, and updateUI copies it back to
 * the labels. The calories are the exception, staying in their text field until save reads them.
 * Saving runs from save, perhaps through a confirming alert, to saveSessionAfterChecks, then to
 * the optional editor and share dialog, and ends in finish, which tells the delegate. The rows,
 * session and pickers are made in viewDidLoad, so the other steps need it to have run.
 */
#include "app/history/AddSessionTableViewController.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "app/database/DBModule.h"
#include "app/elements/StorageAlerts.h"
#include "app/ride/RideScreenSettings.h"
#include "app/stylesheet/KVStyleSheet.h"
#include "app/tools/Tools.h"
#include "framework/common/KVLocalization.h"
#include "framework/common/KVSportTypesHelper.h"
#include "framework/common/KVUnitConverter.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkDelegate.h"
#include "framework/records/KVSession.h"
#include "framework/records/KVUser.h"
#include "platform/MainLoop.h"
#include "platform/analytics/Analytics.h"
#include "ui/Animation.h"
#include "ui/BarButtonItem.h"
#include "ui/ImageLibrary.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"

namespace {

const ui::Color addSession_kBrown = ui::Color::rgb255(65, 46, 34);

// One presenter serves all screens of this class. It is empty until set, and an empty one skips
// the share dialog.
AddSessionTableViewController::ShareDialogPresenter& addSession_sharePresenter() {
    static AddSessionTableViewController::ShareDialogPresenter presenter;
    return presenter;
}

// Prefers the storage the framework runs with and falls back to the global module. The result can
// be null, which callers check.
std::shared_ptr<DBModule> addSession_storage() {
    auto fw = KVFramework::sharedKVFramework();
    if (auto db = std::dynamic_pointer_cast<DBModule>(fw ? fw->storage() : nullptr)) return db;
    return DBModule::globalDBModule();
}

// Null when the framework, its delegate or the user is missing.
std::shared_ptr<KVUser> addSession_currentUser() {
    auto fw = KVFramework::sharedKVFramework();
    auto delegate = fw ? fw->delegate() : nullptr;
    return delegate ? delegate->currentUser() : nullptr;
}

// A screen inside a navigation controller presents through it: what comes after the entry (the
// editor, the share dialog) covers the whole stack.
ui::ViewController& addSession_presenter(ui::ViewController& screen) {
    if (auto* nav = screen.navigationController()) return *nav;
    return screen;
}

}  // namespace

void AddSessionTableViewController::setShareDialogPresenter(ShareDialogPresenter presenter) {
    // Replaces the presenter for screens already open too, since it is looked up when a ride has
    // been saved.
    addSession_sharePresenter() = std::move(presenter);
}

AddSessionTableViewController::AddSessionTableViewController() : ui::ViewController("AddSessionTableViewController") {}

// The delayed highlighting of the start row captures this screen by plain pointer, so pending
// calls must go before it does.
AddSessionTableViewController::~AddSessionTableViewController() { platform::MainLoop::main().cancelAll(this); }

// Makes a row and hands its right-hand label back through value. The label's address matters
// later: it tells the picker callback which value changed.
std::shared_ptr<ui::TableViewCell> AddSessionTableViewController::valueRow(const std::string& image,
                                                                           std::shared_ptr<ui::Label>& value) {
    auto cell = ui::TableViewCell::make(ui::TableViewCellStyle::Default, "");
    cell->setFrame(ui::Rect(0, 0, 320, 44));
    cell->setAccessoryType(ui::TableViewCellAccessory::DisclosureIndicator);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Gray);
    cell->setBackgroundColor(ui::Color::white());
    cell->imageView().setImage(ui::ImageLibrary::shared().image(image));
    cell->textLabel().setTextColor(ui::Color::white(0.5f));
    cell->textLabel().setFont(ui::Font::bold(16));
    // Clear of the disclosure arrow of the grouped row.
    value = std::make_shared<ui::Label>(ui::Rect(118, 0, 146, 44));
    value->setBackgroundColor(std::nullopt);
    value->setFont(ui::Font::system(15));
    value->setAdjustsFontSizeToFitWidth(true);
    value->setMinimumFontSize(11);
    value->setTextColor(ui::Color::white(0.25f));
    value->setTextAlignment(ui::TextAlignment::Right);
    cell->contentView().addSubview(value);
    return cell;
}

void AddSessionTableViewController::viewDidLoad() {
    // Table and pickers are members of this screen, so they get a weak pointer to it; a shared one
    // would form a cycle and keep the screen alive.
    std::weak_ptr<AddSessionTableViewController> weak = std::static_pointer_cast<AddSessionTableViewController>(shared_from_this());
    platform::NotificationCenter::defaultCenter().observe(observers_, "kNotifyRESTRequestFailedWithObject", nullptr,
                                                          [](const platform::Notification&) {});
    showTimeChangedInfo_ = false;
    // While this holds, a new duration moves the start time; it ends once the rider turns to the
    // start row.
    shouldChangeDateAndTime_ = true;

    if (auto* nav = navigationController()) {
        nav->navigationBar().setTintColor(addSession_kBrown);
        const std::string name = Tools::isIphone5() ? "background_start-568h.png" : "background_start.png";
        nav->view()->setBackgroundColor(ui::Color::withPattern(ui::ImageLibrary::shared().image(name)));
    }
    view()->setBackgroundColor(std::nullopt);
    navigationItem().setRightBarButtonItem(std::make_shared<ui::BarButtonItem>(
        KVLocalizedStringWithComment("Save", "Save"), ui::BarButtonItem::Style::Done, [this](ui::BarButtonItem&) { save(); }));
    navigationItem().setLeftBarButtonItem(std::make_shared<ui::BarButtonItem>(
        KVLocalizedStringWithComment("Cancel", "Cancel"), ui::BarButtonItem::Style::Bordered, [this](ui::BarButtonItem&) { cancel(); }));

    tableView_ = std::make_shared<ui::TableView>(view()->bounds(), ui::TableViewStyle::Grouped);
    tableView_->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    tableView_->setBackgroundColor(std::nullopt);
    tableView_->setBackgroundView(nullptr);
    tableView_->setSeparatorStyle(ui::TableViewSeparatorStyle::None);
    tableView_->setDataSource(weak);
    tableView_->setTableDelegate(weak);
    view()->addSubview(tableView_);
    // The resting position, from which labelPickersMoveContentToOffset and currentContentOffset
    // both measure.
    tableViewFrameNormal_ = tableView_->frame();

    activityCell_ = valueRow("addSession_activity.png", activityValue_);
    distanceCell_ = valueRow("addSession_distance.png", distanceValue_);
    durationCell_ = valueRow("addSession_duration.png", durationValue_);
    timeCell_ = valueRow("addSession_time.png", timeValue_);
    // Calories are typed in place, so this row carries a text field where the others have a label
    // and an arrow.
    kCalCell_ = ui::TableViewCell::make(ui::TableViewCellStyle::Default, "");
    kCalCell_->setFrame(ui::Rect(0, 0, 320, 44));
    kCalCell_->setBackgroundColor(ui::Color::white());
    kCalCell_->setSelectionStyle(ui::TableViewCellSelectionStyle::Gray);
    kCalCellTextLabel_ = std::make_shared<ui::Label>(ui::Rect(15, 0, 110, 44));
    kCalCellTextLabel_->setBackgroundColor(std::nullopt);
    kCalCellTextLabel_->setFont(ui::Font::bold(16));
    kCalCellTextLabel_->setTextColor(ui::Color::white(0.5f));
    kCalTextField_ = std::make_shared<ui::TextField>(ui::Rect(130, 7, 146, 30));
    kCalTextField_->setTextAlignment(ui::TextAlignment::Right);
    kCalTextField_->setTextColor(ui::Color::white(0.25f));
    kCalTextField_->setKeyboardType(ui::KeyboardType::NumberPad);
    kCalCell_->contentView().addSubview(kCalCellTextLabel_);
    kCalCell_->contentView().addSubview(kCalTextField_);

    // The new ride: entered by hand, starting now, in the sport last chosen.
    session_ = std::make_shared<KVSession>();
    session_->setManuallyEntered(true);
    auto settings = ridescreen::settings();
    const std::int32_t last = settings ? settings->lastSportType() : kAskForSportType;
    // kAskForSportType, also used when there are no settings, names no sport to store, so type 3
    // takes its place.
    session_->setSportType(last == kAskForSportType ? 3 : last);
    session_->setStartUnixTimeStampInMilliseconds(platform::Date::now().milliseconds());

    valuePickers_ = std::make_shared<KVValuePickers>();
    valuePickers_->setDelegate(weak);
    valuePickers_->setPickerContainerView(view());
    // Views and types are paired by position, so both lists must keep the same order. The activity
    // is absent because it has a screen of its own.
    valuePickers_->setValueViews({distanceValue_, durationValue_, timeValue_, kCalTextField_});
    valuePickers_->setValueTypes({KVValuePickers::Distance, KVValuePickers::Duration, KVValuePickers::DateTime,
                                  KVValuePickers::Keyboard});
    // Needs the session and the labels made above; both calls write straight into the kept rows.
    updateUI();
    localizeUI();
}

// Works on the kept rows without a null check, so it may run only after viewDidLoad has made them.
void AddSessionTableViewController::localizeUI() {
    setTitle(KVLocalizedStringWithComment("Add Session", "Add Session"));
    activityCell_->textLabel().setText(KVLocalizedStringWithComment("Activity", "Activity"));
    distanceCell_->textLabel().setText(KVLocalizedStringWithComment("Distance", "Distance"));
    durationCell_->textLabel().setText(KVLocalizedStringWithComment("Duration", "Duration"));
    timeCell_->textLabel().setText(KVLocalizedStringWithComment("Start", "Start"));
    kCalCellTextLabel_->setText(KVLocalizedStringWithComment("Calories", "Calories"));
}

float AddSessionTableViewController::estimatedCalories() const {
    // No duration means no estimate, and it also keeps the average speed below from dividing by
    // zero.
    if (!session_ || session_->durationInMilliseconds() == 0) return 0;
    const float seconds = float(session_->durationInMilliseconds()) / 1000;
    auto user = addSession_currentUser();
    // The average speed is metres over seconds: 36000 m in 3600000 ms is 3600 s and 10 m/s.
    // Without a user the weight is 0 and the sex male.
    return KVSportTypesHelper::kCalForAvgSpeedInMeterPerSecondsTimeInSecondsWeightInKgSportTypeAndIsMale(
        session_->distanceInMeter() / seconds, seconds, user ? user->weightInKg() : 0, session_->sportType(),
        user ? user->genderIsMale() : true);
}

// Used for both the placeholder and the stored value, so the rider sees the same number that save
// writes.
std::int32_t AddSessionTableViewController::wholeEstimatedCalories() const {
    return KVSportTypesHelper::wholeKCal(estimatedCalories());
}

void AddSessionTableViewController::updateUI() {
    // Does nothing before viewDidLoad has made the session and the labels.
    if (!session_ || !activityValue_) return;
    activityValue_->setText(KVSportTypesHelper::stringForSportType(session_->sportType()));
    const std::int32_t ms = session_->durationInMilliseconds();
    // Zero stands for "not entered" and is shown as a blank, as with the distance below.
    durationValue_->setText(ms == 0 ? " " : KVUnitConverter::largeStringForTimeInSeconds(ms / 1000));
    const float metres = session_->distanceInMeter();
    if (metres == 0) {
        distanceValue_->setText(" ");
    } else {
        const bool metric = ridescreen::isMetric();
        char text[48];
        // The session keeps metres; 12340 m reads "12.34 km".
        std::snprintf(text, sizeof text, "%.2f %s", double(metric ? metres / 1000 : KVUnitConverter::meterToMiles(metres)),
                      metric ? KVLocalizedStringWithComment("km", "km").c_str() : KVLocalizedStringWithComment("mi", "mi").c_str());
        distanceValue_->setText(text);
    }
    timeValue_->setText(KVUnitConverter::getShortDateAndTimeStringFromUnixTimestampSeconds(
        session_->startUnixTimeStampInMilliseconds() / 1000));
    if (ms != 0) {
        char text[48];
        // The estimate goes into the placeholder and not the text, so an empty field still tells
        // save that nothing was typed.
        std::snprintf(text, sizeof text, "%.0f %s", double(wholeEstimatedCalories()),
                      KVLocalizedStringWithComment("cal", "unit calories").c_str());
        kCalTextField_->setPlaceholder(text);
    }
    if (tableView_) tableView_->reloadData();
}

// Section 0 holds the activity, section 1 distance, duration and start, section 2 the calories.
// Cell lookup, selection and the highlighted index path {1, 2} rely on this order.
int AddSessionTableViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section) { return section == 1 ? 3 : 1; }

// Hands out the same kept cells each time instead of reusing cells, so typed calories survive a
// reload and the pickers' views stay valid.
std::shared_ptr<ui::TableViewCell> AddSessionTableViewController::tableViewCellForRowAtIndexPath(ui::TableView&,
                                                                                                const ui::IndexPath& ip) {
    std::shared_ptr<ui::TableViewCell> cell;
    if (ip.section == 0) cell = activityCell_;
    else if (ip.section == 2) cell = kCalCell_;
    else cell = ip.row == 0 ? distanceCell_ : ip.row == 1 ? durationCell_ : timeCell_;
    if (auto sheet = KVStyleSheet::globalStyleSheet())
        sheet->styleElementWithStyles(*cell, ip.row % 2 == 0 ? "General.tableView.cell" : "General.tableView.cell General.tableView.cell2");
    return cell;
}

// The height is reserved whether or not the note is shown, so the rows below do not jump when it
// appears.
float AddSessionTableViewController::tableViewHeightForFooterInSection(ui::TableView&, int section) {
    return section == 1 ? 30 : 0;
}

std::shared_ptr<ui::View> AddSessionTableViewController::tableViewViewForFooterInSection(ui::TableView& tv, int section) {
    // No note until a duration has actually moved the start time.
    if (section != 1 || !showTimeChangedInfo_) return nullptr;
    auto note = std::make_shared<ui::Label>(ui::Rect(0, 0, tv.bounds().width(), 20));
    note->setBackgroundColor(std::nullopt);
    note->setFont(ui::Font::system(14));
    note->setTextAlignment(ui::TextAlignment::Center);
    note->setTextColor(ui::Color::white(0.9f));
    note->setText(KVLocalizedStringWithComment("Start time updated based on duration.",
                                               "Info text when start time of manually entered session was altered"));
    return note;
}

void AddSessionTableViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) {
    tv.deselectRowAtIndexPath(ip, true);
    if (ip.section == 0) {
        auto chooser = std::make_shared<SportTypeTableViewController>();
        // The chooser is configured fully before it is pushed; its answer comes back through the
        // two sportTypeTableView callbacks.
        chooser->setType(1);
        // Rides entered by hand can be of the indoor and other sports too.
        for (std::int32_t extra : {15, 46, 34, 18}) chooser->addSportTypeToTable(extra);
        chooser->setDelegate(this);
        if (auto* nav = navigationController()) nav->pushViewController(chooser, true);
    } else if (ip.section == 2) {
        valuePickers_->showPickerOfTypeForValueView(KVValuePickers::Keyboard, kCalTextField_);
    } else if (ip.row == 0) {
        valuePickers_->showPickerOfTypeForValueView(KVValuePickers::Distance, distanceValue_);
    } else if (ip.row == 1) {
        valuePickers_->showPickerOfTypeForValueView(KVValuePickers::Duration, durationValue_);
    } else {
        valuePickers_->showPickerOfTypeForValueView(KVValuePickers::DateTime, timeValue_);
        // Opening the picker is enough: from now on a new duration leaves the start alone, even if
        // no date is picked.
        shouldChangeDateAndTime_ = false;
        showTimeChangedInfo_ = false;
        // Takes the note out of the footer.
        tv.reloadData();
    }
}

void AddSessionTableViewController::sportTypeTableViewDidFinishWithSportType(SportTypeTableViewController&, std::int32_t type) {
    session_->setSportType(type);
    // The sport enters the calorie estimate, so the placeholder has to be worked out again.
    updateUI();
    if (auto* nav = navigationController()) nav->popViewController(true);
}

void AddSessionTableViewController::sportTypeTableViewCanceled(SportTypeTableViewController&) {
    if (auto* nav = navigationController()) nav->popViewController(true);
}

// Accepts a finite number followed by nothing but spaces: "250 " gives 250 and "12.5" gives 13,
// while "250 cal" and an empty text give nothing. Negative numbers pass; the callers deal with
// them.
std::optional<double> AddSessionTableViewController::readCalories(const std::string& text) const {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    while (end && *end == ' ') ++end;
    // strtod also understands "inf" and "nan", which are turned away here.
    if (!end || *end != '\0' || !std::isfinite(v)) return std::nullopt;
    return std::round(v);  // no fraction digits
}

// Receives a picker's new value, finds out by address which view it belongs to, and writes it to
// the session or, for calories, back to the field.
void AddSessionTableViewController::labelPickersValueForLabelChangedTo(KVValuePickers& pickers, ui::View& valueView,
                                                                       const platform::Value& value) {
    if (&valueView == distanceValue_.get()) {
        const float v = float(value.toDouble());
        // The picker works in the displayed unit and the session in metres: 12.5 km becomes 12500.
        session_->setDistanceInMeter(ridescreen::isMetric() ? v * 1000 : KVUnitConverter::milesToMeter(v));
    } else if (&valueView == durationValue_.get()) {
        const double seconds = value.toDouble();
        // 5400 s becomes 5400000 ms. The 32-bit field holds a little under 25 days, so the
        // picker's range must stay below that.
        session_->setDurationInMilliseconds(std::int32_t(seconds * 1000));
        if (shouldChangeDateAndTime_) {
            // Assumes the ride has just ended: 90 minutes entered at 18:00 put the start at 16:30.
            const platform::Date start = platform::Date::fromMilliseconds(platform::Date::now().milliseconds() -
                                                                          std::int64_t(seconds * 1000));
            session_->setStartUnixTimeStampInMilliseconds(start.milliseconds());
            // Keeps the date picker's default in step with the session's start.
            pickers.setDefaultDate(start);
            showTimeChangedInfo_ = true;
            tableView_->reloadData();
            // The start row lights up briefly where the note speaks of it.
            platform::MainLoop::main().callAfter(0.2, this, [this] { tableView_->selectRowAtIndexPath(ui::IndexPath{1, 2}, true, ui::TableViewScrollPosition::None); });
            // Index path {1, 2} is the start row. Both calls are registered under this screen so
            // that the destructor can cancel them.
            platform::MainLoop::main().callAfter(0.6, this, [this] { tableView_->deselectRowAtIndexPath(ui::IndexPath{1, 2}, true); });
        }
    } else if (&valueView == timeValue_.get()) {
        // A value that is no date leaves the start as it was.
        if (const platform::Date* d = value.asDate()) {
            session_->setStartUnixTimeStampInMilliseconds(d->milliseconds());
            pickers.setDefaultDate(*d);
        }
        shouldChangeDateAndTime_ = false;
    } else if (&valueView == kCalTextField_.get()) {
        if (auto n = readCalories(value.toString())) {
            char text[32];
            // Limits the number to 0 through kMaxCalories; a negative entry becomes 0.
            std::snprintf(text, sizeof text, "%.0f", *n > 0 ? std::min(*n, double(kMaxCalories)) : 0.0);
            kCalTextField_->setText(text);
        } else {
            // An emptied field shows the estimate again, and save then stores that estimate.
            kCalTextField_->setText("");
        }
    }
    // Runs after any change, since distance and duration both feed the calorie estimate.
    updateUI();
}

void AddSessionTableViewController::labelPickersMoveContentToOffset(KVValuePickers&, float offset) {
    // Measured from the resting frame and not the current one, so repeated calls do not add up.
    ui::Animation::animate(0.2, [this, offset] { tableView_->setFrame(tableViewFrameNormal_.offsetBy(0, -offset)); });
}

// The reverse of the move above: a table shifted by 100 from rest at y = 0 stands at -100 and
// gives 100 back.
float AddSessionTableViewController::currentContentOffset() { return tableViewFrameNormal_.y() - tableView_->frame().y(); }

// Settles the calories, then takes one of three ways: with neither duration nor distance it
// refuses, with one missing it asks, with both it stores at once.
void AddSessionTableViewController::save() {
    const std::string text = kCalTextField_->text();
    // Has no value for an empty text as well as for one that is no number, so the text itself is
    // tested below: empty takes the estimate.
    const auto typed = readCalories(text);
    // The override is cut toward zero; a text that is no number stores 0. A text still being
    // typed is read without the cap: it goes no further than the column holds.
    session_->setKCalOverride(text.empty() ? wholeEstimatedCalories() : KVSportTypesHelper::wholeKCal(typed.value_or(0)));
    const bool noDuration = session_->durationInMilliseconds() <= 0, noDistance = session_->distanceInMeter() <= 0;
    if (noDuration && noDistance) {
        // Made without a delegate, so its button cannot lead to a save.
        lastAlert_ = ui::AlertView::make("", KVLocalizedStringWithComment("You have to provide either a duration or a distance!",
                                                                          "Save manually entered session without duration and distance warning"),
                                         {}, KVLocalizedStringWithComment("Cancel", "Cancel"));
    } else if (noDuration || noDistance) {
        const std::string message =
            noDuration ? KVLocalizedStringWithComment("Do you really want to save session without duration?",
                                                      "Save manually entered session without duration warning")
                       : KVLocalizedStringWithComment("Do you really want to save session without distance?",
                                                      "Save manually entered session without distance warning");
        // This screen is the delegate here, and the rider's answer arrives in
        // alertViewClickedButtonAtIndex.
        lastAlert_ = ui::AlertView::make("", message, std::static_pointer_cast<AddSessionTableViewController>(shared_from_this()),
                                         KVLocalizedStringWithComment("Cancel", "Cancel"), {KVLocalizedStringWithComment("Save", "Save")});
    } else {
        saveSessionAfterChecks();
        // The show below is for the two alerts above; going on would bring up an earlier alert or
        // use a null pointer.
        return;
    }
    lastAlert_->show();
}

void AddSessionTableViewController::alertViewClickedButtonAtIndex(ui::AlertView&, int buttonIndex) {
    // Index 1 is Save, the button after Cancel; any other answer leaves the entry open for
    // changes.
    if (buttonIndex == 1) saveSessionAfterChecks();
}

// Stores the ride and, once it is stored, leads on to the editor or straight to the closing steps.
// A failed write returns to the filled-in screen.
void AddSessionTableViewController::saveSessionAfterChecks() {
    if (saving_) return;  // one ride per entry, however often Save is tapped
    // Reset only when the write fails. After a success it stays set, so no second copy is stored
    // while the editor or share dialog is up.
    saving_ = true;
    auto saveItem = navigationItem().rightBarButtonItem();
    if (saveItem) saveItem->setEnabled(false);
    auto db = addSession_storage();
    auto user = addSession_currentUser();
    // No rider could be read while a full disk kept the tables from being made: the one who went
    // on without an account is the local user, whom this save makes with the tables once there is
    // room, as the start of a recorded ride does.
    if (!user && db) user = db->getLocalUser();
    // A missing database gives -1 as a failed insert does, so one check covers both; -1 as user id
    // means no user was found.
    const std::int32_t id = db ? db->insertNewManuallyEnteredSessionForUser(session_, user ? user->userId() : -1) : -1;
    if (id < 0) {
        // Not stored: the rider is told why and keeps what was entered, to save it once it can be.
        const std::string reason = db ? db->lastWriteFailureReason() : std::string();
        std::cerr << "fennowlark: the session entered by hand could not be saved: "
                  << (reason.empty() ? "the ride database did not take it" : reason) << "\n";
        // Unlocked before the alert appears, so the rider can try again with the same session.
        saving_ = false;
        if (saveItem) saveItem->setEnabled(true);
        lastAlert_ = makeManualSessionNotSavedAlert(reason);
        lastAlert_->show();
        return;
    }
    platform::Analytics::shared().logEvent("Session (manual) created");
    auto app = ridescreen::appSettings();
    // The ride is already stored at this point; the editor works on the same session object and
    // reports back through the finish delegate.
    if (app && app->showAdditionalInfoDialog()) {
        editor_ = std::make_shared<AdditionalSessionInfoViewController>();
        editor_->setFinishDelegate(std::static_pointer_cast<AddSessionTableViewController>(shared_from_this()));
        editor_->setSessionData(session_);
        editor_->setUploadWhenFinished(true);
        editor_->setShowDoneButton(true);
        addSession_presenter(*this).presentViewController(std::make_shared<ui::NavigationController>(editor_), true);
    } else {
        // Without the editor the same closing steps run at once, with null for "no editor on
        // screen".
        additionalSessionInfoDidFinish(nullptr);
    }
}

// The delegate callback of the editor; it forwards to the overload that also accepts null.
void AddSessionTableViewController::additionalSessionInfoDidFinish(AdditionalSessionInfoViewController& editor) {
    additionalSessionInfoDidFinish(&editor);
}

void AddSessionTableViewController::additionalSessionInfoDidFinish(AdditionalSessionInfoViewController* editor) {
    auto user = addSession_currentUser();
    auto settings = ridescreen::settings();
    auto app = ridescreen::appSettings();
    // Sharing needs an account that is not local, online mode 0 and automatic upload switched on;
    // a missing user or settings object counts as no.
    const bool upload = user && !user->isLocal() && settings && settings->onlineMode() == 0 && app && app->automaticUploadEnabled();
    if (upload && addSession_sharePresenter()) {
        std::weak_ptr<AddSessionTableViewController> weak = std::static_pointer_cast<AddSessionTableViewController>(shared_from_this());
        // The dialog must go over what is on top: the editor if there is one, otherwise this
        // screen.
        ui::ViewController& over = addSession_presenter(editor ? static_cast<ui::ViewController&>(*editor) : *this);
        // The dialog may call back after this screen has gone; the weak pointer then makes the
        // call do nothing.
        addSession_sharePresenter()(over, session_, [weak] {
            if (auto s = weak.lock()) s->finish(true);
        });
        // finish is left to the dialog's callback; going on would report the end twice.
        return;
    }
    finish(true);
}

void AddSessionTableViewController::cancel() {
    // The first tap while the calories are typed only ends the typing.
    if (kCalTextField_->isEditing()) {
        kCalTextField_->resignFirstResponder();
        return;
    }
    // Reports no success; the entered session has not been written on this path.
    finish(false);
}

void AddSessionTableViewController::finish(bool success) {
    // The screen does not dismiss itself here but tells the delegate, and does nothing if that has
    // gone.
    if (auto d = finishDelegate_.lock()) d->addSessionTableViewControllerDidFinishWithSuccess(*this, success);
}
