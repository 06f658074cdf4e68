/*
 * Shows one ride as a table whose rows come from the table model, under a header with map and
 * figures, and loads the ride's recorded lists in the background after the view is built. A loader
 * thread reads storage into its own copy of the ride and posts each finished piece to the main
 * loop, where it lands in the screen's ride, the chart rows, the header or the photo footer. Taps
 * on rows come back through the row actions and push a detail screen, mostly fed by that ride or
 * its statistics. For a ride that has just ended, the screen also drives a follow-up: editor,
 * share dialog, rating prompts and a one-time promotion. Views, ride and flags are changed on the
 * main thread, so the loader must reach them through a post.
 */
#include "app/detail/SessionDetailViewController.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

#include "app/charts/ChartsDetailViewController.h"
#include "app/detail/AdditionalSessionInfoViewController.h"
#include "app/detail/ElevationDetailViewController.h"
#include "app/detail/GradeDetailViewController.h"
#include "app/detail/PaceTableViewController.h"
#include "app/elements/KVGradientView.h"
#include "app/framework/PresentAsSoonAsPossible.h"
#include "app/promo/CrossPromoViewController.h"
#include "app/stats/AppStatistics.h"
#include "app/ride/RideScreenSettings.h"
#include "app/share/SessionDetailSharing.h"
#include "app/stylesheet/KVStyleSheet.h"
#include "framework/analysis/KVFSplitCalculator.h"
#include "framework/analysis/KVFSplitCalculatorModel.h"
#include "framework/analysis/KVSessionStatistic.h"
#include "framework/common/KVHelper.h"
#include "framework/common/KVLocalization.h"
#include "framework/common/KVUnitConverter.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkDelegate.h"
#include "framework/core/KVFrameworkSettings.h"
#include "framework/core/KVNotifications.h"
#include "framework/core/KVStorageDelegate.h"
#include "framework/modules/KVFRouteModule.h"
#include "framework/records/KVFRouteProtocol.h"
#include "framework/formatter/KVGradeFormatter.h"
#include "framework/records/KVFGradeData.h"
#include "framework/records/KVGeoImage.h"
#include "framework/records/KVSession.h"
#include "framework/records/KVUser.h"
#include "framework/server/KVFInternetReachabilityModule.h"
#include "framework/server/KVServerModule.h"
#include "platform/MainLoop.h"
#include "platform/UserDefaults.h"
#include "platform/analytics/Analytics.h"
#include "ui/ImageLibrary.h"
#include "ui/Animation.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"

// Tints the navigation bar and also fills the background behind the photo strip.
const ui::Color SessionDetailViewController::kBarTint = ui::Color::rgb255(65, 46, 34);

namespace {

// The spoken summary is asked for once per run of the program.
std::atomic<bool> detail_gSummaryPlayed{false};

// The settings whose change makes the heart rate shares stale. settingsChanged looks for each of
// them in the notification, so a zone border added elsewhere must be listed here too.
const char* const detail_kHeartRateZoneSettings[] = {"heartRateZoneBegin", "heartRateZone12", "heartRateZone23",
                                              "heartRateZone34",    "heartRateZone45", "heartRateZoneEnd"};
// Height of the photo strip and of every page in it, and also the visible width of the strip.
constexpr float detail_kPreviewSize = 320;
// Width of one page. Page i starts at 240 * i, so the third photo begins at 480.
constexpr float detail_kPageWidth = 240;
// Photos are scaled to this width, which leaves (240 - 210) / 2 = 15 on either side of the page.
constexpr float detail_kPhotoWidth = 210;

// Without settings the answer is metric.
bool detail_metricUnits() {
    auto s = KVFramework::sharedKVFramework()->settings();
    return !s || s->isMetric();
}

// Formats a grade in the user's unit system; "-" stands in when the formatter gives no text. It
// runs on the main thread, inside the posted update of the grade row.
std::string detail_gradeText(float degrees) {
    KVGradeFormatter f(0, detail_metricUnits(), 1, true);
    return f.stringForObjectValue(platform::Value(degrees)).value_or("-");
}

}  // namespace

// Lets a test have the spoken summary again in the same process, since the guard outlives any one
// screen.
void SessionDetailViewController::resetSessionSummaryGuardForTesting() { detail_gSummaryPlayed = false; }

// Built in two steps because the model needs a shared pointer to the screen, and none exists while
// the constructor runs. The model keeps it weakly, so screen and model do not hold each other
// alive.
std::shared_ptr<SessionDetailViewController> SessionDetailViewController::initWithSession(std::shared_ptr<KVSession> session) {
    auto screen = std::make_shared<SessionDetailViewController>(std::move(session));
    screen->tableModel_ = std::make_shared<SessionDetailTableModel>(
        screen->session_, std::static_pointer_cast<SessionDetailRowActions>(screen));
    return screen;
}

// Stores the ride and nothing more. A screen made this way, without initWithSession, gets its
// table model in viewDidLoad.
SessionDetailViewController::SessionDetailViewController(std::shared_ptr<KVSession> session)
    : ui::ViewController("SessionDetailViewController"), session_(std::move(session)) {}

