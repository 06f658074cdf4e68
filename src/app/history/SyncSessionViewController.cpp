/*
 * Drives one download from the choice of a period to the stored rides. A tap on the button row
 * computes the period's start, collects the rides already held with a server id and asks the
 * server for a list; synclistReceived turns that list into one detail request per ride, and
 * sessionReceived stores each answer and counts down to the end. The state moves from Choosing to
 * Downloading to Finished, and the table accepts taps in the first one alone. Failures to fetch
 * and failures to store end in separate methods, which share the count of stored rides so that the
 * history is told of them once.
 */
#include "app/history/SyncSessionViewController.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <utility>

#include "app/database/DBModule.h"
#include "app/elements/StorageAlerts.h"
#include "app/stylesheet/KVStyleSheet.h"
#include "app/tools/Tools.h"
#include "framework/common/KVLocalization.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkDelegate.h"
#include "framework/records/KVSession.h"
#include "framework/records/KVUser.h"
#include "framework/server/KVServerModule.h"
#include "platform/analytics/Analytics.h"
#include "ui/ActivityOverlayView.h"
#include "ui/BarButtonItem.h"
#include "ui/ImageLibrary.h"
#include "ui/ImageView.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/Window.h"

namespace {

const ui::Color sync_kBrown = ui::Color::rgb255(65, 46, 34);

// Formats in local time with the C library's month names, for example "Mar 5, 2024"; the "-" in
// "%-d" drops the leading zero of the day.
std::string sync_mediumDate(const platform::Date& d) {
    const std::time_t t = std::time_t(d.secondsSince1970);
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%b %-d, %Y", &tm);
    return text;
}

// Gives -1 when the framework, its delegate or the signed-in user is absent, so callers always
// have a number to pass to the database.
std::int32_t sync_userId() {
    auto fw = KVFramework::sharedKVFramework();
    auto delegate = fw ? fw->delegate() : nullptr;
    auto user = delegate ? delegate->currentUser() : nullptr;
    return user ? user->userId() : -1;
}

}  // namespace

SyncSessionViewController::SyncSessionViewController(std::shared_ptr<DBModule> storage)
    : ui::ViewController("SyncSessionViewController"), storage_(std::move(storage)) {}

// The storage given to the constructor wins, then the framework's storage if it is a DBModule,
// then the global one. The cast yields null for another kind of storage, which leads on to the
// last choice.
std::shared_ptr<DBModule> SyncSessionViewController::storage() const {
    if (storage_) return storage_;
    if (auto db = std::dynamic_pointer_cast<DBModule>(KVFramework::sharedKVFramework()->storage())) return db;
    return DBModule::globalDBModule();
}

// Works on the local calendar fields of `now` and lets mktime turn them back into a moment. For
// Wednesday 15 May 2024 the week starts on 12 May (15 - 3), the month on 1 May and the year on 1
// January. All gives 0, the start of 1970 in UTC, and a value outside the enum is treated as
// ThisYear.
platform::Date SyncSessionViewController::getFromDateForTimeframeType(int timeframe, const platform::Date& now) {
    if (timeframe == All) return platform::Date{0};
    const std::time_t t = std::time_t(now.secondsSince1970);
    std::tm tm{};
    localtime_r(&t, &tm);
    tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
    // Makes mktime work out daylight saving for the resulting day. With the flag of `now` kept, a
    // year start computed in summer could land an hour away from midnight.
    tm.tm_isdst = -1;
    // On Friday 2 August 2024 the day becomes 2 - 5 = -3, which mktime reads as 28 July.
    if (timeframe == ThisWeek) tm.tm_mday -= tm.tm_wday;  // back to Sunday; mktime carries into the month before
    else if (timeframe == ThisMonth) tm.tm_mday = 1;
    else {
        tm.tm_mday = 1;
        tm.tm_mon = 0;
    }
    return platform::Date{double(std::mktime(&tm))};
}

// The range in the subtitle is computed once, when the cell is made; the download computes its own
// dates at the tap. All has no meaningful start to show and so gets no subtitle.
std::shared_ptr<ui::TableViewCell> SyncSessionViewController::createTimeframeCell(const std::string& text, int type) {
    auto cell = ui::TableViewCell::make(ui::TableViewCellStyle::Subtitle, "timeframe");
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Gray);
    cell->textLabel().setText(text);
    if (type != All && cell->detailTextLabel()) {
        const platform::Date now = platform::Date::now();
        cell->detailTextLabel()->setText(sync_mediumDate(getFromDateForTimeframeType(type, now)) + " - " + sync_mediumDate(now));
    }
    return cell;
}

