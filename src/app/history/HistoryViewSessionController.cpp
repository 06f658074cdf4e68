#include "app/history/HistoryViewSessionController.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <utility>

#include "app/database/DBModule.h"
#include "app/detail/SessionDetailViewController.h"
#include "app/elements/KVAlignedContentView.h"
#include "app/elements/KVGradientView.h"
#include "app/elements/StorageAlerts.h"
#include "app/history/MonthCell.h"
#include "app/history/SessionCell.h"
#include "app/history/SyncSessionViewController.h"
#include "app/settings/FennowlarkSettings.h"
#include "app/tools/Tools.h"
#include "framework/common/KVLocalization.h"
#include "framework/common/KVSportTypesHelper.h"
#include "framework/common/KVUnitConverter.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkDelegate.h"
#include "framework/core/KVFrameworkSettings.h"
#include "framework/formatter/KVFormatterLocale.h"
#include "framework/records/KVFRideLimits.h"
#include "framework/records/KVSession.h"
#include "framework/records/KVUser.h"
#include "framework/session/SessionModule.h"
#include "platform/MainLoop.h"
#include "ui/Animation.h"
#include "ui/Button.h"
#include "ui/ControllerRegistry.h"
#include "ui/ImageLibrary.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/TabBarController.h"
#include "ui/TextLayout.h"

namespace {

constexpr int history_kHistoryTabIndex = 1;
constexpr float history_kHeaderHeight = 128;
constexpr float history_kFooterHeight = 80;
constexpr float history_kFooterTitleMargin = 8;
constexpr float history_kFooterMinFont = 10;
constexpr float history_kEmptyPanelCornerRadius = 5;
constexpr float history_kCommonFontStart = 100;

std::string history_format(const char* pattern, double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, pattern, value);
    return buf;
}

// Year and month of the local calendar.
std::pair<int, int> history_yearMonth(std::int64_t startMs) {
    std::time_t t = static_cast<std::time_t>(static_cast<double>(startMs) * 0.001);
    std::tm tm{};
    localtime_r(&t, &tm);
    return {tm.tm_year, tm.tm_mon};
}

std::shared_ptr<ui::Label> history_whiteLabel(const ui::Rect& frame, const ui::Font& font, ui::TextAlignment alignment) {
    auto l = std::make_shared<ui::Label>(frame);
    l->setBackgroundColor(std::nullopt);
    l->setTextColor(ui::Color::white());
    l->setFont(font);
    l->setTextAlignment(alignment);
    return l;
}

}  // namespace

void HistoryViewSessionController::registerLayout() {
    ui::ControllerRegistry::shared().add("HistoryViewSessionController",
                                         [] { return std::make_shared<HistoryViewSessionController>(); });
}

HistoryViewSessionController::HistoryViewSessionController(std::shared_ptr<DBModule> storage)
    : ui::ViewController("HistoryViewSessionController"), storage_(std::move(storage)) {}

HistoryViewSessionController::~HistoryViewSessionController() = default;

std::shared_ptr<DBModule> HistoryViewSessionController::storage() const {
    if (storage_) return storage_;
    // The database the recording engine stores rides in.
    if (auto fw = std::dynamic_pointer_cast<DBModule>(KVFramework::sharedKVFramework()->storage())) return fw;
    return DBModule::globalDBModule();
}

bool HistoryViewSessionController::isMetric() const {
    auto settings = KVFramework::sharedKVFramework()->settings();
    return !settings || settings->isMetric();
}

bool HistoryViewSessionController::currentUserIsLocal() const {
    auto delegate = KVFramework::sharedKVFramework()->delegate();
    auto user = delegate ? delegate->currentUser() : nullptr;
    return !user || user->isLocal();
}

void HistoryViewSessionController::registerNotifications() {
    auto& nc = platform::NotificationCenter::defaultCenter();
    observers_.clear();
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    auto self = [weak] { return std::static_pointer_cast<HistoryViewSessionController>(weak.lock()); };
    // The ride that stops is known only until it is closed: its local id is taken on the way.
    nc.observe(observers_, "kNotifySessionWillStop", nullptr, [self](const platform::Notification&) {
        auto s = self();
        auto sessions = SessionModule::sharedSessionModule();
        auto ride = sessions ? sessions->curSession() : nullptr;
        if (s) s->stoppedSessionId_ = ride ? ride->lokalSessionID() : -1;
    });
    nc.observe(observers_, "kNotifySessionDidStop", nullptr, [self](const platform::Notification&) {
        if (auto s = self()) s->sessionClosed();
    });
    nc.observe(observers_, "kNotifySettingsMetricChanged", nullptr, [self](const platform::Notification&) {
        if (auto s = self()) s->updateUI();
    });
    nc.observe(observers_, "kNotifyReloadSessions", nullptr, [self](const platform::Notification&) {
        if (auto s = self()) s->loadSessions();
    });
}

