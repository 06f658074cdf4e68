#pragma once
// The grid's layout file and cell catalogue, both property lists. The layout
// ("setDataViews.plist" in the documents folder, first copied from the resource of that name)
// maps each slot "column,row" to a catalogue name; the catalogue (the resource
// "mainViewDataGrid.plist", never written) lists the cell kinds in picker order, each with the
// class that shows it and the properties it is built with. Both are read anew on every call.
//
// A layout file that is no property list is set aside beside it
// ("setDataViews-rejected-<ms>.plist"), the reason is logged, and the default layout is used and
// copied in its place. In a readable file only the grid's own slot keys are looked up: other keys
// and values that are no name are passed over. A slot left without a name the catalogue lists
// gets the default layout's cell for that slot.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/grid/KVDataGridPosition.h"
#include "platform/Value.h"

class KVDataView;
class KVDataGridView;
class KVDataViewPickerIcon;
class KVDataViewPickerIconDelegate;

class KVDataViewDefaults {
public:
    static inline const char kLayoutFile[] = "setDataViews.plist";
    static inline const char kLayoutKey[] = "setDataViews";
    static inline const char kCatalogueKey[] = "availableDataViews";
    static constexpr float kIconWidth = 60, kIconHeight = 65;  // points

    // Fills every slot of the grid from the layout file.
    static void retrieveDataGridViewSetupFromDocumentsForDataGridView(KVDataGridView& grid);
    // Writes the grid's layout (every slot that holds a cell) to the layout file, atomically.
    // Empty when written; else why not (the system's words), the file as it was.
    static std::string saveDataGridViewInDocuments(KVDataGridView& grid);
    // A new cell of the catalogue entry with that name (its properties kept in the cell), or null.
    static std::shared_ptr<KVDataView> newDataViewWithName(const std::string& name);
    // The default layout's cell for a slot, or null.
    static std::shared_ptr<KVDataView> newDefaultDataViewForPosition(KVDataGridPosition position, int columns,
                                                                    int rows);
    // One picker icon per catalogue entry, in catalogue order, with the delegate.
    static std::vector<std::shared_ptr<KVDataViewPickerIcon>> getAvaliableDataViewIconsForDataGridContainer(
        KVDataViewPickerIconDelegate* delegate);

    // A cell of the class named (the catalogue's "class") built from properties; null for a
    // class that is not a cell.
    static std::shared_ptr<KVDataView> dataViewWithClassName(const std::string& className,
                                                             const platform::Value& properties);
    // The catalogue's entries; empty when the resource is missing or unreadable.
    static std::vector<platform::Value> catalogue();
    // "column,row".
    static std::string keyForPosition(KVDataGridPosition position);
    static std::string layoutPath();
    // Why the last load set the rider's layout file aside; empty when it did not.
    static const std::string& lastRejection();
};