void SyncSessionViewController::viewDidLoad() {
    setTitle(KVLocalizedStringWithComment("Download", "Download"));
    navigationItem().setLeftBarButtonItem(std::make_shared<ui::BarButtonItem>(
        KVLocalizedStringWithComment("Cancel", "Cancel"), ui::BarButtonItem::Style::Bordered, [this](ui::BarButtonItem&) { onCancelClicked(); }));
    // The screen may be shown without a navigation controller, in which case there is no bar to
    // tint.
    if (auto* nav = navigationController()) nav->navigationBar().setTintColor(sync_kBrown);
    const ui::Rect b = view()->bounds();
    auto background = std::make_shared<ui::ImageView>(b);
    background->setImage(ui::ImageLibrary::shared().image(Tools::isIphone5() ? "background_start-568h.png" : "background_start.png"));
    view()->addSubview(background);
    tableView_ = std::make_shared<ui::TableView>(ui::Rect(0, 0, b.width(), 300), ui::TableViewStyle::Grouped);
    // Neither a colour nor a view of its own, so that the image added before the table shows
    // through it.
    tableView_->setBackgroundColor(std::nullopt);
    tableView_->setBackgroundView(nullptr);
    tableView_->setSeparatorColor(ui::Color::clear());
    // Needs the controller to be owned by a shared_ptr already, so it must not be loaded from a
    // constructor or from the stack.
    auto self = std::static_pointer_cast<SyncSessionViewController>(shared_from_this());
    tableView_->setDataSource(self);
    tableView_->setTableDelegate(self);
    view()->addSubview(tableView_);
    // Starts at 300, where the table's fixed height ends, and keeps 20 points free on both sides.
    hintLabel_ = std::make_shared<ui::Label>(ui::Rect(20, 300, b.width() - 40, 64));
    hintLabel_->setBackgroundColor(std::nullopt);
    hintLabel_->setFont(ui::Font::system(13));
    hintLabel_->setTextColor(ui::Color::white(0.8f));
    hintLabel_->setNumberOfLines(0);
    hintLabel_->setTextAlignment(ui::TextAlignment::Center);
    hintLabel_->setText(KVLocalizedStringWithComment(
        "Hint: Only biking sessions will be synced. You can view all other activities at the Ambrevold fitness platform",
        "Hint: Only biking sessions will be synced. You can view all other activities at the Ambrevold fitness platform"));
    view()->addSubview(hintLabel_);

    // The order must follow the Timeframe enum: the index serves as the cell's type, its row in
    // the table and later the selected period.
    const char* names[4] = {"This Week", "This Month", "This Year", "All"};
    for (int i = 0; i < 4; ++i) timeframeCells_.push_back(createTimeframeCell(KVLocalizedStringWithComment(names[i], names[i]), i));
    buttonCell_ = ui::TableViewCell::make(ui::TableViewCellStyle::Default, "sync button cell");
    buttonCell_->setSelectionStyle(ui::TableViewCellSelectionStyle::Gray);
    buttonCell_->textLabel().setText(KVLocalizedStringWithComment("Download Sessions from Server", "Download Sessions from Server"));
    buttonCell_->textLabel().setAdjustsFontSizeToFitWidth(true);
    buttonCell_->textLabel().setMinimumFontSize(10);
    buttonCell_->textLabel().setTextAlignment(ui::TextAlignment::Center);

    // The observer holds the controller weakly, so the registration does not keep a closed screen
    // alive, and a notification that comes after its end does nothing.
    std::weak_ptr<SyncSessionViewController> weak = self;
    platform::NotificationCenter::defaultCenter().observe(observers_, "kNotifyRESTRequestFailedWithObject", nullptr,
                                                          [weak](const platform::Notification&) {
                                                              if (auto s = weak.lock()) s->networkConnectingFailed();
                                                          });
}

// The second section grows from one row to two once changeToDownloadingUI has made the progress
// cell.
int SyncSessionViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
    return section == 0 ? 4 : (progressCell_ ? 2 : 1);
}

