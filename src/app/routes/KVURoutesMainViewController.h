#pragma once
// "My Routes", the first screen of the Routes tab for a rider with an account: the flagged,
// completed and created routes of the route manager in the routes list, picked by a segmented
// control that is remembered across launches; flagged routes newest first, the others nearest
// start first. The title carries the count, an empty category shows its placeholder, a pull
// starts a route sync, the search button opens the route search and a tap the route's detail.
// A route that storage could not keep (a sync's answer, a bookmark, a rating, a ride's route) is
// told here with the system's reason, while the tab lives (also before it was first shown).
// Main thread only (the sync's start is reported from the routes queue and moved here).
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/routes/KVUNoRouteViewController.h"
#include "app/routes/KVURoutesListViewController.h"
#include "app/routes/KVURoutesSettingsProtocol.h"
#include "platform/NotificationCenter.h"
#include "platform/location/Location.h"
#include "ui/AlertView.h"
#include "ui/ImageView.h"
#include "ui/SegmentedControl.h"
#include "ui/ViewController.h"

class KVURoutesMainViewController : public ui::ViewController {
public:
    enum Category { Flagged = 0, Completed = 1, Created = 2 };
    static constexpr const char* kLastSelectedCategoryKey = "kLastSelectedRoutesCategory";
    static constexpr double kResortDistance = 100;  // metres the rider moves before the list is sorted again
    static constexpr float kSubNavHeight = 44;

    KVURoutesMainViewController();
    ~KVURoutesMainViewController() override;
    std::string className() const override { return "KVURoutesMainViewController"; }

    std::shared_ptr<KVURoutesSettingsProtocol> routesSettings() const { return routesSettings_.lock(); }
    void setRoutesSettings(std::weak_ptr<KVURoutesSettingsProtocol> s) { routesSettings_ = std::move(s); }

    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    void myRoutesFilterChanged();
    void searchForRoutes();
    void updateTableFromRoutesModule();
    void openRoute(const KVURoutesListViewController::RouteRef& route);
    static std::string categoryName(int category);
    // The routes in the order shown: newest flag first, or nearest start first (a route comes
    // after another only when it is strictly farther; without a position the manager's order).
    static std::vector<KVURoutesListViewController::RouteRef> sortedRoutes(std::vector<KVURoutesListViewController::RouteRef> routes,
                                                                          int category, const platform::LocationRef& here);

    const std::shared_ptr<ui::SegmentedControl>& myRoutesSegmentedControl() const { return myRoutesSegmentedControl_; }
    const std::shared_ptr<KVUNoRouteViewController>& noRouteView() const { return noRouteView_; }
    const std::shared_ptr<KVURoutesListViewController>& listViewController() const { return listViewController_; }
    const ui::View::Ptr& listContainerView() const { return listContainerView_; }
    const platform::LocationRef& lastUsedLocation() const { return lastUsedLocation_; }

private:
    void selectRememberedCategory();
    void fillPlaceholder(int category);
    void registerNotifications();
    // The refresh the rider sees ends with the failure's reason.
    void refreshFailed(const std::string& reason);
    // Starts a route sync; a refresh shown for one that is not sent stops.
    void syncRoutes();
    std::shared_ptr<KVURoutesMainViewController> self();

    platform::LocationRef lastUsedLocation_;
    ui::View::Ptr myRoutesView_;
    std::shared_ptr<ui::SegmentedControl> myRoutesSegmentedControl_;
    std::shared_ptr<KVUNoRouteViewController> noRouteView_;
    std::shared_ptr<ui::ImageView> subNavImageView_;
    std::weak_ptr<KVURoutesSettingsProtocol> routesSettings_;
    ui::View::Ptr listContainerView_;
    std::shared_ptr<KVURoutesListViewController> listViewController_;
    std::weak_ptr<ui::AlertView> storageFailedAlert_;
    platform::ObserverBag storageObservers_;  // while the tab lives
    platform::ObserverBag observers_;
    bool registered_ = false;
};