// Delayed calls registered under this screen are cancelled first, then the loader is awaited,
// because destroying a thread that is still joinable ends the program. The loader passes its weak
// pointer on but does not lock it, so the last reference cannot be dropped on the loader and the
// join cannot wait for itself. Closing the screen during a load therefore blocks until the reading
// is done.
SessionDetailViewController::~SessionDetailViewController() {
    platform::MainLoop::main().cancelAll(this);
    if (loader_.joinable()) loader_.join();
}

// Turns three durations into whole percentages of their sum. For 1000, 2000 and 3000 ms the total
// is 6000, one percent is 60 ms, and the shares are 17, 33 and 50. Each share is rounded by
// itself, so they need not add up to 100: three equal durations give 33, 33 and 33.
SessionDetailViewController::GradeShares SessionDetailViewController::gradeShares(std::int32_t downMs, std::int32_t flatMs,
                                                                                  std::int32_t upMs) {
    // Summed in 64 bits, as three 32-bit durations could overflow an int.
    const std::int64_t total = std::int64_t(upMs) + flatMs + downMs;
    // No time in any zone gives zero shares instead of a division by zero.
    if (total == 0) return {};
    auto share = [total](std::int32_t ms) {
        return static_cast<int>(std::round(static_cast<float>(ms) / (static_cast<float>(total) * 0.01f)));
    };
    return {share(downMs), share(flatMs), share(upMs)};
}

// Builds the views and starts the load. The order matters: calculator, header and sharing are set
// up before loadMissingDataFromSession, because the thread takes its copy of the calculator
// pointer at the start and the posted results go to the other two.
void SessionDetailViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    if (!tableModel_)
        tableModel_ = std::make_shared<SessionDetailTableModel>(
            session_, std::static_pointer_cast<SessionDetailRowActions>(
                          std::static_pointer_cast<SessionDetailViewController>(shared_from_this())));
    auto self = std::static_pointer_cast<SessionDetailViewController>(shared_from_this());
    // A calculator that is already set is kept; otherwise the framework's delegate may supply one.
    // The fallback built here runs all split calculations.
    if (!splitCalculator_) {
        auto delegate = KVFramework::sharedKVFramework()->delegate();
        splitCalculator_ = delegate ? delegate->newSplitCalculator() : nullptr;
        if (!splitCalculator_) {
            splitCalculator_ = std::make_shared<KVFSplitCalculator>(100.0f);
            splitCalculator_->addCalculations(KVFSplitCalculator::allSplitCalculations());
        }
    }
    view()->setBackgroundColor(ui::Color::clear());
    // Added before the table, so it lies behind it; the table's own background is cleared further
    // down to let the gradient show through.
    background_ = std::make_shared<KVGradientView>(view()->bounds());
    std::static_pointer_cast<KVGradientView>(background_)->setUpForHistoryView();
    view()->addSubview(background_);

    table_ = std::make_shared<ui::TableView>(view()->bounds(), ui::TableViewStyle::Plain);
    table_->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    table_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    table_->setTableDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    view()->addSubview(table_);

    header_ = SessionDetailHeaderView::create(ui::Rect(0, 0, kHeaderWidth, kHeaderHeight), session_);
    header_->setDelegate(std::static_pointer_cast<SessionDetailHeaderViewDelegate>(self));
    table_->setTableHeaderView(header_);

    if (auto nav = navigationController()) {
        nav->setNavigationBarHidden(false, false);
        nav->navigationBar().setTintColor(kBarTint);
    }
    table_->setSectionHeaderHeight(kSectionGap);
    table_->setSectionFooterHeight(kSectionGap);
    table_->setBackgroundColor(ui::Color::clear());
    table_->setBackgroundView(nullptr);
    table_->setSeparatorStyle(ui::TableViewSeparatorStyle::None);
    // The screen owns the sharing object, so the callback below holds the screen weakly; a strong
    // pointer would keep both alive forever.
    sharing_ = SessionDetailSharing::attach(self, session_, fromSessionClosed_);
    std::weak_ptr<SessionDetailViewController> weak = self;
    sharing_->setOnShareDialogFinished([weak] {
        if (auto s = weak.lock()) s->shareSessionDialogFinished();
    });

    // The route-rating panel, waiting left of the header until a route asks for stars.
    rateContainerView_ = std::make_shared<ui::View>(ui::Rect(0, 0, kRatePanelShift, kHeaderHeight));
    rateContainerView_->setBackgroundColor(ui::Color(1, 1, 1, 0.92f));
    rateContainerView_->setHidden(true);
    rateViewLabel_ = std::make_shared<ui::Label>(ui::Rect(10, 12, kRatePanelShift - 20, 20));
    rateViewLabel_->setFont(ui::Font::bold(15));
    rateViewLabel_->setTextAlignment(ui::TextAlignment::Center);
    rateViewLabel_->setBackgroundColor(ui::Color::clear());
    // The vertical position given here is provisional. It is worked out from the header's height
    // each time the panel is shown.
    rateView_ = std::make_shared<KVURateView>(ui::Rect(30, 0, 260, 38));
    rateView_->setPadding(20);
    rateView_->setAlignment(KVURateView::AlignLeft);
    rateView_->setEditable(true);
    rateView_->setFullStarImage(ui::Image::named("history-detail_icn_star_yellow.png"));
    rateView_->setEmptyStarImage(ui::Image::named("history-detail_icn_star_grey.png"));
    rateView_->setDelegate(this);
    rateContainerView_->addSubview(rateViewLabel_);
    rateContainerView_->addSubview(rateView_);

    loadMissingDataFromSession();

    // The follow-up of a ride that has just ended: the editor first when asked for; else,
    // without automatic upload, the ratings now (with it they follow the share dialog).
    if (switchToAdditionalInfos_) {
        // The follow-up is not lost by choosing the editor: additionalSessionInfoDidFinish runs it
        // when the editor closes.
        presentAdditionalInfoEditor();
    } else if (fromSessionClosed_ && !shouldAutoUploadSession()) {
        showRateMeAfterDelay(kRateMeDelayAtLoad);
        showRateRoute();
    }

    // The observation is kept in observers_, and the handler locks a weak pointer, so a
    // notification does not keep a closed screen alive.
    platform::NotificationCenter::defaultCenter().observe(
        observers_, "kNotifySettingsData", nullptr, [weak](const platform::Notification& n) {
            if (auto s = weak.lock()) s->settingsChanged(n);
        });
}

