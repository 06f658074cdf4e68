/*
 * Declares the table and the two interfaces it talks to, with the state that links them. The data
 * source and delegate are held weakly, so someone else must own them for as long as the table
 * needs them. Setters for the row, header and footer heights go through reloadGeometry, while the
 * separator setters just ask for a redraw. Positions live in sections_, cells on screen in
 * visible_ and spare cells in pool_, so a row can have a height and a place without having a cell.
 */
#pragma once
// A scrolling list of sections of rows, in the plain or the grouped style. The data source
// gives the counts, cells and titles; the delegate gives heights and header views and hears
// selection and editing. Only visible rows have cells; cells that scroll away wait in a reuse
// pool by identifier until dequeueReusableCellWithIdentifier hands them out again.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/IndexPath.h"
#include "ui/ScrollView.h"
#include "ui/TableViewCell.h"

namespace ui {

// Declared ahead because both interfaces below take the table by reference, before its class is
// complete.
class TableView;

enum class TableViewStyle { Plain, Grouped };
enum class TableViewRowAnimation { Fade, Right, Left, Top, Bottom, None, Middle, Automatic };
enum class TableViewScrollPosition { None, Top, Middle, Bottom };
enum class TableViewSeparatorStyle { None, SingleLine, SingleLineEtched };

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    // One section unless overridden, so a simple source has just the two pure virtual methods to
    // write: the row count and the cell.
    virtual int numberOfSectionsInTableView(TableView& tv) { (void)tv; return 1; }
    virtual int tableViewNumberOfRowsInSection(TableView& tv, int section) = 0;
    // Handed over as a shared pointer, so the table can go on holding the cell in visible_, and
    // later in pool_, after the source has dropped its own reference.
    virtual std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& tv, const IndexPath& ip) = 0;
    virtual std::string tableViewTitleForHeaderInSection(TableView& tv, int section) { (void)tv, (void)section; return {}; }
    virtual std::string tableViewTitleForFooterInSection(TableView& tv, int section) { (void)tv, (void)section; return {}; }
    // Answers for a single row, while handlesEditing answers for the source as a whole. A source
    // that overrides just this one still reports that it takes no edits.
    virtual bool tableViewCanEditRowAtIndexPath(TableView& tv, const IndexPath& ip) { (void)tv, (void)ip; return true; }
    // Rows can be deleted by the user only when this is overridden; `handlesEditing` says so.
    virtual bool handlesEditing() const { return false; }
    // The place to change the data itself. The default drops the request, and C++ gives no simple
    // way to ask whether a virtual method was overridden, so override this and handlesEditing
    // together.
    virtual void tableViewCommitEditingStyleForRowAtIndexPath(TableView& tv, TableViewCellEditingStyle style,
                                                              const IndexPath& ip) {
        (void)tv, (void)style, (void)ip;
    }
    // Off by default, unlike editing above. A source that answers true also needs the move method
    // below, whose default does nothing.
    virtual bool tableViewCanMoveRowAtIndexPath(TableView& tv, const IndexPath& ip) { (void)tv, (void)ip; return false; }
    virtual void tableViewMoveRowAtIndexPathToIndexPath(TableView& tv, const IndexPath& from, const IndexPath& to) {
        (void)tv, (void)from, (void)to;
    }
    virtual std::vector<std::string> sectionIndexTitlesForTableView(TableView& tv) { (void)tv; return {}; }
};