// ---- load ----

void HistoryViewSessionController::loadSessions() {
    std::vector<std::shared_ptr<KVSession>> rides;
    if (auto db = storage()) {
        // The local user sees every ride; a logged-in user the rides of the user marked current.
        std::optional<std::int32_t> user;
        if (!currentUserIsLocal()) user = db->getStdUserId();
        for (auto& ride : db->getSessionInfosFromUser(user))
            if (ride) rides.push_back(ride);
    }
    sessionIds_.clear();
    sessionArray_.clear();
    overallStatistics_ = OverallStatistics{};
    overallStatistics_.numberOfSessions = static_cast<std::int32_t>(rides.size());
    std::pair<int, int> previous{-1, -1};
    for (const auto& ride : rides) {
        sessionIds_.push_back(ride->lokalSessionID());
        const auto month = history_yearMonth(ride->startUnixTimeStampInMilliseconds());
        if (sessionArray_.empty() || month != previous) sessionArray_.emplace_back();
        previous = month;
        sessionArray_.back().push_back(ride);
        // Only what a ride can measure counts: a damaged ride must not cancel or swamp the others.
        overallStatistics_.distanceInMeter += static_cast<float>(KVFRideLimits::countedLength(ride->distanceInMeter()));
        overallStatistics_.durationInMilliseconds +=
            static_cast<std::int64_t>(KVFRideLimits::countedDuration(ride->durationInMilliseconds()));
        overallStatistics_.upwardInMeter = static_cast<std::int32_t>(std::min<double>(
            overallStatistics_.upwardInMeter + KVFRideLimits::countedClimb(ride->upwardInMeter()),
            std::numeric_limits<std::int32_t>::max()));
    }
    monthDistances_.clear();
    for (int s = 0; s < int(sessionArray_.size()); ++s)
        monthDistances_.push_back(calculateOverallDistanceInMeterForMonthOfSection(s));
    if (table_) table_->reloadData();
    if (isViewLoaded()) {
        localizeUI();
        // Once there are rides the panel goes for good.
        if (!sessionArray_.empty() && emptyView_) emptyView_->removeFromSuperview();
    }
}

float HistoryViewSessionController::calculateOverallDistanceInMeterForMonthOfSection(int section) const {
    float sum = 0;
    if (section < 0 || section >= int(sessionArray_.size())) return sum;
    for (const auto& ride : sessionArray_[section]) sum += static_cast<float>(KVFRideLimits::countedLength(ride->distanceInMeter()));
    return sum;
}

void HistoryViewSessionController::updateUI() {
    if (table_) table_->reloadData();
    updateOverallSessionsUI();
}

// ---- texts ----

std::string HistoryViewSessionController::monthTitle(std::int64_t oldestStartMs, int count) {
    auto locale = KVFormatterLocale::currentShared();
    return locale->formatDate(static_cast<std::int64_t>(std::floor(static_cast<double>(oldestStartMs) * 0.001)),
                              "MMM YYYY") +
           " (" + std::to_string(count) + ")";
}

std::string HistoryViewSessionController::sessionDateText(std::int64_t startMs, double nowSeconds) {
    auto locale = KVFormatterLocale::currentShared();
    const double start = static_cast<double>(startMs) * 0.001;
    const auto seconds = static_cast<std::int64_t>(std::floor(start));
    const char* pattern = nowSeconds - start < double(kWeekdayNameSeconds) ? "EEEE" : "MMM dd";
    return locale->formatDate(seconds, pattern) + " " + locale->formatDate(seconds, locale->shortTimePattern());
}

std::string HistoryViewSessionController::distanceText(float meters, bool metric, const char* pattern) {
    return history_format(pattern, metric ? meters * 0.001f : KVUnitConverter::meterToMiles(meters));
}