// Hands out the cells kept by the controller instead of recycled ones, which is why the button's
// text can be changed directly during the download. The checkmark is set anew at each request, so
// a reload after a tap moves it.
std::shared_ptr<ui::TableViewCell> SyncSessionViewController::tableViewCellForRowAtIndexPath(ui::TableView&, const ui::IndexPath& ip) {
    std::shared_ptr<ui::TableViewCell> cell;
    if (ip.section == 0) {
        cell = timeframeCells_.at(std::size_t(ip.row));
        cell->setAccessoryType(ip.row == selectedTimeframe_ ? ui::TableViewCellAccessory::Checkmark : ui::TableViewCellAccessory::None);
    } else {
        cell = ip.row == 0 ? buttonCell_ : progressCell_;
    }
    // Set before the style sheet is applied, so a style that names a text colour has the last
    // word.
    cell->textLabel().setTextColor(ui::Color::white(0.2f));
    if (auto sheet = KVStyleSheet::globalStyleSheet())
        sheet->styleElementWithStyles(*cell, ip.row % 2 == 0 ? "General.tableView.cell" : "General.tableView.cell General.tableView.cell2");
    return cell;
}

// The progress row is 21 high: the bar starts at 5, is 11 high and leaves 5 below it.
float SyncSessionViewController::tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& ip) {
    return ip.section == 1 && ip.row == 1 ? 21 : 44;
}

// Returning no index path refuses the selection, so neither the period nor the button reacts once
// a download has begun.
std::optional<ui::IndexPath> SyncSessionViewController::tableViewWillSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& ip) {
    if (state_ != Choosing) return std::nullopt;
    return ip;
}

void SyncSessionViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) {
    if (state_ != Choosing) return;
    tv.deselectRowAtIndexPath(ip, true);
    if (ip.section == 0) {
        // The row number is stored as the Timeframe value; the reload then redraws the checkmarks.
        selectedTimeframe_ = ip.row;
        tv.reloadData();
    } else if (ip.row == 0) {
        onDownloadSessionsClicked();
    }
}

// The progress cell must exist before the reload, because the row count depends on it. Removing
// the left button takes away Cancel while the requests are running.
void SyncSessionViewController::changeToDownloadingUI() {
    state_ = Downloading;
    downloadProgressView_ = std::make_shared<ui::ProgressView>();
    downloadProgressView_->setFrame(ui::Rect(40, 5, 240, 11));
    downloadProgressView_->setProgressTintColor(sync_kBrown);
    // A first tenth is shown while the list is awaited; sessionReceived spreads the other nine
    // tenths over the rides.
    downloadProgressView_->setProgress(0.1f);
    progressCell_ = ui::TableViewCell::make(ui::TableViewCellStyle::Default, "progressCell");
    progressCell_->contentView().addSubview(downloadProgressView_);
    if (tableView_) tableView_->reloadData();
    navigationItem().setLeftBarButtonItem(nullptr);
}

void SyncSessionViewController::changeToDownloadingFinishedUI() {
    state_ = Finished;
    dismissViewController(true);
}

void SyncSessionViewController::onCancelClicked() { dismissViewController(true); }

// The state check makes a second call harmless while a download runs. The state changes before
// anything is requested, since the failure callback acts in the Downloading state alone.
void SyncSessionViewController::onDownloadSessionsClicked() {
    if (state_ != Choosing) return;
    changeToDownloadingUI();
    platform::Analytics::shared().logEvent("SessionHistory.Sync.Started");
    const platform::Date now = platform::Date::now();
    const platform::Date from = getFromDateForTimeframeType(selectedTimeframe_, now);
    // Holds the rides the database knows by a server id, whatever their date; the period goes to
    // the server separately as `from` and `now`. An id whose ride cannot be read is left out.
    std::vector<std::shared_ptr<KVSession>> held;
    if (auto db = storage())
        for (std::int64_t global : db->getGlobalSessionIDsForUser(sync_userId()))
            if (auto s = db->getSessionInfo(db->sessionIdForGlobalSessionIdOfCurrentUser(global))) held.push_back(s);
    auto server = KVServerModule::sharedKVServerModule();
    if (!server) return changeToDownloadingFinishedUI();
    server->requestSyncListForSessionsFromDateToDateTargetAndSelector(held, from, now,
                                                                      requestCallback(&SyncSessionViewController::synclistReceived));
}