// Deriving from the scroll view's delegate lets one object hear both scrolling and table events.
// The methods added here have default bodies, so a delegate overrides just those it cares about.
class TableViewDelegate : public ScrollViewDelegate {
public:
    // Negative answers mean "not given": the table's own heights apply.
    virtual float tableViewHeightForRowAtIndexPath(TableView& tv, const IndexPath& ip) { (void)tv, (void)ip; return -1; }
    // The default is -1 and not 0 because 0 counts as a given height: a delegate can use it to
    // collapse a header.
    virtual float tableViewHeightForHeaderInSection(TableView& tv, int section) { (void)tv, (void)section; return -1; }
    virtual float tableViewHeightForFooterInSection(TableView& tv, int section) { (void)tv, (void)section; return -1; }
    virtual std::shared_ptr<View> tableViewViewForHeaderInSection(TableView& tv, int section) { (void)tv, (void)section; return nullptr; }
    virtual std::shared_ptr<View> tableViewViewForFooterInSection(TableView& tv, int section) { (void)tv, (void)section; return nullptr; }
    virtual void tableViewWillDisplayCellForRowAtIndexPath(TableView& tv, TableViewCell& cell, const IndexPath& ip) {
        (void)tv, (void)cell, (void)ip;
    }
    // The row to select instead, or none to refuse.
    virtual std::optional<IndexPath> tableViewWillSelectRowAtIndexPath(TableView& tv, const IndexPath& ip) { (void)tv; return ip; }
    virtual void tableViewDidSelectRowAtIndexPath(TableView& tv, const IndexPath& ip) { (void)tv, (void)ip; }
    // Has the same shape as will-select. The default hands back the row it was asked about, so it
    // refuses nothing.
    virtual std::optional<IndexPath> tableViewWillDeselectRowAtIndexPath(TableView& tv, const IndexPath& ip) { (void)tv; return ip; }
    virtual void tableViewDidDeselectRowAtIndexPath(TableView& tv, const IndexPath& ip) { (void)tv, (void)ip; }
    virtual void tableViewAccessoryButtonTappedForRowWithIndexPath(TableView& tv, const IndexPath& ip) { (void)tv, (void)ip; }
    virtual TableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(TableView& tv, const IndexPath& ip) {
        (void)tv, (void)ip;
        // Asks for the Delete style when the delegate has no opinion. Whether a deletion can be
        // carried out stays with the data source, through handlesEditing.
        return TableViewCellEditingStyle::Delete;
    }
    virtual std::string tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(TableView& tv, const IndexPath& ip) {
        (void)tv, (void)ip;
        // Text for the cell's confirmation button, which grows with its title up to the row's
        // width less the margins, so a longer word can be returned.
        return "Delete";
    }
    virtual void tableViewWillBeginEditingRowAtIndexPath(TableView& tv, const IndexPath& ip) { (void)tv, (void)ip; }
    virtual void tableViewDidEndEditingRowAtIndexPath(TableView& tv, const IndexPath& ip) { (void)tv, (void)ip; }
    // A level, not a distance: the cell multiplies its level by its indent width to get points.
    virtual int tableViewIndentationLevelForRowAtIndexPath(TableView& tv, const IndexPath& ip) { (void)tv, (void)ip; return 0; }
};

class TableView : public ScrollView {
public:
    explicit TableView(const Rect& frame = {}, TableViewStyle style = TableViewStyle::Plain);
    std::string className() const override { return "TableView"; }
    // Chosen at construction; there is no setter, so a table in the other style has to be a new
    // one.
    TableViewStyle style() const { return style_; }

    // The weak pointer lets an object that owns the table also be its data source without the two
    // keeping each other alive.
    void setDataSource(std::weak_ptr<TableViewDataSource> ds);
    // The result keeps the source alive while the caller holds it. It is null when no source was
    // set or the source has been destroyed, so test it before use.
    std::shared_ptr<TableViewDataSource> dataSource() const { return dataSource_.lock(); }
    // Also the scroll view's delegate.
    void setTableDelegate(std::weak_ptr<TableViewDelegate> d);
    // Locks the table's own typed pointer, so callers reach the table methods without casting the
    // scroll view's delegate. Null is possible here too.
    std::shared_ptr<TableViewDelegate> tableDelegate() const { return delegate_.lock(); }

