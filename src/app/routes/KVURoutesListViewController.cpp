/*
 * Shows a list of routes as table rows and fills each cell with lengths, a thumbnail, a mark and a
 * rating. Rows come from one of two sources: a block that returns the list, copied into
 * shownRoutes_ at each reload, or the section objects held by the base class. The row and section
 * methods branch on whether that block is set. Changes of data, units or search state end in
 * reloadTable(), which redraws and then tests whether the loading footer is on screen. That test,
 * also run while scrolling, is what asks the owner for more rows.
 */
#include "app/routes/KVURoutesListViewController.h"

#include "app/routes/KVUImageCache.h"
#include "app/routes/KVURouteCell.h"
#include "framework/records/KVFRouteLimits.h"
#include "framework/common/KVSportTypesHelper.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkSettings.h"
#include "framework/core/KVNotifications.h"
#include "framework/formatter/KVLocalizedText.h"
#include "framework/gps/GPSModule.h"
#include "platform/Geo.h"
#include "platform/UserDefaults.h"
#include "ui/ActivityIndicatorView.h"

namespace {

// Falls back to metric while the framework or its settings do not exist yet.
bool routesList_metricUnits() {
    auto fw = KVFramework::sharedKVFramework();
    auto s = fw ? fw->settings() : nullptr;
    return !s || s->isMetric();
}

}  // namespace

KVURoutesListViewController::KVURoutesListViewController() {
    setTitle("");
}

KVURoutesListViewController::~KVURoutesListViewController() = default;

platform::Value KVURoutesListViewController::valueForRoute(const RouteRef& route) {
    return platform::Value::object(route);
}

KVURoutesListViewController::RouteRef KVURoutesListViewController::routeFromValue(const platform::Value& v) {
    return v.asObject<KVFRouteProtocol>();
}

// Replaces the objects with a single section, which is there even when the list is empty. It does
// not call reloadTable(); the caller does that next.
void KVURoutesListViewController::setRoutes(const std::vector<RouteRef>& routes) {
    std::vector<platform::Value> rows;
    rows.reserve(routes.size());
    for (const auto& r : routes) rows.push_back(valueForRoute(r));
    setObjects({std::move(rows)});
}

// A formatter gets its unit when it is built, so a change of units means building new ones. Runs
// on load, on a settings notice, and from fillCell() if a cell is filled before either.
void KVURoutesListViewController::makeFormatters() {
    const bool metric = routesList_metricUnits();
    distanceFormatter_ = std::make_shared<KVDistanceFormatter>(1, metric, true);
    distanceFormatterWithMaxDistance_ = std::make_shared<KVDistanceFormatter>(1, metric, true);
    // Only the distance to a route's start is capped, at 500000 m (500 km). The route's own length
    // goes through the uncapped formatter.
    distanceFormatterWithMaxDistance_->setMaxDistance(kMaxDistance);
    elevationFormatter_ = std::make_shared<KVElevationFormatter>(1, metric, true);
}

void KVURoutesListViewController::viewDidLoad() {
    KVUTableBaseViewController::viewDidLoad();
    auto table = tableView();
    table->setSeparatorColor(ui::Color::clear());
    table->setSeparatorStyle(ui::TableViewSeparatorStyle::None);
    table->setBackgroundColor(ui::Color(0.90f, 0.89f, 0.87f, 1));
    makeFormatters();
    // Flag and handler are looked at here once. Setting them after the view has loaded creates no
    // refresh view.
    if (activatePullToRefresh_ && pullToRefreshActionHandler_) {
        pullToRefreshView_ = std::make_shared<KVUPullToRefreshView>();
        pullToRefreshView_->setActionHandler(pullToRefreshActionHandler_);
        pullToRefreshView_->attachTo(*table);
        const platform::Value last = platform::UserDefaults::standard().objectForKey(kLastUpdatedKey);
        // With no stored date the refresh view is left without a last-updated time.
        if (const platform::Date* d = last.asDate()) pullToRefreshView_->setLastUpdatedDate(*d);
    }
    reloadTable();
    // The observer holds a weak pointer, so the registration does not keep the controller alive.
    std::weak_ptr<ui::ViewController> weak = shared_from_this();
    platform::NotificationCenter::defaultCenter().observe(observers_, kNotifySettingsData, nullptr, [weak](const platform::Notification&) {
        auto self = std::static_pointer_cast<KVURoutesListViewController>(weak.lock());
        if (!self) return;
        // The formatters come first, because the reload fills cells with them.
        self->makeFormatters();
        self->reloadTable();
    });
}