std::string HistoryViewSessionController::ascentText(std::int32_t meters, bool metric) {
    if (metric) return std::to_string(meters) + " " + KVLocalizedStringWithComment("m", "m");
    return std::to_string(static_cast<long long>(std::lround(KVUnitConverter::meterToFeet(static_cast<float>(meters))))) +
           " " + KVLocalizedStringWithComment("ft", "ft");
}

// ---- view ----

void HistoryViewSessionController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    setTitle(KVLocalizedStringWithComment("History", "History"));
    navigationItem().setBackBarButtonItem(std::make_shared<ui::BarButtonItem>(
        KVLocalizedStringWithComment("History", "History"), ui::BarButtonItem::Style::Plain, nullptr));
    if (auto nav = navigationController()) {
        nav->setNavigationBarHidden(true);
        nav->view()->setBackgroundColor(ui::Color::clear());
    }
    view()->setBackgroundColor(ui::Color::clear());
    background_ = std::make_shared<KVGradientView>(view()->bounds());
    std::static_pointer_cast<KVGradientView>(background_)->setUpForHistoryView();
    view()->addSubview(background_);

    table_ = std::make_shared<ui::TableView>(view()->bounds(), ui::TableViewStyle::Plain);
    table_->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    table_->setBackgroundColor(ui::Color::clear());
    table_->setSeparatorStyle(ui::TableViewSeparatorStyle::None);
    table_->setSectionHeaderHeight(kSectionGap);
    table_->setSectionFooterHeight(kSectionGap);
    auto self = std::static_pointer_cast<HistoryViewSessionController>(shared_from_this());
    table_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    table_->setTableDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    view()->addSubview(table_);

    buildHeader();
    table_->setTableHeaderView(header_);
    buildFooter();
    table_->setTableFooterView(footer_);
    buildEmptyHistoryView();
    view()->addSubview(emptyView_);
    loadSessions();
}

void HistoryViewSessionController::buildFooter() {
    // The local user can only add rides; a signed-in one can also download them.
    const float width = view()->bounds().width();
    footer_ = std::make_shared<ui::View>(ui::Rect(0, 0, width, history_kFooterHeight));
    footer_->setBackgroundColor(std::nullopt);
    auto button = [&](const ui::Rect& frame, const std::string& title, std::function<void()> action) {
        auto b = std::make_shared<ui::Button>(ui::Button::Type::RoundedRect, frame);
        b->setTitle(title);
        b->setTitleColor(ui::Color::rgb255(65, 46, 34));
        b->addTarget([action = std::move(action)](ui::Control&) { action(); }, ui::TouchUpInside);
        footer_->addSubview(b);
        return b;
    };
    const std::string add = KVLocalizedStringWithComment("Add Session", "Add Session");
    std::vector<std::shared_ptr<ui::Button>> buttons;
    if (currentUserIsLocal()) {
        buttons.push_back(button(ui::Rect(20, 18, width - 40, 44), add, [this] { addManualSession(); }));
    } else {
        const float half = (width - 50) / 2;
        buttons.push_back(button(ui::Rect(20, 18, half, 44), KVLocalizedStringWithComment("Download Sessions", "Download Sessions"),
                                 [this] { syncSessions(); }));
        buttons.push_back(button(ui::Rect(30 + half, 18, half, 44), add, [this] { addManualSession(); }));
    }
    // Side by side, the titles share one size, small enough for the longer one to show whole.
    float size = buttons.front()->titleLabel().font().size();
    for (const auto& b : buttons)
        size = std::min(size, ui::fittingFontSize(b->currentTitle(), b->titleLabel().font(),
                                                  b->bounds().width() - 2 * history_kFooterTitleMargin, history_kFooterMinFont));
    for (const auto& b : buttons) b->titleLabel().setFont(b->titleLabel().font().withSize(size));
}

void HistoryViewSessionController::syncSessions() {
    auto sync = std::make_shared<SyncSessionViewController>(storage());
    ui::ViewController* presenter = tabBarController() ? static_cast<ui::ViewController*>(tabBarController()) : this;
    presenter->presentViewController(std::make_shared<ui::NavigationController>(sync), true);
}

void HistoryViewSessionController::addManualSession() {
    auto entry = std::make_shared<AddSessionTableViewController>();
    entry->setFinishDelegate(std::static_pointer_cast<HistoryViewSessionController>(shared_from_this()));
    presentViewController(std::make_shared<ui::NavigationController>(entry), true);
}