    float rowHeight() const { return rowHeight_; }
    // Changes the fallback height, which moves the rows that rely on it, so the geometry has to be
    // refreshed. A height of 0 or more from the delegate still takes precedence for its row.
    void setRowHeight(float h) { rowHeight_ = h; reloadGeometry(); }
    float sectionHeaderHeight() const { return headerHeight_; }
    void setSectionHeaderHeight(float h) { headerHeight_ = h; reloadGeometry(); }
    float sectionFooterHeight() const { return footerHeight_; }
    void setSectionFooterHeight(float h) { footerHeight_ = h; reloadGeometry(); }
    TableViewSeparatorStyle separatorStyle() const { return separatorStyle_; }
    // A redraw is enough, since separators have no part in the stored tops and heights.
    void setSeparatorStyle(TableViewSeparatorStyle s) { separatorStyle_ = s; setNeedsDisplay(); }
    Color separatorColor() const { return separatorColor_; }
    void setSeparatorColor(const Color& c) { separatorColor_ = c; setNeedsDisplay(); }
    const std::shared_ptr<View>& tableHeaderView() const { return tableHeader_; }
    // One view for the whole table, unlike the section headers, which are kept by section number
    // in headers_.
    void setTableHeaderView(std::shared_ptr<View> v);
    const std::shared_ptr<View>& tableFooterView() const { return tableFooter_; }
    void setTableFooterView(std::shared_ptr<View> v);
    const std::shared_ptr<View>& backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<View> v);
    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool on) { allowsSelection_ = on; }
    bool allowsSelectionDuringEditing() const { return allowsSelectionDuringEditing_; }
    void setAllowsSelectionDuringEditing(bool on) { allowsSelectionDuringEditing_ = on; }

    // ---- data ----
    void reloadData();
    void reloadSections(const std::vector<int>& sections, TableViewRowAnimation a = TableViewRowAnimation::None);
    void reloadRowsAtIndexPaths(const std::vector<IndexPath>& rows, TableViewRowAnimation a = TableViewRowAnimation::None);
    // After the data source changed: the counts must match, else the table reloads whole.
    void insertRowsAtIndexPaths(const std::vector<IndexPath>& rows, TableViewRowAnimation a = TableViewRowAnimation::None);
    void deleteRowsAtIndexPaths(const std::vector<IndexPath>& rows, TableViewRowAnimation a = TableViewRowAnimation::None);
    void insertSections(const std::vector<int>& sections, TableViewRowAnimation a = TableViewRowAnimation::None);
    void deleteSections(const std::vector<int>& sections, TableViewRowAnimation a = TableViewRowAnimation::None);
    // Pairs with endUpdates. The depth is kept as a number in updateDepth_, so pairs can nest, and
    // each begin needs its own end.
    void beginUpdates();
    void endUpdates();
    // Counts the sections the table has stored, without asking the data source. After the source
    // changes, the two can differ until the table is told.
    int numberOfSections() const { return int(sections_.size()); }
    int numberOfRowsInSection(int section) const;

    // ---- cells ----
    std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);
    // The visible cell of the row, or null.
    TableViewCell* cellForRowAtIndexPath(const IndexPath& ip) const;
    // Borrowed pointers: the shared pointers in visible_ hold the cells. Don't keep these across a
    // reload or scroll, when a cell may move to the pool and come back as another row.
    std::vector<TableViewCell*> visibleCells() const;
    std::vector<IndexPath> indexPathsForVisibleRows() const;
    std::optional<IndexPath> indexPathForCell(const TableViewCell* cell) const;
    std::optional<IndexPath> indexPathForRowAtPoint(Point p) const;  // content coordinates
    Rect rectForRowAtIndexPath(const IndexPath& ip) const;
    Rect rectForSection(int section) const;
    Rect rectForHeaderInSection(int section) const;
    Rect rectForFooterInSection(int section) const;
    // The header or footer view shown for a section (a title label or the delegate's view).
    View* headerViewForSection(int section) const;
    View* footerViewForSection(int section) const;
    std::size_t reusePoolSize() const;

    // ---- selection ----
    std::optional<IndexPath> indexPathForSelectedRow() const { return selected_; }
    // In code: no delegate calls.
    void selectRowAtIndexPath(std::optional<IndexPath> ip, bool animated, TableViewScrollPosition position);
    void deselectRowAtIndexPath(const IndexPath& ip, bool animated);
    void scrollToRowAtIndexPath(const IndexPath& ip, TableViewScrollPosition position, bool animated);

    // ---- editing ----
    bool isEditing() const { return editing_; }
    virtual void setEditing(bool on, bool animated = false);

    void layoutSubviews() override;
    void draw(GraphicsContext& ctx, const Rect& rect) override;
    void touchesBegan(const Touches& t) override;
    void touchesMoved(const Touches& t) override;
    void touchesEnded(const Touches& t) override;
    void touchesCancelled(const Touches& t) override;

    static constexpr float kGroupedInset = 10;