std::vector<KVURoutesListViewController::RouteRef> KVURoutesListViewController::currentRoutes() const {
    if (getCurrentRoutesList_) return getCurrentRoutesList_();
    std::vector<RouteRef> routes;
    auto& self = const_cast<KVURoutesListViewController&>(*this);
    // Without a block the sections are joined in order: the rows of section 0, then those of
    // section 1, and so on. Header rows are not part of objects(), so they do not appear.
    for (const auto& section : self.objects())
        for (const auto& v : section) routes.push_back(routeFromValue(v));
    return routes;
}

void KVURoutesListViewController::reloadTable() {
    // The block's list is read once per reload, so rows and cells agree.
    if (getCurrentRoutesList_) shownRoutes_ = getCurrentRoutesList_();
    if (auto table = tableView()) {
        table->reloadData();
        // Layout is forced now so that checkFooterInView() measures the footer at its new place,
        // not where it was before the reload.
        table->layoutIfNeeded();
    }
    // Forgetting the old state makes a footer that is still on screen count as newly arrived. If a
    // page is too short to push the footer out of view, the next page is therefore asked for
    // without a scroll.
    footerInView_ = false;
    checkFooterInView();
}

// ---- the search's calls ----

void KVURoutesListViewController::searchDidStart() {
    shouldShowFooter_ = true;
    // Set before the reload, whose footer check would otherwise ask for more rows while the search
    // is already running.
    isWaitingForData_ = true;
    reloadTable();
}

void KVURoutesListViewController::searchDidUpdateData() {
    isWaitingForData_ = false;
    // An empty result is handled like a failure, which takes the spinner away. Otherwise the
    // footer flag keeps its value, so a visible footer leads straight to the next request.
    if (getCurrentRoutesList_ && getCurrentRoutesList_().empty()) {
        searchDidFail();
        return;
    }
    reloadTable();
}

void KVURoutesListViewController::searchDidFail() {
    // Without the footer checkFooterInView() returns early, so this also ends the paging until
    // searchDidStart() is called again.
    shouldShowFooter_ = false;
    isWaitingForData_ = false;
    reloadTable();
}

void KVURoutesListViewController::searchClearData() {
    // Once the owner's list is empty, this ends in searchDidFail() and the footer goes away.
    searchDidUpdateData();
}

// ---- the table ----

int KVURoutesListViewController::numberOfSectionsInTableView(ui::TableView& tv) {
    // One section even for an empty list, so that section 0 still has a footer for the spinner or
    // the owner's view.
    if (getCurrentRoutesList_) return 1;
    return KVUTableBaseViewController::numberOfSectionsInTableView(tv);
}

int KVURoutesListViewController::tableViewNumberOfRowsInSection(ui::TableView& tv, int section) {
    if (getCurrentRoutesList_) return section == 0 ? int(shownRoutes_.size()) : 0;
    return KVUTableBaseViewController::tableViewNumberOfRowsInSection(tv, section);
}

// Gives null for a header row or an index path outside the list, so callers must test the result.
KVURoutesListViewController::RouteRef KVURoutesListViewController::routeAt(const ui::IndexPath& ip) const {
    if (getCurrentRoutesList_) {
        return ip.section == 0 && ip.row >= 0 && ip.row < int(shownRoutes_.size()) ? shownRoutes_[std::size_t(ip.row)] : nullptr;
    }
    auto& self = const_cast<KVURoutesListViewController&>(*this);
    if (ip.section < 0 || ip.section >= int(self.objects().size())) return nullptr;
    const auto& rows = self.objects()[std::size_t(ip.section)];
    // With header rows, table row 0 is the header and gives index -1, hence null; row 1 gives
    // rows[0].
    const int index = ip.row - (hasHeaderRows() ? 1 : 0);
    return index >= 0 && index < int(rows.size()) ? routeFromValue(rows[std::size_t(index)]) : nullptr;
}

