/*
 * Shows activities as table rows and hands the chosen id to a delegate. The constructor fills
 * sportTypes_, callers may replace or extend it, and viewDidLoad adds one more row when type_ is
 * 0, so the type and the rows must be set before the view loads. A tap runs through sportTypeAt
 * into chooseSportType, which moves the checkmark and then tells the delegate. Saving the choice
 * and leaving the screen are up to that delegate.
 */
#include "app/settingsscreens/SportTypeTableViewController.h"

#include "app/stylesheet/KVStyleSheet.h"
#include "framework/common/KVSportTypesHelper.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkSettings.h"
#include "framework/formatter/KVLocalizedText.h"
#include "ui/BarButtonItem.h"
#include "ui/ControllerRegistry.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"

namespace {
const ui::Color sportType_kBarTint = ui::Color::rgb255(65, 46, 34);

// The picture name is built from the id: 4 gives "sportType4.png". sportTypeAt and the cell method
// read these same two keys back.
platform::Dictionary row(std::int32_t id) {
    return {{"SportTypeId", id}, {"SportTypeImage", "sportType" + std::to_string(id) + ".png"}};
}
}  // namespace

SportTypeTableViewController::SportTypeTableViewController() : ui::ViewController("SportTypeTableViewController") {
    for (std::int32_t id : kSportTypes) sportTypes_.push_back(row(id));
}

void SportTypeTableViewController::registerLayout() {
    ui::ControllerRegistry::shared().add("SportTypeTableViewController",
                                         [] { return std::make_shared<SportTypeTableViewController>(); });
}

// Duplicates are kept: adding 4 to the default 3, 4, 36 gives two rows for 4, and both carry the
// checkmark when 4 is checked.
void SportTypeTableViewController::addSportTypeToTable(std::int32_t sportType) { sportTypes_.push_back(row(sportType)); }

// Drops every row, including the extra one viewDidLoad adds for type 0, and doesn't reload the
// table.
void SportTypeTableViewController::setSportTypes(const std::vector<std::int32_t>& ids) {
    sportTypes_.clear();
    for (std::int32_t id : ids) sportTypes_.push_back(row(id));
}

// With three rows, 0 to 2 give an id and 3 gives -1, which is also the value checked_ starts with.
std::int32_t SportTypeTableViewController::sportTypeAt(int r) const {
    if (r < 0 || r >= int(sportTypes_.size())) return -1;
    return std::int32_t(sportTypes_[std::size_t(r)].at("SportTypeId").toInt());
}

// A delegate set with setDelegate wins over the weak one. The returned pointer keeps nothing
// alive, so use it at once and don't store it.
SportTypeTableViewDelegate* SportTypeTableViewController::delegate() const {
    if (delegate_) return delegate_;
    return weakDelegate_.lock().get();
}

// If `d` has expired or doesn't implement SportTypeTableViewDelegate, the cast gives null and any
// earlier weak delegate is forgotten.
void SportTypeTableViewController::setSettingsDelegate(std::weak_ptr<VESKSettingsDelegate> d) {
    weakDelegate_ = std::dynamic_pointer_cast<SportTypeTableViewDelegate>(d.lock());
}

void SportTypeTableViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, 320, 416});
    root->setAutoresizesSubviews(true);
    backgroundImageView_ = std::make_shared<ui::ImageView>(ui::Rect{0, 0, 320, 416});
    backgroundImageView_->setImage(ui::Image::named("background_sporttype.png"));
    backgroundImageView_->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    root->addSubview(backgroundImageView_);
    tableView_ = std::make_shared<ui::TableView>(ui::Rect{0, 0, 320, 416}, ui::TableViewStyle::Plain);
    // Needs a controller owned by a shared_ptr, as the factory in registerLayout makes it.
    auto self = std::static_pointer_cast<SportTypeTableViewController>(ui::ViewController::shared_from_this());
    tableView_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    tableView_->setTableDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    tableView_->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    root->addSubview(tableView_);
    setView(root);
}

void SportTypeTableViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    tableView_->setSeparatorColor(ui::Color::clear());
    tableView_->setSeparatorStyle(ui::TableViewSeparatorStyle::None);
    if (type_ == 0) {
        addSportTypeToTable(KVSportTypesHelper::kSportTypeAsk);
        ui::Rect f = backgroundImageView_->frame();
        // Moves the top up and keeps the bottom in place: y 0 and height 416 become y -44 and
        // height 460.
        backgroundImageView_->setFrame({f.x(), f.y() - kBackgroundGrowth, f.width(), f.height() + kBackgroundGrowth});
    }
    auto framework = KVFramework::sharedKVFramework();
    // The last used type replaces an id set before the view loaded; without settings that id
    // stays.
    if (auto settings = framework ? framework->settings() : nullptr) checked_ = settings->lastSportType();
    tableView_->setBackgroundColor(ui::Color::clear());
    tableView_->setBackgroundView(nullptr);
    view()->setBackgroundColor(ui::Color::white());
    if (type_ != 0) {
        setTitle(KVLocalizedString("Activity", "Activity"));
        navigationItem().setLeftBarButtonItem(std::make_shared<ui::BarButtonItem>(
            KVLocalizedString("Cancel", "Cancel"), ui::BarButtonItem::Style::Bordered, [this](ui::BarButtonItem&) { cancel(); }));
    } else {
        setTitle(KVLocalizedString("Default Activity", "Default Activity"));
    }
    if (auto* nav = navigationController()) nav->navigationBar().setTintColor(sportType_kBarTint);
    if (auto sheet = KVStyleSheet::globalStyleSheet()) sheet->styleElementWithStyles(*this, "SportTypeTableViewController");
}

int SportTypeTableViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) { return int(sportTypes_.size()); }

std::shared_ptr<ui::TableViewCell> SportTypeTableViewController::tableViewCellForRowAtIndexPath(ui::TableView& tv,
                                                                                              const ui::IndexPath& ip) {
    auto cell = tv.dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kCellIdentifier);
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Gray);
    }
    // A reused cell still shows its former row, so everything from here on is set each time, even
    // an absent checkmark.
    cell->setBackgroundColor(ui::Color::white());
    const std::int32_t id = sportTypeAt(ip.row);
    cell->textLabel().setText(KVSportTypesHelper::stringForSportType(id));
    cell->textLabel().setTextColor(ui::Color(0.1f, 0.1f, 0.1f, 1));
    cell->imageView().setImage(ui::Image::named(sportTypes_[std::size_t(ip.row)].at("SportTypeImage").toString()));
    cell->setAccessoryType(id == checked_ ? ui::TableViewCellAccessory::Checkmark : ui::TableViewCellAccessory::None);
    if (auto sheet = KVStyleSheet::globalStyleSheet())
        sheet->styleElementWithStyles(*cell, ip.row % 2 == 0 ? "General.tableView.cell"
                                                             : "General.tableView.cell General.tableView.cell2");
    return cell;
}

void SportTypeTableViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) {
    tv.deselectRowAtIndexPath(ip, true);
    chooseSportType(sportTypeAt(ip.row));
}

// The delegate is told last, since it may take this screen down. The table check lets this run
// before the view is loaded.
void SportTypeTableViewController::chooseSportType(std::int32_t sportType) {
    checked_ = sportType;
    if (tableView_) tableView_->reloadData();
    if (auto* d = delegate()) d->sportTypeTableViewDidFinishWithSportType(*this, sportType);
}

void SportTypeTableViewController::cancel() {
    if (auto* d = delegate()) d->sportTypeTableViewCanceled(*this);
}
