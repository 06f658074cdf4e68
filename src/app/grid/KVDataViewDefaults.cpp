/*
 * Turns the saved layout and the catalogue into cells for the grid, and the grid back into a saved
 * layout. On load a slot's key gives a name, the name gives a catalogue entry, and the entry's
 * class string picks a constructor from a table; if one of these steps finds nothing, the slot
 * falls back to the default layout. On save the name stored in the cell is written under its
 * slot's key. The rejection text is kept between calls and describes the latest load.
 */
#include "app/grid/KVDataViewDefaults.h"

#include <cstdio>
#include <functional>
#include <map>

#include "app/grid/KVDataClimbRateValueView.h"
#include "app/grid/KVDataClockView.h"
#include "app/grid/KVDataGradeValueView.h"
#include "app/grid/KVDataGridView.h"
#include "app/grid/KVDataIPodView.h"
#include "app/grid/KVDataModuleValueView.h"
#include "app/grid/KVDataMultipleSensorValueView.h"
#include "app/grid/KVDataRouteInfoView.h"
#include "app/grid/KVDataSessionValueView.h"
#include "app/grid/KVDataTimeView.h"
#include "app/grid/KVDataViewPickerIcon.h"
#include "platform/FileSaving.h"
#include "platform/Files.h"
#include "platform/MainLoop.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"

namespace {

std::string& rejection() {
    static std::string reason;
    return reason;
}

std::string catalogueResourcePath() { return platform::Paths::resource("mainViewDataGrid", "plist"); }
std::string defaultLayoutResourcePath() { return platform::Paths::resource("setDataViews", "plist"); }

// Gives the constructors one common signature for the class table; a cell class listed there has
// to be constructible from a properties value.
template <class Cell>
std::shared_ptr<KVDataView> makeCell(const platform::Value& properties) {
    return std::make_shared<Cell>(properties);
}

// The slot names of a layout file, or why it cannot be read.
struct LayoutRead {
    std::map<std::string, std::string> names;  // key -> catalogue name
    std::string problem;
};

// Only the slots' own keys are ever looked up; any other key, and a slot whose value is no
// name, are passed over.
LayoutRead readLayout(const std::string& path) {
    LayoutRead out;
    std::string error;
    auto root = platform::PropertyList::readFile(path, &error);
    if (!root) {
        out.problem = "not a property list (" + error + ")";
        return out;
    }
    // A readable file without this dictionary leaves both names and problem empty: it is not
    // rejected, and its slots take the default cells.
    if (const auto* slots = (*root)[KVDataViewDefaults::kLayoutKey].asDictionary())
        for (const auto& [key, value] : *slots)
            if (const auto* name = value.asString()) out.names[key] = *name;
    return out;
}

// Moves the rider's file out of the way, never over an earlier one.
std::string setAside(const std::string& path) {
    // At 5000 ms the name ends in rejected-5000.plist; if that exists, rejected-5000-1.plist is
    // tried, then -2 and so on.
    const std::string base = platform::files::join(
        platform::Paths::documents(), "setDataViews-rejected-" + std::to_string(platform::MainLoop::main().nowMs()));
    std::string aside = base + ".plist";
    for (int n = 1; platform::files::exists(aside); ++n) aside = base + "-" + std::to_string(n) + ".plist";
    return platform::files::move(path, aside) ? aside : std::string();
}

// The result points into entries, so the vector has to outlive it. With duplicate names the first
// entry wins.
const platform::Value* entryNamed(const std::vector<platform::Value>& entries, const std::string& name) {
    for (const auto& entry : entries)
        if (entry["name"].toString() == name) return &entry;
    return nullptr;
}

std::shared_ptr<KVDataView> cellOfEntry(const platform::Value* entry, const std::string& name) {
    if (!entry) return nullptr;
    auto cell = KVDataViewDefaults::dataViewWithClassName((*entry)["class"].toString(), (*entry)["properties"]);
    // The save writes this name, so a cell without it would be stored under its slot as an empty
    // string.
    if (cell) cell->setName(name);
    return cell;
}

}  // namespace