std::shared_ptr<ui::TableViewCell> KVURoutesListViewController::tableViewCellForRowAtIndexPath(ui::TableView& tv,
                                                                                              const ui::IndexPath& ip) {
    if (!getCurrentRoutesList_) {
        auto cell = KVUTableBaseViewController::tableViewCellForRowAtIndexPath(tv, ip);
        // Header cells are no KVURouteCell, so the cast leaves them as the base class made them.
        if (auto* routeCell = dynamic_cast<KVURouteCell*>(cell.get()))
            if (auto route = routeAt(ip)) fillCell(*routeCell, route, ip.row);
        return cell;
    }
    auto cell = tv.dequeueReusableCellWithIdentifier("contentCell");
    if (!cell) cell = makeCellWithIdentifier("contentCell");
    auto* routeCell = dynamic_cast<KVURouteCell*>(cell.get());
    const int n = int(shownRoutes_.size());
    // The type follows the position: one row gives Only; three rows give First, Middle, Last.
    int type = KVUTableBaseCell::Middle;
    if (ip.row == 0) type = n == 1 ? KVUTableBaseCell::Only : KVUTableBaseCell::First;
    else if (ip.row + 1 == n) type = KVUTableBaseCell::Last;
    if (routeCell) {
        routeCell->setCellType(type);
        if (auto route = routeAt(ip)) fillCell(*routeCell, route, ip.row);
    }
    return cell;
}

// Cells are reused, so each field is written even when there is nothing to show; otherwise the
// previous route's text or mark would stay.
void KVURoutesListViewController::fillCell(KVURouteCell& cell, const RouteRef& route, int row) {
    if (!distanceFormatter_) makeFormatters();
    cell.nameLabel()->setText(route->name());
    cell.sportTypeImageView()->setImage(ui::Image::named(KVSportTypesHelper::imageForSportType(route->sportType())));
    cell.distanceLabel()->setText(distanceFormatter_->stringForObjectValue(platform::Value(route->distance())).value_or(""));

    std::string away;
    auto gps = GPSModule::sharedGPSModule();
    const KVFRouteCoordinate start = route->startLocation();
    platform::LocationRef here = gps ? gps->mostRecentLocation() : nullptr;
    // A start that is no place (a row stored before answers were checked) is no distance away.
    if (here && KVFRouteLimits::isEarthCoordinate(start.latitude, start.longitude)) {
        // Fractions of a metre are cut off: 1234.9 becomes 1234.
        const std::int64_t metres =
            std::int64_t(platform::geo::distanceMeters(start.latitude, start.longitude, here->latitude, here->longitude));
        away = KVFillFormat("%@ %@", {distanceFormatterWithMaxDistance_->stringForObjectValue(platform::Value(metres)).value_or(""),
                                           KVLocalizedString("away", "away")});
    }
    cell.locationLabel()->setText(away);

    const std::string url = route->staticMapUrlWithWidthAndHeight(KVURouteCell::kThumbnailPixels, KVURouteCell::kThumbnailPixels);
    // The cell remembers which picture it waits for; the callback below compares against it.
    cell.setThumbnailUrl(url);
    // The placeholder goes in before the load starts, so it cannot cover a picture that is
    // delivered during the call.
    cell.traceImageView()->setImage(ui::Image::named("route_thumbnail_preload.png"));
    std::weak_ptr<ui::View> weakCell = cell.sharedFromThis();
    std::weak_ptr<KVFRouteProtocol> weakRoute = route;
    KVUImageCache::shared().loadImage(url, [weakCell, weakRoute, url](const ui::Image& image, KVUImageCache::Source source) {
        auto route = weakRoute.lock();
        if (route && image) {
            // A cached picture of a route whose map changed is dropped, so the next showing fetches
            // the new one; the route keeps asking until a fresh one arrived.
            if (source == KVUImageCache::Source::Memory && route->shouldReloadStaticMap()) KVUImageCache::shared().removeImageForUrl(url);
            else route->setShouldReloadStaticMap(false);
        }
        auto cell = std::static_pointer_cast<KVURouteCell>(weakCell.lock());
        // The cell may show another route by now. If it was filled for A and then for B, A's
        // picture arrives with A's url, thumbnailUrl() is B's, and the picture is not set.
        if (cell && image && cell->thumbnailUrl() == url) cell->traceImageView()->setImage(image);
    });

    const std::string mark = indicatorForRouteAtIndex_ ? indicatorForRouteAtIndex_(row) : std::string();
    cell.identificationLabel()->setText(mark);
    // No block or an empty mark hides the pin as well.
    cell.identificationPinImageView()->setHidden(mark.empty());
    cell.elevationLabel()->setText(elevationFormatter_->stringForObjectValue(platform::Value(route->elevationGain())).value_or(""));
    cell.ratingView()->setRate(route->communityRating());
    cell.setNeedsLayout();
}

void KVURoutesListViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) {
    tv.deselectRowAtIndexPath(ip, true);
    auto route = routeAt(ip);
    if (route && routeSelectionHandler_) routeSelectionHandler_(route);
}

std::shared_ptr<ui::View> KVURoutesListViewController::tableViewViewForFooterInSection(ui::TableView&, int) {
    // The spinner takes precedence over the owner's view while the loading footer is on.
    if (shouldShowFooter_) {
        auto holder = std::make_shared<ui::View>(ui::Rect(0, 0, 320, kFooterHeight));
        holder->setBackgroundColor(ui::Color::clear());
        auto spinner = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::Gray);
        spinner->setCenter({160, kFooterHeight / 2});
        spinner->setAutoresizingMask(ui::FlexibleLeftMargin | ui::FlexibleRightMargin);
        spinner->startAnimating();
        holder->addSubview(spinner);
        return holder;
    }
    return viewForListFooter_ ? viewForListFooter_() : nullptr;
}

float KVURoutesListViewController::tableViewHeightForFooterInSection(ui::TableView& tv, int section) {
    if (shouldShowFooter_) return kFooterHeight;
    // The block is asked here for the height and separately for the view itself, so it has to give
    // the same answer to both calls.
    auto v = viewForListFooter_ ? viewForListFooter_() : nullptr;
    (void)tv, (void)section;
    return v ? v->frame().height() : 0;
}

void KVURoutesListViewController::checkFooterInView() {
    auto table = tableView();
    if (!table || !shouldShowFooter_ || table->numberOfSections() == 0) {
        footerInView_ = false;
        return;
    }
    const ui::Rect footer = table->rectForFooterInSection(0);
    const ui::Rect visible = table->bounds();
    // The edges are strict, so a footer that merely touches the visible area is not in view. With
    // 0 to 367 visible, a footer from 340 to 380 counts and one from 367 to 407 does not.
    const bool inView = footer.height() > 0 && footer.y() < visible.maxY() && footer.maxY() > visible.y();
    // Asks once per arrival of the footer, not on each scroll step. An arrival during a wait is
    // recorded without asking; the reload that ends the wait resets footerInView_ and the check
    // runs again. If the handler calls searchDidStart(), the nested check does not ask twice,
    // because isWaitingForData_ is already set.
    if (inView && !footerInView_ && scrolledDownActionHandler_ && !isWaitingForData_) scrolledDownActionHandler_();
    footerInView_ = inView;
}

void KVURoutesListViewController::scrollViewDidScroll(ui::ScrollView& sv) {
    if (pullToRefreshView_) pullToRefreshView_->scrollViewDidScroll(sv);
    checkFooterInView();
}

void KVURoutesListViewController::scrollViewDidEndDraggingWillDecelerate(ui::ScrollView& sv, bool) {
    if (pullToRefreshView_) pullToRefreshView_->scrollViewDidEndDragging(sv);
}

std::shared_ptr<ui::TableViewCell> KVURoutesListViewController::makeCellWithIdentifier(const std::string& identifier) {
    // The identifier decides the class: "contentCell" gives a route cell, anything else a header
    // cell.
    if (identifier == "contentCell") return std::make_shared<KVURouteCell>(identifier);
    return std::make_shared<KVURouteHeaderCell>(identifier);
}