// Starts the one background read of positions, heart rate, cadence, speeds, photos and splits.
// Whatever path the thread takes, it ends by posting loadFinished_ and telling the sharing object,
// so code waiting for the load is released even when there was nothing to read.
void SessionDetailViewController::loadMissingDataFromSession() {
    auto storage = KVFramework::sharedKVFramework()->storage();
    // The thread works on its own copy of the record; the screen's record changes only on the
    // main thread, when each result arrives.
    auto work = session_ ? std::make_shared<KVSession>(*session_) : nullptr;
    auto calculator = splitCalculator_;
    std::weak_ptr<SessionDetailViewController> weak =
        std::static_pointer_cast<SessionDetailViewController>(shared_from_this());
    loader_ = std::thread([weak, storage, work, calculator] {
        auto& loop = platform::MainLoop::main();
        // Queues a piece of work for the main thread and drops it if the screen is gone by then.
        // The pieces are expected to run in the order they are posted: the statistics object comes
        // first and loadFinished_ last, after all the lists it vouches for.
        auto onMain = [&loop, weak](auto fn) {
            loop.post([weak, fn] {
                if (auto s = weak.lock()) fn(*s);
            });
        };
        // With no ride or no storage the end is still reported. Past this point the ride is known
        // to exist, which is why the posted pieces use session_ without testing it.
        if (!work || !storage) {
            onMain([](SessionDetailViewController& s) {
                s.loadFinished_ = true;
                if (s.sharing_) s.sharing_->backgroundLoadFinished(s.fromSessionClosed_, s.switchToAdditionalInfos_ || s.editorShownAtLoad_);
            });
            return;
        }
        const std::int32_t id = work->lokalSessionID();
        // The screen's statistics read the screen's ride, which gets the lists below; the
        // thread's own serve the chart shares.
        onMain([](SessionDetailViewController& s) { s.sessionStatistic_ = std::make_shared<KVSessionStatistic>(s.session_); });
        // This one reads the thread's copy, so the shares can be computed here without touching
        // the ride the screen is showing.
        KVSessionStatistic statistic(work);
        // Each list is read once and moved over to the screen's ride when the thread is done
        // with it (the splits read the positions, heart rate and cadence): a long ride's lists
        // are not held twice.
        auto handOver = [](auto& list) { return std::make_shared<std::decay_t<decltype(list)>>(std::move(list)); };
        work->setLocationArray(storage->getFullSessionData(id));
        work->setHeartrateArray(storage->loadHeartrateDataForSession(id));
        work->setCadenceArray(storage->loadCadenceDataForSession(id));
        // Decided before the positions are moved away. The splits block near the end relies on
        // this result, when the list itself can no longer be asked.
        const bool positions = work->hasLocationData() && !work->locationArray().empty();
        const bool splits = positions && calculator;
        // Has to stay ahead of every handOver call, since the first of them already takes the
        // positions the calculation needs.
        if (splits) calculator->calculateSplitsForSession(work);
        if (positions)
            onMain([locations = handOver(work->locationArray())](SessionDetailViewController& s) {
                s.session_->setLocationArray(std::move(*locations));
                auto route = s.session_->route();
                if (!route) {
                    // Without a route nothing more has to be fetched, so the header can draw at
                    // once.
                    if (s.header_) s.header_->gpsDataFinishedLoading();
                    return;
                }
                // The map draws the ride with its route, once the route's points are in; a
                // route whose points cannot be had leaves the map without either.
                auto module = KVFRouteModule::sharedKVFRouteModule();
                if (!module) return;
                // The route's points may arrive long after this piece has run, so the callback
                // holds the screen weakly and checks it and the header again.
                std::weak_ptr<SessionDetailViewController> weakScreen =
                    std::static_pointer_cast<SessionDetailViewController>(s.shared_from_this());
                module->loadGPSTraceForRouteCompletionBlockErrorBlock(
                    route,
                    [weakScreen](const KVFRouteModule::RoutePoints&) {
                        auto screen = weakScreen.lock();
                        if (screen && screen->header_) screen->header_->gpsDataFinishedLoading();
                    },
                    [](const KVFRouteError&) {});
            });
        if (work->hasHeartrateData()) {
            // Computed before the next statement moves the samples out; swapping the two would
            // leave the statistic an emptied list.
            auto shares = KVSessionStatistic::numberArrayForStatistic(*statistic.statisticForHeartrate());
            onMain([shares, samples = handOver(work->heartrateArray())](SessionDetailViewController& s) {
                s.session_->setHeartrateArray(std::move(*samples));
                // The table may have no heart rate row. The samples are stored in the ride either
                // way, for the detail screen and for later changes of the zones.
                if (auto cell = s.tableModel_->heartrateChartCell()) {
                    cell->chart()->setupColorsForHeartrate();
                    cell->chart()->setValues(PieChartData::arrayWithHeartRateZoneStatistics(shares));
                    cell->loadingSessionDataFinished();
                }
            });
        }
        if (work->hasCadenceData()) {
            // As with heart rate, the shares are taken while the thread's copy still has its
            // samples.
            auto shares = KVSessionStatistic::numberArrayForStatistic(*statistic.statisticForCadence());
            onMain([shares, samples = handOver(work->cadenceArray())](SessionDetailViewController& s) {
                s.session_->setCadenceArray(std::move(*samples));
                if (auto cell = s.tableModel_->cadenceChartCell()) {
                    cell->chart()->setupColorsForCadence();
                    cell->chart()->setValues(PieChartData::arrayWithCadenceZoneStatistics(shares));
                    cell->loadingSessionDataFinished();
                }
            });
        }
        // Nothing here works with the speed-sensor samples; they are the ride's, for the
        // share dialog's upload.
        auto speeds = std::make_shared<std::vector<std::shared_ptr<KVSpeed>>>(storage->loadSpeedDataForSession(id));
        if (!speeds->empty())
            onMain([speeds](SessionDetailViewController& s) { s.session_->setSpeedArray(std::move(*speeds)); });
        // File names are enough here; the pictures themselves are decoded when the preview is
        // built.
        std::vector<std::string> images;
        for (const auto& image : storage->loadGeoImageDataForSession(id))
            if (image) images.push_back(image->fileName());
        if (!images.empty())
            onMain([images](SessionDetailViewController& s) {
                s.imagesArray_ = images;
                s.addImagePreviewView();
            });
        if (splits) {
            auto model = calculator->model();
            // An empty split list is passed on as no model, so the screen and the header have a
            // single case for "no splits".
            if (model && model->splitItems().empty()) model = nullptr;
            onMain([model, grade = work->gradeData()](SessionDetailViewController& s) {
                s.splitCalculatorModel_ = model;
                // The grade screen reads this from the ride, so a tap on the grade row before this
                // point opens it without the new data.
                s.session_->setGradeData(grade);
                if (s.header_) s.header_->setSplitCalculatorModel(model);
            });
            if (auto grade = work->gradeData()) {
                const auto shares = gradeShares(grade->downwardZone().duration(), grade->flatZone().duration(),
                                                grade->upwardZone().duration());
                // One valid zone is enough to keep the grade row.
                const bool anyValid = grade->downwardZone().isValid() || grade->flatZone().isValid() || grade->upwardZone().isValid();
                const auto& up = grade->upwardZone();
                const bool upValid = up.isValid();
                // Copied out as plain numbers, so the posted piece below carries only what it
                // displays.
                const float avg = up.average(), max = up.max();
                onMain([shares, anyValid, upValid, avg, max](SessionDetailViewController& s) {
                    if (auto cell = s.tableModel_->gradeChartCell()) {
                        cell->chart()->setupColorsForGrade();
                        // The chart takes fractions, so the rounded percentages are scaled back:
                        // 17 becomes 0.17. The pie therefore shows the whole percentages, not the
                        // exact durations.
                        cell->chart()->setValues(
                            PieChartData::arrayWithGradeZoneStatistics({shares.down * 0.01f, shares.flat * 0.01f, shares.up * 0.01f}));
                        cell->loadingSessionDataFinished();
                        // The text describes the upward zone alone, with average and maximum in
                        // the form "avg x / max y". If that zone is not valid both numbers become
                        // "-", even when the chart has shares for the others.
                        cell->setInfoText(KVLocalizedStringWithComment("avg", "avg") + " " + (upValid ? detail_gradeText(avg) : "-") +
                                          " / " + KVLocalizedStringWithComment("max", "max") + " " +
                                          (upValid ? detail_gradeText(max) : "-"));
                    }
                    if (!anyValid) {
                        s.tableModel_->removeGradeCell();
                        // The removal changes the number of rows, so the table has to ask for its
                        // sections and rows again before it draws or handles a tap.
                        if (s.table_) s.table_->reloadData();
                    }
                });
            }
        }
        // Posted after all the other pieces. The heart rate and cadence rows open their screens
        // from here on.
        onMain([](SessionDetailViewController& s) {
            s.loadFinished_ = true;
            if (s.sharing_) s.sharing_->backgroundLoadFinished(s.fromSessionClosed_, s.switchToAdditionalInfos_ || s.editorShownAtLoad_);
        });
    });
}

