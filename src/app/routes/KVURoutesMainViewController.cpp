/*
 * Runs the screen of the rider's own routes, where a segmented control picks one of three
 * categories and a child list controller shows the result. updateTableFromRoutesModule() is the
 * single path to the list: it reads the selected segment, takes the matching routes from
 * KVFRouteModule, sorts them, sets the title and reloads the child. It runs after the local load,
 * on a change of segment and on notices about syncs, route data and position. syncRoutes() only
 * sends the request; the outcome comes back as notifications, which also start and stop the
 * refresh view. The observers for these are registered once the local routes have loaded.
 */
#include "app/routes/KVURoutesMainViewController.h"
#include "app/routes/KVURoutesNavigationBarStyle.h"

#include <algorithm>

#include "app/elements/StorageAlerts.h"
#include "app/routes/KVURoutesDetailViewController.h"
#include "app/routes/search/KVURoutesSearchViewController.h"
#include "app/styling/KVUINavigationController.h"
#include "app/stylesheet/KVStyleSheet.h"
#include "framework/core/KVNotifications.h"
#include "framework/formatter/KVLocalizedText.h"
#include "framework/gps/GPSModule.h"
#include "framework/modules/KVFRouteModule.h"
#include "framework/server/KVServerOperation.h"
#include "framework/session/SessionModule.h"
#include "platform/Geo.h"
#include "platform/MainLoop.h"
#include "platform/UserDefaults.h"
#include "ui/ActivityOverlayView.h"
#include "ui/BarButtonItem.h"
#include "ui/NavigationController.h"

namespace {

double routesMain_distance(const KVFRouteProtocol& route, const platform::Location& here) {
    const KVFRouteCoordinate start = route.startLocation();
    return platform::geo::distanceMeters(start.latitude, start.longitude, here.latitude, here.longitude);
}

// Null when there is no GPS module or it has no recent location; callers then leave the order as
// it is.
platform::LocationRef routesMain_currentPosition() {
    auto gps = GPSModule::sharedGPSModule();
    return gps ? gps->mostRecentLocation() : nullptr;
}

}  // namespace

KVURoutesMainViewController::KVURoutesMainViewController() : ui::ViewController("KVURoutesMainViewController") {
    // From the start, not from the first look at the tab: a ride's route is stored at the ride's
    // start and end. Told with the system's reason, once for a burst of them (a sync's answer).
    platform::NotificationCenter::defaultCenter().observe(
        storageObservers_, kNotifyStorageFailedForRoute, nullptr, [this](const platform::Notification& n) {
            // The alert is held weakly, so once it has been closed or released the next failure
            // shows a new one.
            if (auto shown = storageFailedAlert_.lock(); shown && shown->isVisible()) return;
            auto alert = makeRouteNotStoredAlert(n.userObject()["reason"].toString());
            storageFailedAlert_ = alert;
            alert->show();
        });
}

KVURoutesMainViewController::~KVURoutesMainViewController() = default;

// Needs a shared_ptr that already owns the controller, so it cannot be used in the constructor;
// the observer there captures this instead.
std::shared_ptr<KVURoutesMainViewController> KVURoutesMainViewController::self() {
    return std::static_pointer_cast<KVURoutesMainViewController>(shared_from_this());
}

std::string KVURoutesMainViewController::categoryName(int category) {
    switch (category) {
    case Flagged: return KVLocalizedString("Flagged", "Flagged");
    case Completed: return KVLocalizedString("Completed", "Completed");
    case Created: return KVLocalizedString("Created", "Created");
    // An index outside the three categories gives an empty name.
    default: return {};
    }
}

void KVURoutesMainViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 367));
    root->setBackgroundColor(ui::Color(0.90f, 0.89f, 0.87f, 1));
    myRoutesView_ = std::make_shared<ui::View>(ui::Rect(0, 0, 320, kSubNavHeight));
    myRoutesView_->setAutoresizingMask(ui::FlexibleWidth);
    subNavImageView_ = std::make_shared<ui::ImageView>(myRoutesView_->bounds());
    subNavImageView_->setAutoresizingMask(ui::FlexibleWidth);
    // The segments must stand in the order of the category values, because the selected index is
    // used directly as the category.
    myRoutesSegmentedControl_ = std::make_shared<ui::SegmentedControl>(
        std::vector<std::string>{categoryName(Flagged), categoryName(Completed), categoryName(Created)});
    myRoutesSegmentedControl_->setFrame({10, 7, 300, 30});
    myRoutesSegmentedControl_->setTintColor(ui::Color(65 / 255.0f, 46 / 255.0f, 34 / 255.0f, 1));
    myRoutesView_->addSubview(subNavImageView_);
    myRoutesView_->addSubview(myRoutesSegmentedControl_);
    // The list takes the height left below the segment bar and grows with the root view.
    listContainerView_ = std::make_shared<ui::View>(ui::Rect(0, kSubNavHeight, 320, root->bounds().height() - kSubNavHeight));
    listContainerView_->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    root->addSubview(listContainerView_);
    root->addSubview(myRoutesView_);
    setView(root);
}

