#pragma once
// The split table of a ride: splits of 1, 2, 5 or 10 kilometres (miles in imperial units) cut
// from the ride's own traces, each with its distance, speed, climb, cadence and heart rate,
// under a 145-point header with the fastest split and the largest climb. The ride detail pushes
// it for a stored ride (showInHistory); the live split view embeds it for the ride being
// recorded. Every new valid position recomputes the whole table from scratch while it is shown.
// Main thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "app/detail/PaceTableDataSource.h"
#include "app/detail/PaceTableViewObject.h"
#include "platform/NotificationCenter.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/SegmentedControl.h"
#include "ui/TableView.h"
#include "ui/ViewController.h"

class KVGradientView;
class KVSession;

class PaceTableViewController : public ui::ViewController {
public:
    static constexpr float kHeaderHeight = 145;
    static constexpr const char* kSelectedSplitSegmentKey = "kkPaceTableSelectedSplitSegment";

    PaceTableViewController();  // from the layout "PaceTableViewController"
    std::string className() const override { return "PaceTableViewController"; }

    void setFrame(const ui::Rect& frame);
    const std::shared_ptr<KVSession>& session() const { return session_; }
    void setSession(std::shared_ptr<KVSession> session);
    bool showInHistory() const { return showInHistory_; }
    void setShowInHistory(bool on);

    // Split length in metres of a segment of the control (any unknown one is the first).
    static std::int32_t intervalForSegment(int segment, bool metric);
    std::int32_t currentInterval() const;

    // The splits of a ride cut at every `interval` metres, with the fastest split and the
    // largest climb (0 when none is above 0) marked.
    struct Splits {
        std::vector<PaceTableViewObject> rows;
        float maxSpeedSplit = 0;      // m/s
        float maxElevationSplit = 0;  // m
    };
    static Splits computeSplits(const KVSession& session, std::int32_t interval);

    void reloadPaceTable();
    void splitDistanceControlChanged();

    const std::vector<PaceTableViewObject>& paceTableArray() const { return paceTableArray_; }
    float maxSpeedSplit() const { return maxSpeedSplit_; }
    float maxElevationSplit() const { return maxElevationSplit_; }
    const std::shared_ptr<PaceTableDataSource>& tableViewDataSource() const { return dataSource_; }
    const std::shared_ptr<ui::SegmentedControl>& splitDistanceControl() const { return splitDistanceControl_; }
    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    const std::shared_ptr<ui::Label>& maxSpeedValueLabel() const { return maxSpeedValue_; }
    const std::shared_ptr<ui::Label>& maxSpeedUnitLabel() const { return maxSpeedUnit_; }
    const std::shared_ptr<ui::Label>& maxElevationValueLabel() const { return maxElevationValue_; }
    const std::shared_ptr<ui::Label>& maxElevationUnitLabel() const { return maxElevationUnit_; }
    const std::vector<std::shared_ptr<ui::Label>>& columnUnitLabels() const { return columnUnits_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    void updateHeader();
    void localizeUnits();

    std::shared_ptr<KVSession> session_;
    bool showInHistory_ = false;
    std::vector<PaceTableViewObject> paceTableArray_;
    float maxSpeedSplit_ = 0, maxElevationSplit_ = 0;
    std::shared_ptr<PaceTableDataSource> dataSource_;
    std::shared_ptr<KVGradientView> background_;
    std::shared_ptr<ui::ImageView> headerBackground_;
    std::shared_ptr<ui::SegmentedControl> splitDistanceControl_;
    std::shared_ptr<ui::Label> maxSpeedTitle_, maxSpeedValue_, maxSpeedUnit_;
    std::shared_ptr<ui::Label> maxElevationTitle_, maxElevationValue_, maxElevationUnit_;
    std::vector<std::shared_ptr<ui::Label>> columnUnits_;
    std::shared_ptr<ui::View> columnHeader_;
    std::shared_ptr<ui::TableView> tableView_;
    platform::ObserverBag observers_;
};