// Builds a sideways strip with one page per photo and sets it as the table's footer, replacing an
// earlier one. With no table or no photos the footer stays as it is.
void SessionDetailViewController::addImagePreviewView() {
    if (!table_ || imagesArray_.empty()) return;
    auto preview = std::make_shared<ui::ScrollView>(ui::Rect(0, 0, detail_kPreviewSize, detail_kPreviewSize));
    preview->setBackgroundColor(kBarTint);
    preview->setPagingEnabled(true);
    preview->setShadowOpacity(0.5f);
    preview->setShadowRadius(4);
    for (std::size_t i = 0; i < imagesArray_.size(); ++i) {
        const ui::Image photo =
            ui::ImageLibrary::shared().decodeFile(KVHelper::getImagePathForFileName(imagesArray_[i]), imagesArray_[i]);
        auto page = std::make_shared<ui::ImageView>(ui::Rect(detail_kPageWidth * float(i), 0, detail_kPageWidth, detail_kPreviewSize));
        // No colour of its own, so the strip's brown shows around the photo.
        page->setBackgroundColor(std::nullopt);
        page->setContentMode(ui::ContentMode::Center);
        const ui::Size size = photo.size();
        // A picture without a size, such as one that could not be decoded, leaves an empty page:
        // the ratio below would divide by zero, and the later pages keep their places.
        if (size.width > 0 && size.height > 0) {
            auto frame = std::make_shared<ui::ImageView>(photo);
            // Keeps the proportions at the fixed width. A 400 by 300 photo has the ratio 1.33 and
            // becomes 210 by 157.5, placed at x 15 and y 81.25 to sit in the middle of its page.
            const float h = detail_kPhotoWidth / (size.width / size.height);
            frame->setFrame(ui::Rect((detail_kPageWidth - detail_kPhotoWidth) / 2, (detail_kPreviewSize - h) / 2, detail_kPhotoWidth, h));
            page->addSubview(frame);
        }
        preview->addSubview(page);
    }
    // Wide enough for all pages: three photos give 720.
    preview->setContentSize({detail_kPageWidth * float(imagesArray_.size()), detail_kPreviewSize});
    imagePreviewView_ = preview;
    table_->setTableFooterView(preview);
}

