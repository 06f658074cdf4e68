#pragma once
// The table of routes under the Routes tab's categories and the search's list mode. It knows
// nothing of where the routes come from: the owner hands it blocks for the routes (or fills
// objects()), a tap, a pull to refresh, the end of the list, the row marks and the view below
// the list; the search drives its loading footer through the search-delegate calls. Units
// follow the settings at once. Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/elements/KVUTableBaseViewController.h"
#include "app/routes/KVUPullToRefreshView.h"
#include "app/routes/KVURoutesSearchDelegate.h"
#include "framework/formatter/KVDistanceFormatter.h"
#include "framework/formatter/KVElevationFormatter.h"
#include "framework/records/KVFRouteProtocol.h"
#include "platform/NotificationCenter.h"

class KVURouteCell;

class KVURoutesListViewController : public KVUTableBaseViewController, public KVURoutesSearchDelegate {
public:
    using RouteRef = std::shared_ptr<KVFRouteProtocol>;
    static constexpr float kMaxDistance = 500000;  // metres; farther starts show the capped text
    static constexpr float kFooterHeight = 40;     // the loading footer, points
    static constexpr const char* kLastUpdatedKey = "routesListLastUpdatedTime";

    KVURoutesListViewController();
    ~KVURoutesListViewController() override;
    std::string className() const override { return "KVURoutesListViewController"; }

    // The row objects of the Routes tab: one section of routes.
    static platform::Value valueForRoute(const RouteRef& route);
    static RouteRef routeFromValue(const platform::Value& v);
    void setRoutes(const std::vector<RouteRef>& routes);

    const std::shared_ptr<KVDistanceFormatter>& distanceFormatter() const { return distanceFormatter_; }
    const std::shared_ptr<KVDistanceFormatter>& distanceFormatterWithMaxDistance() const { return distanceFormatterWithMaxDistance_; }
    const std::shared_ptr<KVElevationFormatter>& elevationFormatter() const { return elevationFormatter_; }
    bool activatePullToRefresh() const { return activatePullToRefresh_; }
    void setActivatePullToRefresh(bool on) { activatePullToRefresh_ = on; }
    void setPullToRefreshActionHandler(std::function<void()> f) { pullToRefreshActionHandler_ = std::move(f); }
    void setScrolledDownActionHandler(std::function<void()> f) { scrolledDownActionHandler_ = std::move(f); }
    void setRouteSelectionHandler(std::function<void(const RouteRef&)> f) { routeSelectionHandler_ = std::move(f); }
    void setGetCurrentRoutesList(std::function<std::vector<RouteRef>()> f) { getCurrentRoutesList_ = std::move(f); }
    void setIndicatorForRouteAtIndex(std::function<std::string(int)> f) { indicatorForRouteAtIndex_ = std::move(f); }
    void setViewForListFooter(std::function<std::shared_ptr<ui::View>()> f) { viewForListFooter_ = std::move(f); }
    bool shouldShowFooter() const { return shouldShowFooter_; }
    void setShouldShowFooter(bool on) { shouldShowFooter_ = on; }
    bool isWaitingForData() const { return isWaitingForData_; }
    void setIsWaitingForData(bool on) { isWaitingForData_ = on; }
    const std::shared_ptr<KVUPullToRefreshView>& pullToRefreshView() const { return pullToRefreshView_; }

    void viewDidLoad() override;
    void reloadTable();
    // The routes the table shows now, in row order.
    std::vector<RouteRef> currentRoutes() const;

    // ---- the search's calls ----
    void searchDidStart() override;
    void searchDidUpdateData() override;
    void searchDidFail() override;
    void searchClearData() override;

    // ---- the table ----
    int numberOfSectionsInTableView(ui::TableView& tv) override;
    int tableViewNumberOfRowsInSection(ui::TableView& tv, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) override;
    std::shared_ptr<ui::View> tableViewViewForFooterInSection(ui::TableView& tv, int section) override;
    float tableViewHeightForFooterInSection(ui::TableView& tv, int section) override;
    void scrollViewDidScroll(ui::ScrollView& sv) override;
    void scrollViewDidEndDraggingWillDecelerate(ui::ScrollView& sv, bool decelerate) override;

    // Fills a route cell (tests call it with their own cells).
    void fillCell(KVURouteCell& cell, const RouteRef& route, int row);

protected:
    std::shared_ptr<ui::TableViewCell> makeCellWithIdentifier(const std::string& identifier) override;

private:
    void makeFormatters();
    RouteRef routeAt(const ui::IndexPath& ip) const;
    // The loading footer has come into view: ask for the next page unless one is on its way.
    void checkFooterInView();

    std::shared_ptr<KVDistanceFormatter> distanceFormatter_, distanceFormatterWithMaxDistance_;
    std::shared_ptr<KVElevationFormatter> elevationFormatter_;
    bool activatePullToRefresh_ = false;
    std::function<void()> pullToRefreshActionHandler_, scrolledDownActionHandler_;
    std::function<void(const RouteRef&)> routeSelectionHandler_;
    std::function<std::vector<RouteRef>()> getCurrentRoutesList_;
    std::function<std::string(int)> indicatorForRouteAtIndex_;
    std::function<std::shared_ptr<ui::View>()> viewForListFooter_;
    bool shouldShowFooter_ = false;
    bool isWaitingForData_ = false;
    bool footerInView_ = false;
    std::shared_ptr<KVUPullToRefreshView> pullToRefreshView_;
    std::vector<RouteRef> shownRoutes_;
    platform::ObserverBag observers_;
};