void HistoryViewSessionController::addSessionTableViewControllerDidFinishWithSuccess(AddSessionTableViewController&, bool) {
    // The whole chain over the list (entry, editor, share dialog) goes.
    std::weak_ptr<HistoryViewSessionController> weak = std::static_pointer_cast<HistoryViewSessionController>(shared_from_this());
    dismissViewController(true, [weak] {
        if (auto s = weak.lock())
            if (s->presentedViewController()) s->dismissViewController(true);
    });
    loadSessions();
}

void HistoryViewSessionController::buildHeader() {
    const float width = view()->bounds().width();
    header_ = std::make_shared<ui::View>(ui::Rect(0, 0, width, history_kHeaderHeight));
    header_->setBackgroundColor(std::nullopt);
    distanceLabel_ = history_whiteLabel(ui::Rect(10, 8, 190, 54), ui::Font::bold(45), ui::TextAlignment::Right);
    distanceUnitLabel_ = history_whiteLabel(ui::Rect(206, 22, 80, 36), ui::Font::bold(30), ui::TextAlignment::Left);
    header_->addSubview(distanceLabel_);
    header_->addSubview(distanceUnitLabel_);
    const float column = width / 3;
    const ui::Color captionColor = ui::Color::rgb255(141, 116, 103);
    auto makeColumn = [&](int i, std::shared_ptr<ui::Label>& value, std::shared_ptr<KVAlignedContentView>& caption,
                          const char* icon) {
        value = history_whiteLabel(ui::Rect(column * i, 70, column, 24), ui::Font::system(17), ui::TextAlignment::Center);
        header_->addSubview(value);
        caption = std::make_shared<KVAlignedContentView>(ui::Rect(column * i + 6, 96, column - 12, 16),
                                                         ui::ImageLibrary::shared().image(icon), "", 1);
        caption->textLabel()->setFont(ui::Font::system(11));
        caption->textLabel()->setTextColor(captionColor);
        caption->textLabel()->setTextShadowColor(ui::Color::black());
        caption->textLabel()->setTextShadowOffset({0, 1});
        header_->addSubview(caption);
    };
    makeColumn(0, sessionsLabel_, sessionsCaption_, "icn_dark_sessions");
    makeColumn(1, durationLabel_, durationCaption_, "icn_dark_duration");
    makeColumn(2, elevationLabel_, elevationCaption_, "icn_dark_elevation");
}

void HistoryViewSessionController::buildEmptyHistoryView() {
    const float width = view()->bounds().width();
    // Below the footer's buttons, which an empty list puts right under the header.
    emptyView_ = std::make_shared<ui::View>(ui::Rect(20, history_kHeaderHeight + history_kFooterHeight, width - 40, 150));
    emptyView_->setBackgroundColor(ui::Color::rgb255(43, 31, 24, 0.85f));
    emptyView_->setCornerRadius(history_kEmptyPanelCornerRadius);
    emptyLabel_ = history_whiteLabel(ui::Rect(12, 10, width - 64, 130), ui::Font::system(15), ui::TextAlignment::Center);
    emptyLabel_->setNumberOfLines(0);
    emptyView_->addSubview(emptyLabel_);
}

void HistoryViewSessionController::localizeUI() {
    auto upper = [](std::string s) {
        for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return s;
    };
    if (sessionsCaption_) {
        sessionsCaption_->setText(upper(KVLocalizedStringWithComment("Sessions", "Sessions")));
        durationCaption_->setText(upper(KVLocalizedStringWithComment("Duration", "Duration")));
        elevationCaption_->setText(upper(KVLocalizedStringWithComment("Elevation", "Elevation")));
    }
    if (emptyLabel_) {
        const char* text =
            currentUserIsLocal()
                ? "You have no sessions yet.\n\nPlease login to download your existing sessions from the Ambrevold "
                  "fitness platform or start tracking new ones."
                : "You have no sessions yet.\n\nYou can download existing sessions from the Ambrevold fitness platform "
                  "or start tracking new ones.";
        emptyLabel_->setText(KVLocalizedStringWithComment(text, text));
    }
    updateOverallSessionsUI();
}