// Runs on first showing and on each return from a pushed screen. It puts back the date title that
// setBackTitle had replaced and reloads the rows so that edited values appear.
void SessionDetailViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    if (session_)
        setTitle(KVUnitConverter::getShortDateAndTimeStringFromUnixTimestampSeconds(
            session_->startUnixTimeStampInMilliseconds() / 1000));
    if (table_) table_->reloadData();
    if (auto nav = navigationController())
        if (!header_ || !header_->isMapEnlarged()) nav->setNavigationBarHidden(false, animated);
}

// Asks for stars only after a ride that has just ended, on a route the user has not rated yet. An
// own rating of 0 counts as none.
void SessionDetailViewController::showRateRoute() {
    const auto route = session_ ? session_->route() : nullptr;
    if (!fromSessionClosed_ || !route || route->ownRating() > 0) return;
    std::weak_ptr<KVFRouteProtocol> weakRoute = route;
    // The route is held weakly because the handler stays stored until the panel has slid away; if
    // the route is gone by then, the tap sends nothing.
    showRatingWithRouteNameCompletionHandlerAnimated(route->name(), [weakRoute](int stars) {
        auto r = weakRoute.lock();
        auto module = KVFRouteModule::sharedKVFRouteModule();
        if (r && module) module->rateRouteWithRatingNewServerRatingsReceivedBlock(r, stars, nullptr);
    }, true);
}

// Parks the panel just left of the header's content and moves the header's bounds so that it
// slides into view. The shift is relative to the current bounds, so every showing has to be
// matched by one hideRatingWithDelay, or the header stays displaced.
void SessionDetailViewController::showRatingWithRouteNameCompletionHandlerAnimated(const std::string& routeName,
                                                                                   RatingHandler handler, bool animated) {
    if (!header_ || !rateContainerView_) return;
    ratingCompletionHandler_ = std::move(handler);
    const float height = header_->bounds().height();
    header_->addSubview(rateContainerView_);
    rateContainerView_->setHidden(false);
    rateContainerView_->setFrame({-kRatePanelShift, 0, kRatePanelShift, height});
    const ui::Rect stars = rateView_->frame();
    // Centres the stars 5 points above the middle of the header. With a header 200 high and stars
    // 38 high, the top is 100 - 5 - 19 = 76.
    rateView_->setFrame({stars.x(), height * 0.5f - 5 - stars.height() * 0.5f, stars.width(), stars.height()});
    std::string text = KVLocalizedStringWithComment("Rate: %@", "Rate: %@");
    // Replaces the first placeholder with the route's name; a translation without one is shown
    // unchanged.
    if (auto at = text.find("%@"); at != std::string::npos) text.replace(at, 2, routeName);
    rateViewLabel_->setText(text);
    auto header = header_;
    auto shift = [header] {
        const ui::Rect b = header->bounds();
        // Lowering the bounds' origin from 0 to -kRatePanelShift moves the content right by that
        // amount and uncovers the panel at negative x.
        header->setBounds({b.x() - kRatePanelShift, b.y(), b.width(), b.height()});
    };
    if (animated) ui::Animation::animate(kRatePanelSlideSeconds, kRatePanelSlideSeconds, ui::AnimationOptions{}, shift);
    else shift();
}