std::shared_ptr<KVDataView> KVDataViewDefaults::dataViewWithClassName(const std::string& className,
                                                                      const platform::Value& properties) {
    // Built on the first call. A cell class has to be listed here under the catalogue's exact
    // spelling, or its entries yield null.
    static const std::map<std::string, std::function<std::shared_ptr<KVDataView>(const platform::Value&)>> classes{
        {"KVDataValueView", makeCell<KVDataValueView>},
        {"KVDataSessionValueView", makeCell<KVDataSessionValueView>},
        {"KVDataModuleValueView", makeCell<KVDataModuleValueView>},
        {"KVDataSensorValueView", makeCell<KVDataSensorValueView>},
        {"KVDataGradeValueView", makeCell<KVDataGradeValueView>},
        {"KVDataClimbRateValueView", makeCell<KVDataClimbRateValueView>},
        {"KVDataMultipleValueView", makeCell<KVDataMultipleValueView>},
        {"KVDataMultipleSensorValueView", makeCell<KVDataMultipleSensorValueView>},
        {"KVDataTimeView", makeCell<KVDataTimeView>},
        {"KVDataClockView", makeCell<KVDataClockView>},
        {"KVDataRouteInfoView", makeCell<KVDataRouteInfoView>},
        {"KVDataIPodView", makeCell<KVDataIPodView>},
    };
    auto it = classes.find(className);
    return it == classes.end() ? nullptr : it->second(properties);
}

std::vector<platform::Value> KVDataViewDefaults::catalogue() {
    const std::string path = catalogueResourcePath();
    if (path.empty()) return {};
    auto root = platform::PropertyList::readFile(path);
    if (!root) return {};
    const auto* entries = (*root)[kCatalogueKey].asArray();
    // Copies the entries out, since the array belongs to root, which ends with this call.
    return entries ? *entries : std::vector<platform::Value>{};
}

std::string KVDataViewDefaults::keyForPosition(KVDataGridPosition p) {
    // Column 1, row 2 gives 1,2. Loading and saving share this form, so a change to it would
    // orphan the keys in files already written.
    return std::to_string(p.column) + "," + std::to_string(p.row);
}

std::string KVDataViewDefaults::layoutPath() { return platform::files::join(platform::Paths::documents(), kLayoutFile); }

const std::string& KVDataViewDefaults::lastRejection() { return rejection(); }

std::shared_ptr<KVDataView> KVDataViewDefaults::newDataViewWithName(const std::string& name) {
    const auto entries = catalogue();
    const platform::Value* entry = entryNamed(entries, name);
    auto cell = cellOfEntry(entry, name);
    if (cell) cell->setProperties((*entry)["properties"]);
    return cell;
}

std::shared_ptr<KVDataView> KVDataViewDefaults::newDefaultDataViewForPosition(KVDataGridPosition position, int,
                                                                             int) {
    const std::string resource = defaultLayoutResourcePath();
    if (resource.empty()) return nullptr;
    auto defaults = readLayout(resource);
    auto it = defaults.names.find(keyForPosition(position));
    if (it == defaults.names.end()) return nullptr;
    // The temporary catalogue lives until the end of this full expression, so the entry pointer
    // stays valid while the cell is built; a pointer stored for a later statement would dangle.
    return cellOfEntry(entryNamed(catalogue(), it->second), it->second);
}