void HistoryViewSessionController::updateOverallSessionsUI() {
    if (!distanceLabel_) return;
    const bool metric = isMetric();
    const auto& o = overallStatistics_;
    sessionsLabel_->setText(std::to_string(o.numberOfSessions));
    durationLabel_->setText(Tools::fullDigitalStringForTimeInSeconds(static_cast<float>(static_cast<double>(o.durationInMilliseconds) * 0.001)));
    distanceLabel_->setText(distanceText(o.distanceInMeter, metric, "%.0f"));
    distanceUnitLabel_->setText(metric ? KVLocalizedStringWithComment("km", "km") : KVLocalizedStringWithComment("mi", "mi"));
    if (metric)
        elevationLabel_->setText(std::to_string(o.upwardInMeter) + " " + KVLocalizedStringWithComment("m", "m"));
    else
        elevationLabel_->setText(history_format("%.0f", KVUnitConverter::meterToFeet(static_cast<float>(o.upwardInMeter))) + " " +
                                 KVLocalizedStringWithComment("ft", "ft"));
    if (sessionsCaption_ && durationCaption_ && elevationCaption_) {
        adjustLabelsToFitText({sessionsCaption_->textLabel(), durationCaption_->textLabel(), elevationCaption_->textLabel()});
        for (auto* c : {&sessionsCaption_, &durationCaption_, &elevationCaption_}) {
            const std::string text = (*c)->text();
            (*c)->setText(text);
        }
    }
}

void HistoryViewSessionController::adjustLabelsToFitText(const std::vector<std::shared_ptr<ui::Label>>& labels) {
    float size = history_kCommonFontStart;
    for (const auto& l : labels) {
        if (!l) continue;
        size = std::min(size, ui::fittingFontSize(l->text(), l->font().withSize(history_kCommonFontStart), l->bounds().width(),
                                                  l->minimumFontSize()));
    }
    for (const auto& l : labels)
        if (l) l->setFont(l->font().withSize(size));
}

void HistoryViewSessionController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    if (auto nav = navigationController()) nav->setNavigationBarHidden(true, animated);
    if (table_) table_->reloadData();
}

void HistoryViewSessionController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    if (background_) {
        background_->setFrame(view()->bounds());
        view()->sendSubviewToBack(background_.get());
    }
}

void HistoryViewSessionController::setEditing(bool editing, bool animated) {
    if (table_) table_->setEditing(editing, animated);
    navigationItem().setHidesBackButton(editing, animated);
    if (table_) table_->reloadData();
}

void HistoryViewSessionController::cleanupMemory() {
    sessionIds_.clear();
    sessionArray_.clear();
    monthDistances_.clear();
    if (table_) table_->reloadData();
}

// ---- table ----

int HistoryViewSessionController::numberOfSectionsInTableView(ui::TableView&) { return int(sessionArray_.size()); }

int HistoryViewSessionController::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
    if (section < 0 || section >= int(sessionArray_.size())) return 0;
    return expandedSections_.count(section) ? 1 + int(sessionArray_[section].size()) : 1;
}

float HistoryViewSessionController::tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& ip) {
    return ip.row == 0 ? kMonthRowHeight : kSessionRowHeight;
}