// Passes the stars on as a whole number, with any fraction cut off, then thanks the user. The
// half-second wait leaves the thanks readable before the panel goes.
void SessionDetailViewController::rateViewChangedToNewRate(KVURateView& view, float rate) {
    // One rating per showing: the stars take no second tap.
    view.setEditable(false);
    if (ratingCompletionHandler_) ratingCompletionHandler_(int(rate));
    rateViewLabel_->setText(KVLocalizedStringWithComment("Thank you!", "Thank you!"));
    hideRatingWithDelay(0.5);
}

// Undoes the shift made when the panel was shown. The delayed call is registered under this
// screen, which lets the destructor cancel it.
void SessionDetailViewController::hideRatingWithDelay(double seconds) {
    std::weak_ptr<SessionDetailViewController> weak = std::static_pointer_cast<SessionDetailViewController>(shared_from_this());
    platform::MainLoop::main().callAfter(seconds, this, [weak] {
        auto s = weak.lock();
        if (!s || !s->header_) return;
        auto header = s->header_;
        ui::Animation::animate(
            kRatePanelSlideSeconds,
            [header] {
                const ui::Rect b = header->bounds();
                header->setBounds({b.x() + kRatePanelShift, b.y(), b.width(), b.height()});
            },
            [weak](bool) {
                // The panel is hidden and the handler dropped after the slide has ended; doing it
                // earlier would make the panel vanish in mid-movement.
                auto s = weak.lock();
                if (!s) return;
                s->rateContainerView_->setHidden(true);
                s->rateContainerView_->removeFromSuperview();
                s->ratingCompletionHandler_ = nullptr;
            });
    });
}

// The order of the tests matters. exchange both reads and sets the program-wide flag, so it comes
// last; placed earlier, an old ride opened from the history would use up the one summary.
void SessionDetailViewController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    if (fromSessionClosed_ && !didPlaySessionSummary_ && session_ && !detail_gSummaryPlayed.exchange(true)) {
        didPlaySessionSummary_ = true;
        platform::NotificationCenter::defaultCenter().postWithUserObject("kNotifyVoiceFeedbackPlaySessionSummaryWithObject",
                                                                         this, platform::Value::object(session_));
    }
}

void SessionDetailViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    // Leaving the stack, not covered by a pushed screen.
    auto nav = navigationController();
    // A screen covered by a pushed one is still in the stack and keeps its map. Having no
    // navigation controller counts as leaving.
    const bool leaving = !nav || std::find_if(nav->viewControllers().begin(), nav->viewControllers().end(),
                                              [this](const auto& vc) { return vc.get() == this; }) ==
                                     nav->viewControllers().end();
    if (header_ && leaving) header_->resetMap();
}

void SessionDetailViewController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    // With the map enlarged the background is left alone. Otherwise it follows the view's size and
    // goes back behind the other subviews.
    if (background_ && (!header_ || !header_->isMapEnlarged())) {
        background_->setFrame(view()->bounds());
        view()->sendSubviewToBack(background_.get());
    }
}

// Any settings change refreshes the row texts and the header, which covers a switch of units. The
// heart rate shares are recomputed only when a zone border changed, and only if the statistics
// object and heart rate data are there; before that, the load will fill in the chart.
void SessionDetailViewController::settingsChanged(const platform::Notification& n) {
    if (!tableModel_) return;
    tableModel_->updateCellValues();
    if (header_) header_->updateLabels();
    if (!session_ || !sessionStatistic_ || !session_->hasHeartrateData()) return;
    bool zonesChanged = false;
    for (const char* name : detail_kHeartRateZoneSettings) zonesChanged |= settingsDataNamesSetting(n, name);
    if (!zonesChanged) return;
    // The statistics are reset before being read below, so the shares are worked out with the new
    // borders.
    sessionStatistic_->resetStatisticsForHeartrate();
    if (auto cell = tableModel_->heartrateChartCell())
        cell->chart()->setValues(PieChartData::arrayWithHeartRateZoneStatistics(
            KVSessionStatistic::numberArrayForStatistic(*sessionStatistic_->statisticForHeartrate())));
}

// ---- table ----

int SessionDetailViewController::numberOfSectionsInTableView(ui::TableView&) {
    return tableModel_ ? int(tableModel_->sections().size()) : 0;
}

int SessionDetailViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
    // Sections out of range have no rows. The cell, height and tap methods below have no such test
    // and use at(), which throws on a bad index.
    if (!tableModel_ || section < 0 || section >= int(tableModel_->sections().size())) return 0;
    return int(tableModel_->sections()[section].count());
}

std::shared_ptr<ui::TableViewCell> SessionDetailViewController::tableViewCellForRowAtIndexPath(ui::TableView&,
                                                                                              const ui::IndexPath& ip) {
    // The cells live in the model for as long as the screen does and are handed out as they are,
    // not recycled, so chart contents set by the load survive a reload.
    auto cell = tableModel_->sections().at(ip.section).tableCells().at(ip.row);
    // Rows alternate between two styles within each section: 0, 2, 4 take the plain one and 1, 3,
    // 5 add the second.
    if (auto sheet = KVStyleSheet::globalStyleSheet())
        sheet->styleElementWithStyles(*cell, ip.row % 2 == 0 ? "General.tableView.cell"
                                                             : "General.tableView.cell General.tableView.cell2");
    // The first row of a section has no row above it to be separated from.
    if (cell->separator()) cell->separator()->setHidden(ip.row == 0);
    // The highlight tells the user which rows can be tapped, matching the test in
    // tableViewDidSelectRowAtIndexPath.
    cell->setSelectionStyle(cell->action() ? ui::TableViewCellSelectionStyle::Gray : ui::TableViewCellSelectionStyle::None);
    return cell;
}

float SessionDetailViewController::tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& ip) {
    return tableModel_->sections().at(ip.section).tableCells().at(ip.row)->height();
}

void SessionDetailViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) {
    auto cell = tableModel_->sections().at(ip.section).tableCells().at(ip.row);
    // Value rows and headers without an action ignore the tap.
    if (!cell->action()) return;
    cell->action()();
    tv.reloadData();
}

// ---- screens of the statistics rows ----

void SessionDetailViewController::setBackTitle() { setTitle(KVLocalizedStringWithComment("Session", "Session")); }

void SessionDetailViewController::heartrateCellPressed() {
    // The zones are ready once the background load is done.
    if (!sessionStatistic_ || !loadFinished_) return;
    auto* nav = navigationController();
    if (!nav) return;
    // Replaces the date before the push; viewWillAppear restores it on return.
    setBackTitle();
    nav->pushViewController(std::make_shared<ChartsDetailViewController>(ChartsDetailViewController::kHeartRateZones, sessionStatistic_),
                            true);
}

void SessionDetailViewController::cadenceCellPressed() {
    // Same conditions as for heart rate, as the cadence samples also arrive during the load.
    if (!sessionStatistic_ || !loadFinished_) return;
    auto* nav = navigationController();
    if (!nav) return;
    setBackTitle();
    nav->pushViewController(std::make_shared<ChartsDetailViewController>(ChartsDetailViewController::kCadenceZones, sessionStatistic_),
                            true);
}

// Opens without waiting for the load. The screen is given the ride's grade data as it stands, or
// null without a ride.
void SessionDetailViewController::gradeCellPressed() {
    auto* nav = navigationController();
    if (!nav) return;
    auto screen = std::make_shared<GradeDetailViewController>();
    screen->setGradeData(session_ ? session_->gradeData() : nullptr);
    setBackTitle();
    nav->pushViewController(screen, true);
}

void SessionDetailViewController::splitTableCellPressed() {
    auto* nav = navigationController();
    if (!nav) return;
    auto screen = std::make_shared<PaceTableViewController>();
    screen->setSession(session_);
    screen->setShowInHistory(true);
    setBackTitle();
    nav->pushViewController(screen, true);
    // The event's name ends with a space: the reports count it under that name.
    platform::Analytics::shared().logEvent("SessionHistory.SplitTable.Opened ");
}

void SessionDetailViewController::additionalInfosCellPressed() {
    auto* nav = navigationController();
    if (!nav) return;
    // Pushed, it saves as the rider goes back; the row shows the new values on return. One whose
    // values could not be stored comes back with them.
    auto editor = unsavedEditor_ && unsavedEditor_->hasUnsavedValues() ? unsavedEditor_
                                                                        : std::make_shared<AdditionalSessionInfoViewController>();
    editor->setPresentWithinTabbar(true);
    editor->setUploadWhenFinished(false);
    editor->setSessionData(session_);
    editor->setFinishDelegate(std::static_pointer_cast<SessionDetailViewController>(shared_from_this()));
    // Without a Done button, additionalSessionInfoDidFinish stops before dismissing anything or
    // starting the follow-up, since going back already closes the editor.
    editor->setShowDoneButton(false);
    // Kept so that the next tap can find an editor that still holds unsaved values; one without
    // any is replaced then.
    unsavedEditor_ = editor;
    setBackTitle();
    nav->pushViewController(editor, true);
}

void SessionDetailViewController::elevationCellPressed() {
    auto nav = navigationController();
    if (!nav) return;
    setBackTitle();
    nav->pushViewController(std::make_shared<ElevationDetailViewController>(session_), true);
    platform::Analytics::shared().logEvent("SessionHistory.ElevationChart.Opened");
}

// ---- after a ride ----