void KVURoutesMainViewController::viewDidLoad() {
    // Created first, because the footer block and updateTableFromRoutesModule() use it without a
    // null check.
    noRouteView_ = std::make_shared<KVUNoRouteViewController>();
    noRouteView_->view()->setHidden(true);
    if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);
    subNavImageView_->setImage(ui::Image::named("subnavbar_bg_tile.png").stretchable(0, 0));

    // The controller owns the control, the button and the list, and they own these blocks. A
    // strong pointer in them would form a cycle and keep the controller alive for good.
    std::weak_ptr<KVURoutesMainViewController> weak = self();
    myRoutesSegmentedControl_->addTarget([weak](ui::Control&) {
        if (auto s = weak.lock()) s->myRoutesFilterChanged();
    }, ui::ValueChanged);
    navigationItem().setRightBarButtonItem(
        std::make_shared<ui::BarButtonItem>(ui::Image::named("kvu_routes_btn_search"), ui::BarButtonItem::Style::Bordered, [weak](ui::BarButtonItem&) {
            if (auto s = weak.lock()) s->searchForRoutes();
        }));
    // Must come before the local load, whose callback reads the selected segment to choose the
    // list.
    selectRememberedCategory();
    lastUsedLocation_ = nullptr;

    listViewController_ = std::make_shared<KVURoutesListViewController>();
    addChildViewController(listViewController_);
    // The child builds its pull to refresh in its own viewDidLoad(), so the handler and the flag
    // must both be set before its view() is first asked for below.
    listViewController_->setPullToRefreshActionHandler([weak] {
        if (auto s = weak.lock()) s->syncRoutes();
    });
    listViewController_->setActivatePullToRefresh(true);
    listViewController_->setRouteSelectionHandler([weak](const KVURoutesListViewController::RouteRef& route) {
        if (auto s = weak.lock()) s->openRoute(route);
    });
    listViewController_->view()->setFrame(listContainerView_->bounds());
    listViewController_->view()->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    listContainerView_->addSubview(listViewController_->view());
    // The refresh turns from the start, covering the local load and the first sync. It stops when
    // the sync ends or fails, or in syncRoutes() if none can be sent.
    if (auto refresh = listViewController_->pullToRefreshView()) refresh->startAnimating();
    listViewController_->setViewForListFooter([weak]() -> ui::View::Ptr {
        auto s = weak.lock();
        // The placeholder's hidden flag doubles as the state "there are no routes": while it is
        // hidden the list has no footer.
        if (!s || s->noRouteView_->view()->isHidden()) return nullptr;
        return s->noRouteView_->view();
    });

    if (auto sheet = KVStyleSheet::globalStyleSheet()) {
        sheet->styleElementWithStyles(*this, "KVURoutesMainViewController");
        if (auto nav = navigationController()) routes_style::styleRoutesNavigationBar(nav->navigationBar());
        // The refresh view exists only after the child's view has loaded, so it cannot be styled
        // earlier.
        if (auto refresh = listViewController_->pullToRefreshView()) sheet->styleElementWithStyles(*refresh, "KVURoutesSearch.pullToRefreshView");
    }

    auto module = KVFRouteModule::sharedKVFRouteModule();
    if (!module) return;
    module->loadLocalRoutesForCurentUser([weak] {
        auto s = weak.lock();
        if (!s) return;
        // The order matters: stored routes appear first, then the observers are registered, and
        // only then is the sync sent, so its answer cannot arrive unheard.
        s->updateTableFromRoutesModule();
        s->registerNotifications();
        s->syncRoutes();
    });
}

// Returns without waiting for the answer. Used for the first sync after loading and for each pull
// to refresh.
void KVURoutesMainViewController::syncRoutes() {
    auto module = KVFRouteModule::sharedKVFRouteModule();
    if (module) module->syncRoutesForCurrentUser();
    // A sync that is never sent (no rider with an account) leaves the refresh nothing to wait for.
    if (!module || !module->canSyncForCurrentUser())
        if (auto refresh = listViewController_->pullToRefreshView()) refresh->stopAnimating();
}

