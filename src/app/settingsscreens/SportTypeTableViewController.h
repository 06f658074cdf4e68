#pragma once
// The list of sport types, each with its name and icon, from which the rider picks one: the
// default sport type of new rides (type 0, with the extra row "Ask"), or the sport type of one
// ride (type 1: the ride tab presents it, the manual entry pushes it with more types). It tells
// its delegate the choice or the cancel and never closes itself. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/settingskit/VESKSettingsDelegate.h"
#include "platform/Value.h"
#include "ui/ImageView.h"
#include "ui/TableView.h"
#include "ui/ViewController.h"

class SportTypeTableViewController;
class SportTypeTableViewDelegate {
public:
    virtual ~SportTypeTableViewDelegate() = default;
    virtual void sportTypeTableViewDidFinishWithSportType(SportTypeTableViewController& chooser, std::int32_t type) = 0;
    virtual void sportTypeTableViewCanceled(SportTypeTableViewController& chooser) = 0;
};

class SportTypeTableViewController : public ui::ViewController,
                                     public ui::TableViewDataSource,
                                     public ui::TableViewDelegate,
                                     public VESKSettingsDelegateTaker {
public:
    static constexpr std::int32_t kSportTypes[] = {3, 4, 36};  // cycling, mountain biking, hand-biking
    static constexpr const char* kCellIdentifier = "SportTypeCell";
    static constexpr float kBackgroundGrowth = 44;  // points the settings chooser's picture reaches up

    SportTypeTableViewController();
    std::string className() const override { return "SportTypeTableViewController"; }
    static void registerLayout();

    // Rows are {"SportTypeId": id, "SportTypeImage": "sportType<id>.png"}.
    const std::vector<platform::Dictionary>& sportTypes() const { return sportTypes_; }
    void addSportTypeToTable(std::int32_t sportType);
    void setSportTypes(const std::vector<std::int32_t>& ids);
    std::int32_t sportTypeAt(int row) const;
    std::int32_t checkedSportTypeId() const { return checked_; }
    void setCheckedSportTypeId(std::int32_t id) { checked_ = id; }
    int type() const { return type_; }
    void setType(int type) { type_ = type; }
    // The ride tab holds itself as delegate and drops itself; the settings hand theirs weakly.
    void setDelegate(SportTypeTableViewDelegate* d) { delegate_ = d; }
    SportTypeTableViewDelegate* delegate() const;
    void setSettingsDelegate(std::weak_ptr<VESKSettingsDelegate> d) override;
    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    const std::shared_ptr<ui::ImageView>& backgroundImageView() const { return backgroundImageView_; }

    // What a tap on the row of `sportType` does; what the Cancel button does.
    void chooseSportType(std::int32_t sportType);
    void cancel();

    void loadView() override;
    void viewDidLoad() override;
    int tableViewNumberOfRowsInSection(ui::TableView& tv, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) override;
    bool tableViewCanEditRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return false; }
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) override;

private:
    std::vector<platform::Dictionary> sportTypes_;
    std::int32_t checked_ = -1;
    int type_ = 0;
    SportTypeTableViewDelegate* delegate_ = nullptr;
    std::weak_ptr<SportTypeTableViewDelegate> weakDelegate_;
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<ui::ImageView> backgroundImageView_;
};