bool SessionDetailViewController::shouldAutoUploadSession() const {
    // Live-tracked rides count as uploaded automatically whatever the setting says. With neither
    // app settings nor a ride the answer is no.
    auto app = ridescreen::appSettings();
    return (app && app->automaticUploadEnabled()) || (session_ && session_->isLiveTracking());
}

void SessionDetailViewController::share() {
    if (sharing_) sharing_->share();
}

void SessionDetailViewController::showRateMeAfterDelay(double seconds) { ratingPrompt_->showRateMeAfterDelay(seconds, session_); }

// The editor shown over the screen at the end of a ride, in a navigation controller of its own.
// Its Done button is what later tells additionalSessionInfoDidFinish that it has to be dismissed
// and followed up.
void SessionDetailViewController::presentAdditionalInfoEditor() {
    setTitle(KVLocalizedStringWithComment("Session", "Session"));
    auto editor = std::make_shared<AdditionalSessionInfoViewController>();
    editor->setPresentWithinTabbar(false);
    editor->setUploadWhenFinished(false);
    editor->setSessionData(session_);
    editor->setShowDoneButton(true);
    editor->setFinishDelegate(std::static_pointer_cast<SessionDetailViewController>(shared_from_this()));
    // Remembers that the editor came up, because switchToAdditionalInfos_ is cleared when it
    // closes. The load may finish after that and still has to report it to the sharing object.
    editorShownAtLoad_ = true;
    presentedEditor_ = editor;
    presentViewController(std::make_shared<ui::NavigationController>(editor), true);
}

// With automatic upload the ratings wait for the share dialog, whose end calls
// shareSessionDialogFinished. Otherwise they are started here.
void SessionDetailViewController::followUpAfterEditor() {
    if (shouldAutoUploadSession()) {
        share();
    } else {
        showRateMeAfterDelay(kRateMeDelayAfterEditor);
        showRateRoute();
    }
}

// Serves both editors: the one pushed from the additional info row and the one presented after a
// ride. They are told apart by the Done button, and by switchToAdditionalInfos_, which is
// therefore read before it is cleared.
void SessionDetailViewController::additionalSessionInfoDidFinish(AdditionalSessionInfoViewController& editor) {
    // Information edited later for a ride already on the web service is sent on its own; the
    // editor at the end of a ride comes before the upload, which carries it.
    if (editor.isDirty() && !switchToAdditionalInfos_ && session_ && session_->isTransferCompleted()) {
        auto framework = KVFramework::sharedKVFramework();
        auto delegate = framework->delegate();
        auto user = delegate ? delegate->currentUser() : nullptr;
        auto reachability = KVFInternetReachabilityModule::sharedKVFInternetReachabilityModule();
        auto server = KVServerModule::sharedKVServerModule();
        // Needs an account that is not local, a connection and both helpers. The request is the
        // last condition, so it is made only when the others hold, and the progress view appears
        // only if the request was accepted.
        if (user && !user->isLocal() && reachability && reachability->isInternetReachable() && server && sharing_ &&
            server->requestAdditionalSessionInfoTargetAndSelector(session_, sharing_->additionalSessionInfoUploadCallback()))
            sharing_->showSessionUploadViewWithInfoText(
                KVLocalizedStringWithComment("Uploading additional info", "Uploading additional info"));
    }
    switchToAdditionalInfos_ = false;
    if (!editor.showDoneButton()) return;
    presentedEditor_.reset();
    // The editor's Done button is still running: the editor and its bar outlive this turn.
    ui::ViewController::Ptr shown = presentedViewController() ? presentedViewController()->shared_from_this() : nullptr;
    // The empty function does its work by what it captures: both objects are released when the
    // loop gets to it, after the current call has returned.
    platform::MainLoop::main().post([shown, keep = editor.shared_from_this()] {});
    editor.dismissViewController(false);
    // Comes after the dismissal, so that the share dialog or a prompt does not meet an editor
    // still on screen.
    followUpAfterEditor();
}

// Called when the share dialog closes. For a ride opened from the history nothing follows; for one
// just ended, either the promotion or the rating prompt comes, and the route rating in both cases.
void SessionDetailViewController::shareSessionDialogFinished() {
    if (!fromSessionClosed_) return;
    auto& defaults = platform::UserDefaults::standard();
    auto settings = KVFramework::sharedKVFramework()->settings();
    auto* nav = navigationController();
    // The promotion follows the first valid ride ever, once.
    if (nav && AppStatistics::validSessionCompletedCount() == 1 && settings && settings->enableCrossPromoScreen() &&
        !defaults.boolForKey(kCrossPromoAlreadyShown)) {
        presentModalViewControllerAnimatedAsSoonAsPossible(nav->shared_from_this(), std::make_shared<CrossPromoViewController>());
        // Stored right after the presentation is requested, so a second closing of the dialog goes
        // on to the rating prompt instead.
        defaults.setBool(kCrossPromoAlreadyShown, true);
        defaults.synchronize();
        showRateRoute();
        return;
    }
    showRateMeAfterDelay(kRateMeDelayAfterShare);
    showRateRoute();
}