std::shared_ptr<ui::TableViewCell> HistoryViewSessionController::tableViewCellForRowAtIndexPath(ui::TableView& tv,
                                                                                               const ui::IndexPath& ip) {
    const bool metric = isMetric();
    const auto& rides = sessionArray_.at(ip.section);
    if (ip.row == 0) {
        auto cell = std::dynamic_pointer_cast<MonthCell>(tv.dequeueReusableCellWithIdentifier(MonthCell::kIdentifier));
        if (!cell) cell = std::make_shared<MonthCell>();
        cell->monthLabel()->setText(monthTitle(rides.back()->startUnixTimeStampInMilliseconds(), int(rides.size())));
        const float meters = ip.section < int(monthDistances_.size()) ? monthDistances_[ip.section] : 0.0f;
        cell->overallDistanceView()->setText(distanceText(meters, metric, "%.0f") + " " +
                                             (metric ? KVLocalizedStringWithComment("km", "km")
                                                     : KVLocalizedStringWithComment("mi", "mi")));
        cell->expandImageView()->setTransform(expandedSections_.count(ip.section)
                                                  ? ui::AffineTransform::rotation(MonthCell::kOpenArrowAngle)
                                                  : ui::AffineTransform::identity());
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<SessionCell>(tv.dequeueReusableCellWithIdentifier(SessionCell::kIdentifier));
    if (!cell) cell = std::make_shared<SessionCell>();
    const auto& ride = rides.at(ip.row - 1);
    cell->setSession(ride);
    cell->durationLabel()->setText(
        Tools::fullDigitalStringForTimeInSeconds(static_cast<float>(ride->durationInMilliseconds()) * 0.001f));
    cell->distanceLabel()->setText(distanceText(ride->distanceInMeter(), metric, "%.1f"));
    cell->distanceUnitsLabel()->setText(metric ? KVLocalizedStringWithComment("km", "km")
                                               : KVLocalizedStringWithComment("mi", "mi"));
    cell->elevationLabel()->setText(ascentText(ride->upwardInMeter(), metric));
    cell->dateLabel()->setText(sessionDateText(ride->startUnixTimeStampInMilliseconds(), platform::MainLoop::main().now()));
    cell->sportTypeLabel()->setText(KVSportTypesHelper::stringForSportType(ride->sportType()));
    const bool notUploaded = ride->transferState() == 1;
    cell->syncIconImageView()->setHidden(!notUploaded);
    // A reused row puts the label back.
    const auto f = cell->trainingLabel()->frame();
    cell->trainingLabel()->setFrame(
        ui::Rect(notUploaded ? SessionCell::kTrainingLabelXWithSyncIcon : SessionCell::kTrainingLabelX, f.y(), f.width(), f.height()));
    auto shown = [](bool has) { return has ? SessionCell::kIconShown : SessionCell::kIconFaint; };
    cell->gpsIconImageView()->setAlpha(shown(ride->hasLocationData()));
    cell->heartrateIconImageView()->setAlpha(shown(ride->hasHeartrateData()));
    cell->cadenceIconImageView()->setAlpha(shown(ride->hasCadenceData()));
    cell->speedIconImageView()->setAlpha(shown(ride->hasSensorSpeedData()));
    cell->geoImageIconImageView()->setAlpha(shown(ride->hasGeoImageData()));
    cell->liveTrackingImageView()->setAlpha(shown(ride->isLiveTracking()));
    cell->routeIconImageView()->setAlpha(shown(ride->route() != nullptr));
    return cell;
}

void HistoryViewSessionController::tableViewDidSelectRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) {
    if (ip.section < 0 || ip.section >= int(sessionArray_.size())) return;
    if (ip.row == 0) {
        toggleSection(ip.section);
        return;
    }
    tv.deselectRowAtIndexPath(ip, true);
    const auto& rides = sessionArray_[ip.section];
    if (ip.row - 1 < int(rides.size())) setupViewWithSessionFromSessionClose(rides[ip.row - 1], false);
}

void HistoryViewSessionController::toggleSection(int section) {
    // The month's row stays where it is while its arrow turns: a second tap meanwhile would close
    // what the first opened.
    if (turningSections_.count(section)) return;
    const int n = int(sessionArray_[section].size());
    std::vector<ui::IndexPath> rows;
    for (int r = 1; r <= n; ++r) rows.push_back({section, r});
    if (expandedSections_.count(section)) {
        expandedSections_.erase(section);
        table_->deleteRowsAtIndexPaths(rows, ui::TableViewRowAnimation::Fade);
    } else {
        expandedSections_.insert(section);
        if (n <= kAnimatedRows) {
            table_->insertRowsAtIndexPaths(rows, ui::TableViewRowAnimation::Fade);
        } else {
            // The first rides fade in; the rest appear at once.
            // One update of the table: the counts are checked once both parts are in.
            table_->beginUpdates();
            auto full = sessionArray_[section];
            sessionArray_[section].resize(kAnimatedRows);
            table_->insertRowsAtIndexPaths({rows.begin(), rows.begin() + kAnimatedRows}, ui::TableViewRowAnimation::Fade);
            sessionArray_[section] = std::move(full);
            table_->insertRowsAtIndexPaths({rows.begin() + kAnimatedRows, rows.end()}, ui::TableViewRowAnimation::None);
            table_->endUpdates();
        }
    }
    turnArrowForRowAtIndexPath({section, 0});
}