// An answer that is not an array leaves the list empty and is handled like an empty one: the
// screen closes, with no reload posted because nothing was stored.
void SyncSessionViewController::synclistReceived(const platform::Value& list) {
    sessionsToDownload_.clear();
    if (const auto* ids = list.asArray())
        for (const auto& id : *ids) sessionsToDownload_.push_back(id.toUInt());
    if (sessionsToDownload_.empty()) {
        changeToDownloadingFinishedUI();
        platform::Analytics::shared().logEvent("SessionHistory.Sync.Finished");
        return;
    }
    // Set before the requests go out, as each answer counts it down.
    numberOfSessionsLeft_ = int(sessionsToDownload_.size());
    auto server = KVServerModule::sharedKVServerModule();
    if (!server) return;  // nothing can be fetched; the screen was closed when the list was asked for
    // The requests are issued in one go, without waiting for the answer to the one before. They
    // ask for GPS, heart rate, cadence and speed but not for steps.
    for (std::uint64_t id : sessionsToDownload_)
        server->requestSessionDetailForIncludeGPSIncludeHeartRateIncludeCadenceIncludeSpeedIncludeStepsTargetAndSelector(
            id, true, true, true, true, false, requestCallback(&SyncSessionViewController::sessionReceived));
}

void SyncSessionViewController::sessionReceived(const platform::Value& value) {
    // After a ride that could not be stored the rider was told and the screen closed: the answers
    // still coming would not be stored either.
    if (storeFailed_) return;
    // Null when the answer holds no ride. Such an answer still counts below, otherwise the counter
    // would never reach zero and the screen would stay open.
    auto session = value.asObject<KVSession>();
    --numberOfSessionsLeft_;
    const int total = int(sessionsToDownload_.size());
    const int done = total - numberOfSessionsLeft_;
    // With 4 rides and the first answered, 3 are left and 1 is done: the bar goes to 0.1 + 0.9 * 1
    // / 4 = 0.325 and the text ends in "(1/4)".
    if (downloadProgressView_ && total > 0)
        downloadProgressView_->setProgress(float(0.1 + double(0.9f * float(done) / float(total))));
    char text[160];
    std::snprintf(text, sizeof text, "%s (%d/%d)",
                  KVLocalizedStringWithComment("Download Sessions from Server", "Download Sessions from Server").c_str(), done, total);
    buttonCell_->textLabel().setText(text);
    auto db = storage();
    // Only a ride that was asked for: a server id of 0 or below would name the rides not yet
    // uploaded, another id a ride nobody asked to replace.
    const bool wanted = session && session->globalSessionID() > 0 &&
                        std::find(sessionsToDownload_.begin(), sessionsToDownload_.end(),
                                  static_cast<std::uint64_t>(session->globalSessionID())) != sessionsToDownload_.end();
    if (wanted && db) {
        const std::int32_t userId = sync_userId();
        // The server id decides between replacing a ride already in the database and inserting a
        // new one. The row and its traces share one transaction, and the result is false as soon
        // as one of the steps fails.
        const bool stored = db->runInTransaction([&] {
            if (db->isSessionSavedLocallyForUser(session->globalSessionID())) return updateSession(session, *db);
            return createNewSession(session, *db, userId);
        });
        // The reason is read at once, before another write could replace it.
        if (!stored) return storeFailed(db->lastWriteFailureReason());
        ++sessionsStored_;
    }
    // Reached by the last answer, even if that one was not stored. The count of stored rides goes
    // back to zero before the post, so a failure reported later does not announce the same rides
    // again.
    if (numberOfSessionsLeft_ < 1) {
        buttonCell_->textLabel().setText(KVLocalizedStringWithComment("Download complete", "Download complete"));
        changeToDownloadingFinishedUI();
        sessionsStored_ = 0;
        platform::NotificationCenter::defaultCenter().post("kNotifyReloadSessions", this);
    }
}