void KVDataViewDefaults::retrieveDataGridViewSetupFromDocumentsForDataGridView(KVDataGridView& grid) {
    rejection().clear();
    const std::string path = layoutPath();
    const std::string resource = defaultLayoutResourcePath();
    // If this copy fails, the layout stays empty and the slots are filled from the default
    // resource below.
    if (!platform::files::exists(path) && !resource.empty()) platform::files::copy(resource, path);

    LayoutRead layout;
    if (platform::files::exists(path)) {
        layout = readLayout(path);
        if (!layout.problem.empty()) {
            rejection() = layout.problem;
            // Moved before the default is copied in, so that the rider's file is not overwritten;
            // if the move fails, the copy is skipped and the default serves this load alone.
            const std::string aside = setAside(path);
            std::fprintf(stderr, "grid layout %s rejected: %s; kept as %s, the default layout is used\n", path.c_str(),
                         layout.problem.c_str(), aside.empty() ? "(could not be moved)" : aside.c_str());
            layout = resource.empty() ? LayoutRead{} : readLayout(resource);
            if (!aside.empty() && !resource.empty()) platform::files::copy(resource, path);
        }
    }

    const auto entries = catalogue();
    // Left to right matters: a two-column cell at 0,0 is placed before slot 1,0 is reached. There
    // dataViewAt returns the cell with position 0,0, so the slot is skipped. A cell still sitting
    // at its own position is replaced.
    for (int row = 0; row < grid.rows(); ++row) {
        for (int column = 0; column < grid.columns(); ++column) {
            const KVDataGridPosition position{column, row};
            // A two-column cell placed earlier in this load already covers the slot.
            if (grid.dataViewAt(position) && grid.dataViewAt(position)->position() != position) continue;
            auto it = layout.names.find(keyForPosition(position));
            std::shared_ptr<KVDataView> cell;
            if (it != layout.names.end()) cell = cellOfEntry(entryNamed(entries, it->second), it->second);
            // Reached when the slot has no name, the name is not in the catalogue, or its class is
            // not in the table. May itself give null, which is passed to the grid as is.
            if (!cell) cell = newDefaultDataViewForPosition(position, grid.columns(), grid.rows());
            grid.setDataViewAtPosition(cell, position);
        }
    }
}

std::string KVDataViewDefaults::saveDataGridViewInDocuments(KVDataGridView& grid) {
    platform::Dictionary slots;
    // A cell that dataViewAt returns for two slots is written under both keys; the load skips the
    // second one.
    for (int row = 0; row < grid.rows(); ++row)
        for (int column = 0; column < grid.columns(); ++column)
            if (auto cell = grid.dataViewAt({column, row})) slots[keyForPosition({column, row})] = cell->name();
    std::string error;
    auto xml = platform::PropertyList::serialize(platform::Dictionary{{kLayoutKey, slots}}, &error);
    if (!xml) {
        std::fprintf(stderr, "grid layout not saved: %s\n", error.c_str());
        // An empty result means success to the caller, so a failure without a message gets a fixed
        // text.
        return error.empty() ? "the layout could not be written" : error;
    }
    if (platform::files::saveTelling("grid layout", layoutPath(), *xml, &error)) return {};
    return error.empty() ? "the layout could not be written" : error;
}

std::vector<std::shared_ptr<KVDataViewPickerIcon>> KVDataViewDefaults::getAvaliableDataViewIconsForDataGridContainer(
    KVDataViewPickerIconDelegate* delegate) {
    std::vector<std::shared_ptr<KVDataViewPickerIcon>> icons;
    int index = 0;
    // Entries are not filtered: one whose class cannot be built still gets an icon, and the index
    // matches its place in the catalogue, from 0.
    for (const auto& entry : catalogue()) {
        const std::string name = entry["name"].toString();
        auto icon = std::make_shared<KVDataViewPickerIcon>(
            ui::Rect(0, 0, kIconWidth, kIconHeight), KVDataView::localizedStringForTitle(entry["properties"]["title"].toString()),
            ui::Image::named("values_" + name + ".png"));
        icon->setIndex(index++);
        icon->setDataViewName(name);
        icon->setDelegate(delegate);
        icons.push_back(icon);
    }
    return icons;
}