void HistoryViewSessionController::turnArrowForRowAtIndexPath(const ui::IndexPath& ip) {
    auto* cell = dynamic_cast<MonthCell*>(table_ ? table_->cellForRowAtIndexPath(ip) : nullptr);
    if (!cell) return;
    auto arrow = cell->expandImageView();
    const bool open = expandedSections_.count(ip.section) > 0;
    const int section = ip.section;
    turningSections_.insert(section);
    std::weak_ptr<HistoryViewSessionController> weak =
        std::static_pointer_cast<HistoryViewSessionController>(shared_from_this());
    ui::Animation::animate(
        kArrowTurnSeconds,
        [arrow, open] {
            arrow->setTransform(open ? ui::AffineTransform::rotation(MonthCell::kOpenArrowAngle)
                                     : ui::AffineTransform::identity());
        },
        [weak, section](bool) {
            if (auto s = weak.lock()) s->turningSections_.erase(section);
        });
}

// The ride being recorded, or one left open that the start-up still offers to take up, is not
// deleted from under the recorder: its points would go on into a ride that no longer exists.
bool HistoryViewSessionController::rideCanBeDeleted(const ui::IndexPath& ip) const {
    if (ip.row == 0 || ip.section < 0 || ip.section >= int(sessionArray_.size())) return false;
    if (ip.row - 1 >= int(sessionArray_[ip.section].size())) return false;
    return !sessionArray_[ip.section][ip.row - 1]->active();
}

bool HistoryViewSessionController::tableViewCanEditRowAtIndexPath(ui::TableView&, const ui::IndexPath& ip) {
    return rideCanBeDeleted(ip);
}

ui::TableViewCellEditingStyle HistoryViewSessionController::tableViewEditingStyleForRowAtIndexPath(ui::TableView&,
                                                                                                  const ui::IndexPath& ip) {
    return rideCanBeDeleted(ip) ? ui::TableViewCellEditingStyle::Delete : ui::TableViewCellEditingStyle::None;
}

void HistoryViewSessionController::tableViewCommitEditingStyleForRowAtIndexPath(ui::TableView&,
                                                                               ui::TableViewCellEditingStyle style,
                                                                               const ui::IndexPath& ip) {
    if (style != ui::TableViewCellEditingStyle::Delete || !rideCanBeDeleted(ip)) return;
    const auto& ride = sessionArray_[ip.section][ip.row - 1];
    auto db = storage();
    // A delete is all or nothing: one that failed left the ride whole, and the rider is told why
    // it is still in the list.
    if (db && !db->deleteSession(ride->lokalSessionID())) makeDeleteFailedAlert(db->lastWriteFailureReason())->show();
    loadSessions();
}

// ---- opening a ride ----

std::shared_ptr<SessionDetailViewController> HistoryViewSessionController::setupViewWithSessionFromSessionClose(
    const std::shared_ptr<KVSession>& session, bool fromSessionClose) {
    if (!session) return nullptr;
    auto detail = SessionDetailViewController::initWithSession(session);
    detail->setFromSessionClosed(fromSessionClose);
    if (fromSessionClose) {
        auto settings = std::dynamic_pointer_cast<FennowlarkSettings>(KVFramework::sharedKVFramework()->settings());
        if (settings && settings->showAdditionalInfoDialog()) detail->setSwitchToAdditionalInfosAfterSessionClosed(true);
    }
    if (auto nav = navigationController()) nav->pushViewController(detail, true);
    return detail;
}

void HistoryViewSessionController::sessionClosed() {
    const std::int32_t stopped = std::exchange(stoppedSessionId_, -1);
    loadSessions();
    if (auto nav = navigationController()) nav->popToRootViewController(false);
    if (auto tabs = tabBarController()) tabs->setSelectedIndex(history_kHistoryTabIndex);
    // The ride that stopped, by its id: the newest start may be a ride entered by hand for a
    // later day, which would take the stopped ride's information, upload and rating.
    std::shared_ptr<KVSession> ride;
    for (const auto& month : sessionArray_)
        for (const auto& r : month)
            if (r->lokalSessionID() == stopped) ride = r;
    if (!ride && stopped > 0)
        if (auto db = storage()) ride = db->getSessionInfo(stopped);
    // Nothing to open when the stopped ride was not stored (storage answers a blank record).
    if (ride && ride->lokalSessionID() == stopped) setupViewWithSessionFromSessionClose(ride, true);
}