namespace {

// A ride's samples: stored, or none to store.
template <class Sample>
bool sync_samplesStored(const std::vector<std::shared_ptr<Sample>>& samples,
                        bool (DBModule::*save)(const std::vector<std::shared_ptr<Sample>>&, std::int32_t), DBModule& db,
                        std::int32_t id) {
    // An empty list is a success and never reaches the database, so a ride without a heart rate
    // sensor does not count as failed.
    return samples.empty() || (db.*save)(samples, id);
}

// The downloaded traces of the ride stored under `id`, each stored whole (the caller's
// transaction holds them together with the ride).
bool sync_tracesStored(const std::shared_ptr<KVSession>& session, DBModule& db, std::int32_t id) {
    // The chain stops at the first trace that fails. The GPS call, unlike the others, is made even
    // for an empty list and takes the ride itself instead of its local id.
    return db.insertGPSTracesIntoDBGpsDataArray(session, session->locationArray()) &&
           sync_samplesStored(session->heartrateArray(), &DBModule::saveHeartrateLocalSessionId, db, id) &&
           sync_samplesStored(session->speedArray(), &DBModule::saveSpeedLocalSessionId, db, id) &&
           sync_samplesStored(session->cadenceArray(), &DBModule::saveCadenceLocalSessionId, db, id);
}

}  // namespace

// The new local id is put on the ride before the traces are written, because they are stored under
// it. An id of 0 or below means that the insert failed.
bool SyncSessionViewController::createNewSession(const std::shared_ptr<KVSession>& session, DBModule& db, std::int32_t userId) {
    session->setLokalSessionID(db.insertNewSessionForUser(session, userId));
    if (session->lokalSessionID() <= 0) return false;
    return sync_tracesStored(session, db, session->lokalSessionID());
}

// Replaces the ride's row and its traces; the old samples are deleted first, or they would remain
// beside the new ones. Call it inside a transaction: a failure after the deletes would otherwise
// leave the ride without its former traces.
bool SyncSessionViewController::updateSession(const std::shared_ptr<KVSession>& session, DBModule& db) {
    if (!db.updateSessionByGlobalSessionId(session)) return false;
    // Read after the update, which finds the ride by its server id; without a valid local id there
    // is nothing to attach traces to.
    const std::int32_t id = session->lokalSessionID();
    if (id <= 0) return false;
    if (!db.deleteGPSDataFromSession(id)) return false;
    if (!db.deleteHeartrateDataFromSession(id) || !db.deleteSpeedDataFromSession(id) || !db.deleteCadenceDataFromSession(id))
        return false;
    return sync_tracesStored(session, db, id);
}

void SyncSessionViewController::storeFailed(const std::string& reason) {
    // Not shown as downloaded: the rider is told why, the screen closes as after a failed
    // request, and the rides stored before this one are in the list.
    storeFailed_ = true;
    state_ = Finished;
    // Takes the "(1/4)" count off the button again.
    buttonCell_->textLabel().setText(KVLocalizedStringWithComment("Download Sessions from Server", "Download Sessions from Server"));
    makeDownloadNotSavedAlert(reason)->show();
    dismissViewController(true);
    // The exchange empties the count while testing it, so the rides stored so far are announced a
    // single time.
    if (std::exchange(sessionsStored_, 0) > 0) platform::NotificationCenter::defaultCenter().post("kNotifyReloadSessions", this);
}

// Ties a request to this controller: an answer goes to `selector`, a request that ends without one
// to the lambda below. Like viewDidLoad, it needs a controller owned by a shared_ptr.
KVServerCallback SyncSessionViewController::requestCallback(void (SyncSessionViewController::*selector)(const platform::Value&)) {
    auto callback = KVServerCallback::make(std::static_pointer_cast<SyncSessionViewController>(shared_from_this()), selector);
    // A request that ends without answer and without a broadcast (dropped, refused) ends the
    // download as a failed one does.
    callback.failed = [weak = weak_from_this()](const std::string&) {
        // With many requests open, several may fail. The first failure sets the state to Finished,
        // so the later ones stop at the check below and show no second message.
        auto s = std::static_pointer_cast<SyncSessionViewController>(weak.lock());
        if (s && s->state_ == Downloading) s->networkConnectingFailed();
    };
    return callback;
}

void SyncSessionViewController::networkConnectingFailed() {
    // Comes first so that the failure callbacks of the other open requests find the download over.
    state_ = Finished;
    // Over the window, not this screen: the screen closes at once, and the message stays over the
    // list it uncovers until it fades.
    if (ui::Window* window = view()->window())
        window->addOverlay(ui::ActivityOverlayView::showError(*window, KVLocalizedStringWithComment("Download failed", "Download failed")));
    dismissViewController(true);
    // The rides stored before the failure stay; the History shows them now, not at its next start.
    if (std::exchange(sessionsStored_, 0) > 0) platform::NotificationCenter::defaultCenter().post("kNotifyReloadSessions", this);
}