void KVURoutesMainViewController::viewDidAppear(bool) {
    myRoutesSegmentedControl_->setNeedsLayout();
    myRoutesSegmentedControl_->layoutIfNeeded();
}

void KVURoutesMainViewController::selectRememberedCategory() {
    const int index = int(platform::UserDefaults::standard().integerForKey(kLastSelectedCategoryKey));
    myRoutesSegmentedControl_->setSelectedSegmentIndex(index);
    // The title has no count yet; the first table update adds it. A stored index outside the
    // categories leaves the title alone.
    if (index >= Flagged && index <= Created) setTitle(categoryName(index));
}

void KVURoutesMainViewController::registerNotifications() {
    // A second registration would add the same observers again, and each notice would then be
    // handled twice.
    if (registered_) return;
    registered_ = true;
    std::weak_ptr<KVURoutesMainViewController> weak = self();
    auto& center = platform::NotificationCenter::defaultCenter();
    center.observe(observers_, kNotifyRouteSyncForCurrentUserFinished, nullptr, [weak](const platform::Notification&) {
        auto s = weak.lock();
        if (!s) return;
        const platform::Date now = platform::Date::now();
        auto& defaults = platform::UserDefaults::standard();
        // The list reads this time back when its view is next loaded, so the last update is still
        // known after a restart.
        defaults.setObject(KVURoutesListViewController::kLastUpdatedKey, platform::Value(now));
        defaults.synchronize();
        if (auto refresh = s->listViewController_->pullToRefreshView()) {
            refresh->stopAnimating();
            refresh->setLastUpdatedDate(now);
        }
        // Outside the refresh test, so the rows are renewed even when there is no refresh view.
        s->updateTableFromRoutesModule();
    });
    // A failed request (the sync or any other: the service layer drops the queued ones with it),
    // or a sync that ended without an answer: the refresh stops and says why.
    for (const char* failure : {kNotifyRESTRequestFailedWithObject, kNotifyRouteSyncForCurrentUserFailed})
        center.observe(observers_, failure, nullptr, [weak](const platform::Notification& n) {
            if (auto s = weak.lock()) s->refreshFailed(n.userObject().toString());
        });
    // Posted on the routes queue: the control is touched on the main thread only.
    center.observe(observers_, kNotifyRouteSyncForCurrentUserWillStart, nullptr, [weak](const platform::Notification&) {
        // The weak pointer is locked inside the posted block, because the controller may be gone
        // by the time the main loop runs it.
        platform::MainLoop::main().post([weak] {
            auto s = weak.lock();
            if (s && s->listViewController_->pullToRefreshView()) s->listViewController_->pullToRefreshView()->startAnimating();
        });
    });
    center.observe(observers_, kNotifyRoutesDataChanged, nullptr, [weak](const platform::Notification&) {
        if (auto s = weak.lock()) s->updateTableFromRoutesModule();
    });
    center.observe(observers_, kNotifyGpsDataInvalid, nullptr, [weak](const platform::Notification& n) {
        auto s = weak.lock();
        if (!s) return;
        auto session = SessionModule::sharedSessionModule();
        // While a session is valid, movement does not reorder the list.
        if (session && session->sessionValid()) return;
        auto position = n.userObjectAs<const platform::Location>();
        // Without a position from an earlier table update there is nothing to measure the movement
        // from.
        if (!position || !s->lastUsedLocation_) return;
        // Movement is measured from the position of the last table update, not from the previous
        // fix, so small steps add up. Three steps in one direction of 0.4 times kResortDistance
        // each reach 1.2 times, and the third one reorders the list.
        if (position->distanceFrom(*s->lastUsedLocation_) > kResortDistance) s->updateTableFromRoutesModule();
    });
}

void KVURoutesMainViewController::refreshFailed(const std::string& reason) {
    auto refresh = listViewController_ ? listViewController_->pullToRefreshView() : nullptr;
    // The notice may concern a request that has nothing to do with this screen, so it is reported
    // only while the refresh is turning. Stopping it also means that a second notice for the same
    // failure shows nothing.
    if (!refresh || !refresh->isAnimating()) return;
    refresh->stopAnimating();
    // A failure without a reason is shown with the text for a missing connection.
    if (isViewLoaded())
        ui::ActivityOverlayView::showError(*view(), reason.empty() ? KVServerOperation::noConnectionText() : reason);
}