protected:
    void dragEnded(Point start, Point translation) override;

private:
    // What a finger's tap on the row does: will-select, select, did-select.
    void userTappedRow(const IndexPath& ip);
    // A swipe across a row: shows its delete button when the row can be deleted.
    void userSwipedRow(const IndexPath& ip);
    // What the row's delete button does: the data source commits the deletion.
    void userConfirmedDelete(const IndexPath& ip);

    // Stored layout of one section. rowTops and rowHeights are read with the same row index, so
    // they must keep the same length and change together.
    struct Section {
        float top = 0, headerHeight = 0, footerHeight = 0;
        std::vector<float> rowTops, rowHeights;
        std::string headerTitle, footerTitle;
    };
    struct Visible {
        std::shared_ptr<TableViewCell> cell;
    };
    void reloadGeometry();
    void computeGeometry();
    void recycleAll();
    void recycle(const std::shared_ptr<TableViewCell>& cell);
    void configure(TableViewCell& cell, const IndexPath& ip);
    std::shared_ptr<View> makeHeaderFooter(int section, bool header);
    void layoutCells();
    bool validIndexPath(const IndexPath& ip) const;
    void ensureGeometry() const;

    TableViewStyle style_;
    std::weak_ptr<TableViewDataSource> dataSource_;
    std::weak_ptr<TableViewDelegate> delegate_;
    // Unlike rowHeight_, the header and footer heights have no initial value here, so the
    // constructor must set both before geometry is computed from them.
    float rowHeight_ = 44, headerHeight_, footerHeight_;
    TableViewSeparatorStyle separatorStyle_ = TableViewSeparatorStyle::SingleLine;
    Color separatorColor_ = Color::rgb255(224, 224, 224);
    std::shared_ptr<View> tableHeader_, tableFooter_, backgroundView_;
    // Two separate switches: by default rows can be selected, but not while the table is being
    // edited.
    bool allowsSelection_ = true, allowsSelectionDuringEditing_ = false;
    bool editing_ = false;
    // Each holds at most one row, so a new choice replaces the old one. They are paths and not
    // cells, so they survive recycling, but inserting or deleting rows above can make a path name
    // a different row.
    std::optional<IndexPath> selected_, highlighted_, swiped_;
    std::vector<Section> sections_;
    // Both start out stale, since a new table has read no counts and computed no positions. They
    // are separate because a new row height spoils the positions but not the data.
    bool geometryValid_ = false, needsReload_ = true;
    int updateDepth_ = 0;
    // Ordered by index path, with at most one cell for a row. When rows shift, the keys must shift
    // too, or a lookup gives the wrong row's cell.
    std::map<IndexPath, std::shared_ptr<TableViewCell>> visible_;
    std::map<int, std::shared_ptr<View>> headers_, footers_;
    // A cell belongs either here or in visible_. One left in both could be handed out for a new
    // row while still showing its old one.
    std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> pool_;
};

}  // namespace ui
