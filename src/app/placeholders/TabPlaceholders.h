#pragma once
// The least forms of the screens the root tab controller and the ride tab reach before those
// screens are built: a titled placeholder screen and the sport chooser of one ride.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/NotificationCenter.h"
#include "ui/Button.h"
#include "ui/ViewController.h"

// A screen that shows its title in the middle (tabs whose screens are not built yet).
class TitledPlaceholderViewController : public ui::ViewController {
public:
    TitledPlaceholderViewController(std::string className, std::string title);
    std::string className() const override { return className_; }
    void viewDidLoad() override;

private:
    std::string className_;
};

class SportTypeTableViewController;
class SportTypeTableViewDelegate {
public:
    virtual ~SportTypeTableViewDelegate() = default;
    virtual void sportTypeTableViewDidFinishWithSportType(SportTypeTableViewController& chooser, std::int32_t type) = 0;
    virtual void sportTypeTableViewCanceled(SportTypeTableViewController& chooser) = 0;
};

// The sport chooser: cycling (3), mountain biking (4), hand-biking (36), and Cancel.
class SportTypeTableViewController : public ui::ViewController {
public:
    static constexpr std::int32_t kSportTypes[] = {3, 4, 36};
    SportTypeTableViewController();
    std::string className() const override { return "SportTypeTableViewController"; }
    void setDelegate(SportTypeTableViewDelegate* d) { delegate_ = d; }
    SportTypeTableViewDelegate* delegate() const { return delegate_; }
    void setType(int type) { type_ = type; }
    int type() const { return type_; }
    void viewDidLoad() override;
    // What a tap on the row of `sportType` (or on Cancel) does.
    void chooseSportType(std::int32_t sportType);
    void cancel();

private:
    SportTypeTableViewDelegate* delegate_ = nullptr;
    int type_ = 0;
};