// Flagged routes go by bookmark time, newest first; the other categories by distance to the start,
// nearest first. Without a position those keep the module's order. The sorts are stable, so routes
// that tie do not swap places between updates.
std::vector<KVURoutesListViewController::RouteRef> KVURoutesMainViewController::sortedRoutes(
    std::vector<KVURoutesListViewController::RouteRef> routes, int category, const platform::LocationRef& here) {
    if (category == Flagged) {
        std::stable_sort(routes.begin(), routes.end(), [](const auto& a, const auto& b) {
            // A missing bookmark time counts as 0 and sorts last: times 200, none and 500 come out
            // as 500, 200, none.
            const double ta = a->bookmarkedAt() ? a->bookmarkedAt()->secondsSince1970 : 0;
            const double tb = b->bookmarkedAt() ? b->bookmarkedAt()->secondsSince1970 : 0;
            return ta > tb;
        });
    } else if (here) {
        std::stable_sort(routes.begin(), routes.end(),
                         [&](const auto& a, const auto& b) { return routesMain_distance(*a, *here) < routesMain_distance(*b, *here); });
    }
    return routes;
}

void KVURoutesMainViewController::updateTableFromRoutesModule() {
    // Hidden first and shown again only for an empty list; otherwise the placeholder of an empty
    // category would stay below the rows of the next one.
    noRouteView_->view()->setHidden(true);
    const int category = myRoutesSegmentedControl_->selectedSegmentIndex();
    auto module = KVFRouteModule::sharedKVFRouteModule();
    // Stays null without a module or for an index outside the categories; the table is then
    // treated as empty.
    std::shared_ptr<KVFRouteModule::RouteList> list;
    if (module) {
        if (category == Flagged) list = module->bookmarkedRoutesForCurrentUser();
        else if (category == Completed) list = module->usedRoutesForCurrentUser();
        else if (category == Created) list = module->ownedRoutesForCurrentUser();
    }
    std::vector<KVURoutesListViewController::RouteRef> routes;
    if (list)
        for (std::size_t i = 0; i < list->count(); ++i) routes.push_back(list->objectAtIndex(i));
    // Every category's rows say how far away the routes start, so the list follows the rider in
    // each; only completed and created routes are ordered by it.
    const platform::LocationRef here = routesMain_currentPosition();
    // With no current position the last known one is kept as the reference for the movement test.
    if (here) lastUsedLocation_ = here;
    routes = sortedRoutes(std::move(routes), category, here);
    // The count is that of the rows shown, for example "Completed (12)".
    setTitle(KVFillFormat("%@ (%d)", {categoryName(category), (long long)routes.size()}));
    // Must come before the reload, during which the table asks the footer block for the
    // placeholder and its height.
    if (routes.empty()) fillPlaceholder(category);
    listViewController_->setRoutes(routes);
    listViewController_->reloadTable();
}

// Categories other than Completed and Created get the text for flagged routes. Unhiding the view
// is what makes the footer block hand it to the list.
void KVURoutesMainViewController::fillPlaceholder(int category) {
    const KVUNoRouteViewController::Case c = category == Completed ? KVUNoRouteViewController::Case::NoCompleted
                                            : category == Created ? KVUNoRouteViewController::Case::NoCreated
                                                                  : KVUNoRouteViewController::Case::NoFlagged;
    noRouteView_->fillForCase(c);
    noRouteView_->view()->setHidden(false);
}

void KVURoutesMainViewController::myRoutesFilterChanged() {
    auto& defaults = platform::UserDefaults::standard();
    // Stored at each change, so selectRememberedCategory() can restore the segment when the view
    // is next loaded.
    defaults.setInt(kLastSelectedCategoryKey, myRoutesSegmentedControl_->selectedSegmentIndex());
    defaults.synchronize();
    updateTableFromRoutesModule();
}

// Settings and route are handed over before the push, so they are in place when the detail view
// loads. Without a navigation controller the new screen is simply released.
void KVURoutesMainViewController::openRoute(const KVURoutesListViewController::RouteRef& route) {
    auto detail = std::make_shared<KVURoutesDetailViewController>();
    detail->setRoutesSettings(routesSettings_);
    detail->setRoute(route);
    if (auto nav = navigationController()) nav->pushViewController(detail, true);
}

void KVURoutesMainViewController::searchForRoutes() {
    auto search = std::make_shared<KVURoutesSearchViewController>();
    search->setRoutesSettings(routesSettings_);
    // The search is presented with a navigation controller of its own, so screens it pushes do not
    // land on this tab's stack.
    auto nav = std::make_shared<KVUINavigationController>(search);
    presentViewController(nav, true);
}
