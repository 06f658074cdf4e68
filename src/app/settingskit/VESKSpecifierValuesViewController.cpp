/*
 * Builds the list of choices for one setting and keeps its checkmark in step with the settings
 * store. viewWillAppear reads the specifier, finds the checked row and starts listening for
 * changes of the user defaults; viewDidDisappear lets the listener go. A tap moves the check
 * first, then writes the value, announces it and checks whether it was kept. Both a change from
 * elsewhere and a failed save go through defaultsChanged, which works the row out again from the
 * store.
 */
#include "app/settingskit/VESKSpecifierValuesViewController.h"

#include "app/elements/StorageAlerts.h"
#include "app/settings/FennowlarkSettings.h"
#include "app/settingskit/SettingChange.h"
#include "app/settingskit/VESKAppSettingsViewController.h"
#include "app/settingskit/VESKSettingsReader.h"
#include "app/settingskit/VESKSettingsStore.h"
#include "app/settingskit/VESKSpecifier.h"
#include "framework/core/KVFramework.h"
#include "platform/UserDefaults.h"

namespace {
const ui::Color kCheckedTextColor(0.318f, 0.400f, 0.569f, 1);
const ui::Color kTextColor(0.1f, 0.1f, 0.1f, 1);
}  // namespace

const std::shared_ptr<VESKSettingsStore>& VESKSpecifierValuesViewController::settingsStore() {
    // Made on first use, so a store handed in beforehand takes its place; after a null store is
    // set, the next call makes a user defaults store again.
    if (!store_) store_ = std::make_shared<VESKSettingsStoreUserDefaults>();
    return store_;
}

void VESKSpecifierValuesViewController::loadView() {
    tableView_ = std::make_shared<ui::TableView>(ui::Rect{0, 0, 320, 416}, ui::TableViewStyle::Grouped);
    // shared_from_this needs the screen to be owned by a shared_ptr already, or it throws. It
    // gives the base class pointer, hence the cast before the two table roles are taken from it.
    auto self = std::static_pointer_cast<VESKSpecifierValuesViewController>(ui::ViewController::shared_from_this());
    tableView_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    tableView_->setTableDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    tableView_->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    setView(tableView_);
}

std::optional<ui::IndexPath> VESKSpecifierValuesViewController::storedRow() {
    if (!specifier_) return std::nullopt;
    platform::Value v = settingsStore()->objectForKey(specifier_->key());
    // Nothing stored yet counts as the default value, so a setting never touched still shows a
    // checkmark.
    if (v.isNull()) v = specifier_->defaultValue();
    const int i = specifier_->indexOfValue(v);
    // The list has a single section, so the value's index is the row: index 2 gives {0, 2}. A
    // value missing from the list gives no row, and nothing is checked.
    return i < 0 ? std::nullopt : std::optional<ui::IndexPath>(ui::IndexPath{0, i});
}

void VESKSpecifierValuesViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    if (!specifier_) return;
    setTitle(specifier_->title());
    auto framework = KVFramework::sharedKVFramework();
    auto settings = framework ? framework->settings() : nullptr;
    // Without a framework or its settings the titles keep their kilometres.
    useMiles_ = specifier_->key() == VESKAppSettingsViewController::kDistanceKey && settings && !settings->isMetric();
    checked_ = storedRow();
    // Called for its side effect: the view has to be loaded here, because tableView_ is null until
    // loadView has run and the next line uses it.
    view();
    tableView_->reloadData();
    if (checked_) tableView_->scrollToRowAtIndexPath(*checked_, ui::TableViewScrollPosition::Middle, false);
    // Registered last, when checked_ and the table are ready for defaultsChanged. The callback
    // holds a bare pointer to the screen, so the token must not outlive it.
    defaultsObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
        platform::UserDefaults::didChangeNotification, nullptr, [this](const platform::Notification&) { defaultsChanged(); });
}

void VESKSpecifierValuesViewController::viewDidDisappear(bool animated) {
    ui::ViewController::viewDidDisappear(animated);
    defaultsObserver_ = {};
}

void VESKSpecifierValuesViewController::defaultsChanged() {
    auto row = storedRow();
    // Changes to other settings arrive here too; an unchanged row costs no reload. This also
    // covers the screen's own write, since a tap sets checked_ before storing.
    if (row == checked_) return;
    checked_ = row;
    if (tableView_) tableView_->reloadData();
}

int VESKSpecifierValuesViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) {
    // Zero rows without a specifier also keep the cell method, which uses specifier_ unchecked,
    // from being asked for a row.
    return specifier_ ? int(specifier_->multipleValuesCount()) : 0;
}

std::shared_ptr<ui::TableViewCell> VESKSpecifierValuesViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& tv, const ui::IndexPath& ip) {
    auto cell = tv.dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kCellIdentifier);
    const bool checked = checked_ && *checked_ == ip;
    // A reused cell still carries its former row's look, so the mark, colour and picture are set
    // in both cases, also when there is nothing to show.
    cell->setAccessoryType(checked ? ui::TableViewCellAccessory::Checkmark : ui::TableViewCellAccessory::None);
    cell->textLabel().setTextColor(checked ? kCheckedTextColor : kTextColor);
    const auto& icons = specifier_->multipleIcons();
    cell->imageView().setImage(std::size_t(ip.row) < icons.size() ? ui::Image::named(icons[std::size_t(ip.row)].toString())
                                                                 : ui::Image());
    const auto& titles = specifier_->multipleTitles();
    std::string text = std::size_t(ip.row) < titles.size() ? titles[std::size_t(ip.row)].toString() : std::string();
    // Translated before the units are swapped, because the swap has to work on the text the rider
    // sees.
    if (reader_) text = reader_->titleForStringId(text);
    if (useMiles_)
        for (std::size_t at = text.find("km"); at != std::string::npos; at = text.find("km", at + 2)) text.replace(at, 2, "mi");
    cell->textLabel().setText(text);
    return cell;
}

std::string VESKSpecifierValuesViewController::tableViewTitleForFooterInSection(ui::TableView&, int) {
    return specifier_ ? specifier_->footerText() : std::string();
}

void VESKSpecifierValuesViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) {
    tv.deselectRowAtIndexPath(ip, true);
    // A tap on the checked row ends here, with nothing written or posted.
    if (!specifier_ || (checked_ && *checked_ == ip)) return;
    const auto& values = specifier_->multipleValues();
    if (std::size_t(ip.row) >= values.size()) return;
    const std::optional<ui::IndexPath> old = checked_;
    checked_ = ip;
    std::vector<ui::IndexPath> rows{ip};
    if (old) rows.push_back(*old);
    // Only the two rows whose mark changes are redrawn; they differ, since a tap on the checked
    // row has already returned.
    tv.reloadRowsAtIndexPaths(rows);
    const std::string key = specifier_->key();
    const platform::Value value = values[std::size_t(ip.row)];
    // Read before the write, as the old value is gone from the store afterwards and
    // keepStoredSetting needs it.
    const platform::Value before = settingsStore()->objectForKey(key);
    settingsStore()->setObjectForKey(value, key);
    settingsStore()->synchronize();
    platform::NotificationCenter::defaultCenter().post(FennowlarkSettings::kAppSettingChanged, &key,
                                                       platform::Dictionary{{key, value}});
    // Not saved: the value kept goes back into the store, and the check with it.
    const std::string why = keepStoredSetting(*settingsStore(), &key, key, before);
    if (why.empty()) return;
    // Reads the row from the store again; if a notification has already moved the check back, this
    // does nothing.
    defaultsChanged();
    makeSettingNotSavedAlert(why)->show();
}
