/*
 * Measures sections and rows through the data source and delegate, then keeps cells just for the
 * rows in view and reuses those that scroll out. Most changes only mark the geometry stale; the
 * next layout or geometry query rebuilds it, and layoutCells then asks for the cells it lacks.
 * Touches become taps and swipes that end in userTappedRow and userSwipedRow, which talk to the
 * delegate. Selection, highlight and the open delete button are stored as index paths, not cells,
 * so they outlast a recycled cell but must be shifted or cleared when rows move.
 */
#include "ui/TableView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ui/Animation.h"
#include "ui/GraphicsContext.h"
#include "ui/Label.h"
#include "ui/TextLayout.h"

namespace ui {

namespace {
const Color kGroupedBackground = Color::rgb255(197, 204, 212);
const Color kGroupedHeaderText = Color::rgb255(76, 86, 108);
}  // namespace

TableView::TableView(const Rect& frame, TableViewStyle style)
    : ScrollView(frame), style_(style),
      headerHeight_(style == TableViewStyle::Plain ? 22 : 10),
      footerHeight_(style == TableViewStyle::Plain ? 22 : 10) {
    setBackgroundColor(style == TableViewStyle::Grouped ? kGroupedBackground : Color::white());
    setAlwaysBounceVertical(true);
}

void TableView::setDataSource(std::weak_ptr<TableViewDataSource> ds) {
    dataSource_ = std::move(ds);
    reloadData();
}

void TableView::setTableDelegate(std::weak_ptr<TableViewDelegate> d) {
    delegate_ = d;
    // The same object also becomes the scroll view's delegate, replacing any set before. It is
    // held weakly in both places, so the caller must keep it alive.
    setDelegate(std::weak_ptr<ScrollViewDelegate>(d.lock()));
    reloadGeometry();
}

void TableView::setTableHeaderView(std::shared_ptr<View> v) {
    if (tableHeader_) tableHeader_->removeFromSuperview();
    tableHeader_ = std::move(v);
    if (tableHeader_) addSubview(tableHeader_);
    // Row positions start below this view, so a new header height moves every row and the geometry
    // has to be rebuilt.
    reloadGeometry();
}

void TableView::setTableFooterView(std::shared_ptr<View> v) {
    if (tableFooter_) tableFooter_->removeFromSuperview();
    tableFooter_ = std::move(v);
    if (tableFooter_) addSubview(tableFooter_);
    reloadGeometry();
}

void TableView::setBackgroundView(std::shared_ptr<View> v) {
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(v);
    // Goes to the very back; layoutCells relies on that when it inserts cells at index 1.
    if (backgroundView_) insertSubview(backgroundView_, 0);
    setNeedsLayout();
}

// ---- data and geometry ----

void TableView::reloadData() {
    // The new data may put other rows at these index paths, so none of them is kept.
    selected_.reset();
    highlighted_.reset();
    swiped_.reset();
    needsReload_ = true;
    // Measures at once, so the content size and row counts are current when this returns;
    // reloadGeometry() leaves that for later.
    computeGeometry();
    setNeedsLayout();
}

// Marks the geometry stale without asking the data source anything yet. The selection stays,
// unlike in reloadData().
void TableView::reloadGeometry() {
    needsReload_ = true;
    geometryValid_ = false;
    setNeedsLayout();
}

void TableView::ensureGeometry() const {
    // Const queries may rebuild the geometry, so even a simple one such as numberOfRowsInSection
    // can call the data source and delegate.
    if (!geometryValid_) const_cast<TableView*>(this)->computeGeometry();
}

// Walks the table from top to bottom with a running y and stores where each part starts. A plain
// section at y 0 with a title, a header height of 22 and three rows of 44 gets row tops 22, 66 and
// 110, and its footer starts at 154.
void TableView::computeGeometry() {
    // Visible cells go back to the pool, so the next layout asks the data source again for each
    // row in view.
    recycleAll();
    for (auto& [s, v] : headers_) v->removeFromSuperview();
    for (auto& [s, v] : footers_) v->removeFromSuperview();
    headers_.clear();
    footers_.clear();
    sections_.clear();
    // Set before the callbacks below, so a data source or delegate that queries the table from
    // inside one does not start this again; it sees the sections as measured so far.
    geometryValid_ = true;
    needsReload_ = false;
    auto ds = dataSource_.lock();
    auto dg = delegate_.lock();
    const TextMeasurer& m = TextMeasurer::current();
    float width = bounds().width();
    float y = tableHeader_ ? tableHeader_->frame().height() : 0;
    // A negative count is taken as zero. Without a data source there are no sections, but the
    // table's own header and footer still count towards the height.
    int n = ds ? std::max(0, ds->numberOfSectionsInTableView(*this)) : 0;
    sections_.resize(std::size_t(n));
    for (int s = 0; s < n; ++s) {
        Section& sec = sections_[std::size_t(s)];
        sec.top = y;
        sec.headerTitle = ds->tableViewTitleForHeaderInSection(*this, s);
        sec.footerTitle = ds->tableViewTitleForFooterInSection(*this, s);
        auto headerView = dg ? dg->tableViewViewForHeaderInSection(*this, s) : nullptr;
        auto footerView = dg ? dg->tableViewViewForFooterInSection(*this, s) : nullptr;
        if (headerView) headers_[s] = headerView;
        if (footerView) footers_[s] = footerView;
        // Any negative height means "use the default", while 0 is a real height and leaves no
        // header. The default depends on the style: with neither view nor title a plain section
        // has no header, a grouped one keeps headerHeight_ as a gap.
        float h = dg ? dg->tableViewHeightForHeaderInSection(*this, s) : -1;
        if (h < 0) {
            if (headerView) h = style_ == TableViewStyle::Plain ? headerHeight_ : headerView->frame().height();
            else if (!sec.headerTitle.empty())
                h = style_ == TableViewStyle::Plain
                        ? headerHeight_
                        : 10 + measureText(sec.headerTitle, Font::bold(17), {width - 40, 0}, LineBreakMode::WordWrap).height + 15;
            else h = style_ == TableViewStyle::Plain ? 0 : headerHeight_;
        }
        sec.headerHeight = h;
        y += h;
        int rows = std::max(0, ds->tableViewNumberOfRowsInSection(*this, s));
        for (int r = 0; r < rows; ++r) {
            float rh = dg ? dg->tableViewHeightForRowAtIndexPath(*this, IndexPath::forRow(r, s)) : -1;
            if (rh < 0) rh = rowHeight_;
            sec.rowTops.push_back(y);
            sec.rowHeights.push_back(rh);
            y += rh;
        }
        float f = dg ? dg->tableViewHeightForFooterInSection(*this, s) : -1;
        if (f < 0) {
            // A footer view gives its own height in both styles, whereas a plain header view gets
            // headerHeight_.
            if (footerView) f = footerView->frame().height();
            else if (!sec.footerTitle.empty())
                f = style_ == TableViewStyle::Plain
                        ? footerHeight_
                        : 6 + measureText(sec.footerTitle, Font::system(15), {width - 40, 0}, LineBreakMode::WordWrap).height + 10;
            else f = style_ == TableViewStyle::Plain ? 0 : footerHeight_;
        }
        sec.footerHeight = f;
        y += f;
    }
    (void)m;
    if (tableFooter_) y += tableFooter_->frame().height();
    setContentSize({width, y});
    setNeedsLayout();
}

int TableView::numberOfRowsInSection(int section) const {
    ensureGeometry();
    if (section < 0 || section >= int(sections_.size())) return 0;
    return int(sections_[std::size_t(section)].rowHeights.size());
}

// Checks sections_ as it stands, without rebuilding it; a caller that needs current counts calls
// ensureGeometry() first.
bool TableView::validIndexPath(const IndexPath& ip) const {
    return ip.section >= 0 && ip.section < int(sections_.size()) && ip.row >= 0 &&
           ip.row < int(sections_[std::size_t(ip.section)].rowHeights.size());
}

Rect TableView::rectForRowAtIndexPath(const IndexPath& ip) const {
    ensureGeometry();
    // An unknown row gives an empty rectangle, which scrollToRowAtIndexPath takes as "do nothing".
    if (!validIndexPath(ip)) return {};
    auto& sec = sections_[std::size_t(ip.section)];
    return {0, sec.rowTops[std::size_t(ip.row)], bounds().width(), sec.rowHeights[std::size_t(ip.row)]};
}

Rect TableView::rectForHeaderInSection(int s) const {
    ensureGeometry();
    if (s < 0 || s >= int(sections_.size())) return {};
    auto& sec = sections_[std::size_t(s)];
    return {0, sec.top, bounds().width(), sec.headerHeight};
}

Rect TableView::rectForFooterInSection(int s) const {
    ensureGeometry();
    if (s < 0 || s >= int(sections_.size())) return {};
    auto& sec = sections_[std::size_t(s)];
    // The footer's top is not stored, so it is added up: top 0, header 22 and rows totalling 132
    // put it at 154.
    float rows = 0;
    for (float h : sec.rowHeights) rows += h;
    return {0, sec.top + sec.headerHeight + rows, bounds().width(), sec.footerHeight};
}

Rect TableView::rectForSection(int s) const {
    Rect h = rectForHeaderInSection(s), f = rectForFooterInSection(s);
    return {0, h.y(), bounds().width(), f.maxY() - h.y()};
}

// Null until a view exists: the delegate's views are stored while measuring, but a label for a
// plain title is not made until layoutCells first finds the header in view.
View* TableView::headerViewForSection(int s) const {
    auto it = headers_.find(s);
    return it == headers_.end() ? nullptr : it->second.get();
}

View* TableView::footerViewForSection(int s) const {
    auto it = footers_.find(s);
    return it == footers_.end() ? nullptr : it->second.get();
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point p) const {
    ensureGeometry();
    for (int s = 0; s < int(sections_.size()); ++s) {
        auto& sec = sections_[std::size_t(s)];
        // Finds the first row starting below the point; the row before it is the candidate. With
        // tops 22, 66, 110 and heights of 44, y 70 finds 110 and so row 1. At y 10 no row has
        // started yet, and y 160 lies past the last row, so both go on to the next section. The x
        // position plays no part.
        auto it = std::upper_bound(sec.rowTops.begin(), sec.rowTops.end(), p.y);
        if (it == sec.rowTops.begin()) continue;
        int r = int(it - sec.rowTops.begin()) - 1;
        if (p.y < sec.rowTops[std::size_t(r)] + sec.rowHeights[std::size_t(r)]) return IndexPath::forRow(r, s);
    }
    return std::nullopt;
}

// ---- updates ----

void TableView::reloadSections(const std::vector<int>&, TableViewRowAnimation) { reloadGeometry(); }

void TableView::reloadRowsAtIndexPaths(const std::vector<IndexPath>& rows, TableViewRowAnimation) {
    for (auto& ip : rows) {
        auto it = visible_.find(ip);
        // A row out of view has no cell to give back.
        if (it == visible_.end()) continue;
        auto cell = it->second;
        visible_.erase(it);
        recycle(cell);
    }
    reloadGeometry();
}

// Calls may be nested. While the depth is above zero, inserts and deletes skip the check against
// the data source, because its counts need only agree once the whole batch is done.
void TableView::beginUpdates() { ++updateDepth_; }

void TableView::endUpdates() {
    // An unmatched call leaves the depth at zero and still marks the geometry stale.
    if (updateDepth_ > 0) --updateDepth_;
    if (updateDepth_ == 0) reloadGeometry();
}

void TableView::insertRowsAtIndexPaths(const std::vector<IndexPath>& rows, TableViewRowAnimation) {
    if (updateDepth_ == 0) {
        auto ds = dataSource_.lock();
        bool consistent = ds != nullptr;
        for (int s = 0; consistent && s < int(sections_.size()); ++s) {
            int added = int(std::count_if(rows.begin(), rows.end(), [&](const IndexPath& ip) { return ip.section == s; }));
            // The data source must already hold the new rows: a section measured with 3 rows and
            // given 2 more has to report 5, and a section not named must be unchanged. Otherwise
            // everything is reloaded, which also clears the selection.
            consistent = ds->tableViewNumberOfRowsInSection(*this, s) == int(sections_[std::size_t(s)].rowHeights.size()) + added;
        }
        if (!consistent) {
            std::fprintf(stderr, "TableView: row insertion does not match the data source; reloading\n");
            reloadData();
            return;
        }
    }
    if (selected_) {
        // A row inserted at the selected index pushes the selection down too: with row 4 selected,
        // inserts at 1 and 4 move it to 6.
        int shift = int(std::count_if(rows.begin(), rows.end(), [&](const IndexPath& ip) {
            return ip.section == selected_->section && ip.row <= selected_->row;
        }));
        selected_->row += shift;
    }
    reloadGeometry();
}

void TableView::deleteRowsAtIndexPaths(const std::vector<IndexPath>& rows, TableViewRowAnimation) {
    if (updateDepth_ == 0) {
        auto ds = dataSource_.lock();
        bool consistent = ds != nullptr;
        for (int s = 0; consistent && s < int(sections_.size()); ++s) {
            int removed = int(std::count_if(rows.begin(), rows.end(), [&](const IndexPath& ip) { return ip.section == s; }));
            // As with inserts, the data source must have dropped the rows before this call: 5
            // measured rows less 2 deleted must leave it reporting 3.
            consistent = ds->tableViewNumberOfRowsInSection(*this, s) == int(sections_[std::size_t(s)].rowHeights.size()) - removed;
        }
        if (!consistent) {
            std::fprintf(stderr, "TableView: row deletion does not match the data source; reloading\n");
            reloadData();
            return;
        }
    }
    if (selected_) {
        if (std::find(rows.begin(), rows.end(), *selected_) != rows.end()) {
            selected_.reset();
        } else {
            // Only deleted rows above the selected one count: with row 4 selected, deleting 1 and
            // 2 moves it to 2.
            int shift = int(std::count_if(rows.begin(), rows.end(), [&](const IndexPath& ip) {
                return ip.section == selected_->section && ip.row < selected_->row;
            }));
            selected_->row -= shift;
        }
    }
    // The open delete button is dropped whichever rows went, since its index path may now name
    // another row.
    swiped_.reset();
    reloadGeometry();
}

void TableView::insertSections(const std::vector<int>&, TableViewRowAnimation) {
    // Section numbers may have shifted, so the selection is cleared rather than moved.
    selected_.reset();
    reloadGeometry();
}

void TableView::deleteSections(const std::vector<int>&, TableViewRowAnimation) {
    selected_.reset();
    reloadGeometry();
}

// ---- cells ----

std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
    auto it = pool_.find(identifier);
    // Null tells the data source to make a cell itself.
    if (it == pool_.end() || it->second.empty()) return nullptr;
    auto cell = it->second.back();
    it->second.pop_back();
    // Runs on the way out of the pool, not on the way in, so a pooled cell keeps its old content
    // until it is wanted again.
    cell->prepareForReuse();
    return cell;
}

std::size_t TableView::reusePoolSize() const {
    std::size_t n = 0;
    for (auto& [k, v] : pool_) n += v.size();
    return n;
}

void TableView::recycle(const std::shared_ptr<TableViewCell>& cell) {
    if (!cell) return;
    cell->removeFromSuperview();
    // A cell without an identifier is not pooled; the table simply lets go of it.
    if (!cell->reuseIdentifier().empty()) pool_[cell->reuseIdentifier()].push_back(cell);
}

void TableView::recycleAll() {
    // The map is emptied before any cell is recycled, and the clear() makes sure of it, since a
    // moved-from map has no guaranteed content.
    auto cells = std::move(visible_);
    visible_.clear();
    for (auto& [ip, cell] : cells) recycle(cell);
}

TableViewCell* TableView::cellForRowAtIndexPath(const IndexPath& ip) const {
    auto it = visible_.find(ip);
    // Null also for an existing row that is merely out of view, so callers must test the result.
    return it == visible_.end() ? nullptr : it->second.get();
}

std::vector<TableViewCell*> TableView::visibleCells() const {
    std::vector<TableViewCell*> out;
    for (auto& [ip, c] : visible_) out.push_back(c.get());
    return out;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const {
    std::vector<IndexPath> out;
    for (auto& [ip, c] : visible_) out.push_back(ip);
    return out;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell* cell) const {
    for (auto& [ip, c] : visible_)
        if (c.get() == cell) return ip;
    return std::nullopt;
}

// Sets everything on a cell that depends on its place in the table, both when it comes into view
// and again for visible cells when editing is switched. The index path must be valid and the
// geometry built, because sections_ is indexed here unchecked.
void TableView::configure(TableViewCell& cell, const IndexPath& ip) {
    auto& sec = sections_[std::size_t(ip.section)];
    int rows = int(sec.rowHeights.size());
    cell.setFrame({0, sec.rowTops[std::size_t(ip.row)], bounds().width(), sec.rowHeights[std::size_t(ip.row)]});
    if (style_ == TableViewStyle::Grouped) {
        // Single is tested first because a lone row is both first and last; three rows give Top,
        // Middle and Bottom.
        auto pos = rows == 1 ? TableViewCell::GroupPosition::Single
                   : ip.row == 0 ? TableViewCell::GroupPosition::Top
                   : ip.row == rows - 1 ? TableViewCell::GroupPosition::Bottom
                                        : TableViewCell::GroupPosition::Middle;
        cell.setGroupPosition(pos, kGroupedInset);
        cell.setSeparatorColor(std::nullopt);
    } else {
        cell.setGroupPosition(TableViewCell::GroupPosition::None, 0);
        cell.setSeparatorColor(separatorStyle_ == TableViewSeparatorStyle::None ? std::nullopt
                                                                                : std::optional<Color>(separatorColor_));
    }
    auto ds = dataSource_.lock();
    auto dg = delegate_.lock();
    bool editable = ds && ds->tableViewCanEditRowAtIndexPath(*this, ip);
    cell.setEditingStyleShown(editable && dg ? dg->tableViewEditingStyleForRowAtIndexPath(*this, ip)
                              : editable     ? TableViewCellEditingStyle::Delete
                                             : TableViewCellEditingStyle::None);
    cell.setEditing(editing_);
    if (dg) cell.setIndentationLevel(dg->tableViewIndentationLevelForRowAtIndexPath(*this, ip));
    // A reused cell may still show the state of its former row, so selection and the delete button
    // are set from the table's own record.
    cell.setSelected(selected_ && *selected_ == ip);
    cell.showDeleteConfirmation(swiped_ && *swiped_ == ip);
    // The handlers look up the row when they fire instead of keeping ip, as the cell may have
    // moved to another row since. A cell no longer in view is not found and nothing happens.
    TableViewCell* raw = &cell;
    cell.setEditingHandlers(
        [this, raw](TableViewCell&) {
            auto at = indexPathForCell(raw);
            if (!at) return;
            auto dg2 = delegate_.lock();
            auto style = dg2 ? dg2->tableViewEditingStyleForRowAtIndexPath(*this, *at) : TableViewCellEditingStyle::Delete;
            // Insert is committed at once. For other styles the first press just toggles the
            // confirmation button, and pressing that one leads to userConfirmedDelete.
            if (style == TableViewCellEditingStyle::Insert) {
                if (auto ds2 = dataSource_.lock()) ds2->tableViewCommitEditingStyleForRowAtIndexPath(*this, style, *at);
                return;
            }
            bool on = !raw->showingDeleteConfirmation();
            std::string title = dg2 ? dg2->tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(*this, *at) : "Delete";
            raw->showDeleteConfirmation(on, title);
        },
        [this, raw](TableViewCell&) {
            if (auto at = indexPathForCell(raw)) userConfirmedDelete(*at);
        },
        [this, raw](TableViewCell&) {
            auto at = indexPathForCell(raw);
            if (auto dg2 = delegate_.lock(); at && dg2) dg2->tableViewAccessoryButtonTappedForRowWithIndexPath(*this, *at);
        });
}

std::shared_ptr<View> TableView::makeHeaderFooter(int s, bool header) {
    auto& sec = sections_[std::size_t(s)];
    const std::string& title = header ? sec.headerTitle : sec.footerTitle;
    // Null makes layoutCells leave the header or footer area blank.
    if (title.empty()) return nullptr;
    auto label = std::make_shared<Label>();
    label->setText(title);
    if (style_ == TableViewStyle::Plain) {
        label->setFont(Font::bold(18));
        label->setTextColor(Color::white());
        label->setTextShadowColor(Color::white(0, 0.44f));
        label->setBackgroundColor(Color::rgb255(152, 161, 173, 0.9f));
    } else {
        label->setBackgroundColor(std::nullopt);
        // These fonts and the word wrap must match what computeGeometry measures with, or the text
        // will not fit the height set aside for it.
        label->setFont(header ? Font::bold(17) : Font::system(15));
        label->setTextColor(kGroupedHeaderText);
        label->setTextShadowColor(Color::white());
        label->setTextShadowOffset({0, 1});
        label->setNumberOfLines(0);
        label->setLineBreakMode(LineBreakMode::WordWrap);
        if (!header) label->setTextAlignment(TextAlignment::Center);
    }
    return label;
}

// Brings the subviews in line with the visible bounds: it rebuilds stale geometry, recycles what
// has left, then adds the missing cells, headers and footers. Cells still in view are kept.
void TableView::layoutCells() {
    if (needsReload_ || !geometryValid_) computeGeometry();
    Rect b = bounds();
    float w = b.width();
    if (backgroundView_) backgroundView_->setFrame(b);
    if (tableHeader_) tableHeader_->setFrame({0, 0, w, tableHeader_->frame().height()});
    if (tableFooter_) tableFooter_->setFrame({0, contentSize().height - tableFooter_->frame().height(), w,
                                              tableFooter_->frame().height()});
    auto ds = dataSource_.lock();
    // Rows that left the visible area go back to the pool first, so that new ones can reuse them.
    for (auto it = visible_.begin(); it != visible_.end();) {
        Rect r = rectForRowAtIndexPath(it->first);
        if (!validIndexPath(it->first) || !r.intersects(b)) {
            // Copied before the erase, which would drop the map's hold on the cell and leave the
            // iterator unusable.
            auto cell = it->second;
            it = visible_.erase(it);
            recycle(cell);
        } else {
            ++it;
        }
    }
    auto dg = delegate_.lock();
    for (int s = 0; s < int(sections_.size()); ++s) {
        auto& sec = sections_[std::size_t(s)];
        // Rows are sorted by their tops: start at the last row beginning above the visible area.
        auto first = std::upper_bound(sec.rowTops.begin(), sec.rowTops.end(), b.y());
        // Steps back one row, because the one that began above the edge may reach into view: with
        // tops 22, 66, 110 and the edge at 70, this starts at row 1, which ends at 110.
        int r0 = first == sec.rowTops.begin() ? 0 : int(first - sec.rowTops.begin()) - 1;
        for (int r = r0; r < int(sec.rowTops.size()); ++r) {
            // Tops never decrease within a section, so no later row can be in view either.
            if (sec.rowTops[std::size_t(r)] >= b.maxY()) break;
            IndexPath ip = IndexPath::forRow(r, s);
            Rect rr{0, sec.rowTops[std::size_t(r)], w, sec.rowHeights[std::size_t(r)]};
            if (!rr.intersects(b)) continue;
            auto it = visible_.find(ip);
            if (it != visible_.end()) {
                // A kept cell just gets its frame; the data source is not asked for it again.
                it->second->setFrame(rr);
                continue;
            }
            if (!ds) continue;
            auto cell = ds->tableViewCellForRowAtIndexPath(*this, ip);
            if (!cell) {
                std::fprintf(stderr, "TableView: no cell for row %s\n", ip.describe().c_str());
                continue;
            }
            configure(*cell, ip);
            // Called after configure(), so the delegate can override what that set. The cell is
            // not in visible_ yet, so cellForRowAtIndexPath does not find it during this call.
            if (dg) dg->tableViewWillDisplayCellForRowAtIndexPath(*this, *cell, ip);
            visible_[ip] = cell;
            // Cells go in near the back, just above the background view, so section headers, added
            // on top, are not covered by them.
            std::size_t at = backgroundView_ ? 1 : 0;
            insertSubview(cell, at);
        }
        // Headers and footers of sections in view.
        for (bool header : {true, false}) {
            auto& map = header ? headers_ : footers_;
            Rect hr = header ? rectForHeaderInSection(s) : rectForFooterInSection(s);
            auto it = map.find(s);
            if (hr.height() <= 0 || !hr.intersects(b)) {
                // Taken off screen but kept in the map, so the same view comes back on scrolling
                // until the geometry is rebuilt.
                if (it != map.end() && it->second->superview() == this) it->second->removeFromSuperview();
                continue;
            }
            if (it == map.end()) {
                auto v = makeHeaderFooter(s, header);
                if (!v) continue;
                it = map.emplace(s, v).first;
            }
            View& v = *it->second;
            // A grouped title is inset within its area: text 20 high gives a header of 45, and the
            // label gets 29 of it, starting 10 down. A Label supplied by the delegate is placed
            // the same way; any other view fills the whole area.
            if (style_ == TableViewStyle::Grouped && dynamic_cast<Label*>(&v))
                v.setFrame(header ? Rect{19, hr.y() + 10, w - 38, hr.height() - 16} : Rect{19, hr.y() + 6, w - 38, hr.height() - 10});
            else if (style_ == TableViewStyle::Plain && dynamic_cast<Label*>(&v))
                v.setFrame({0, hr.y(), w, hr.height()});
            else
                v.setFrame(hr);
            if (v.superview() != this) addSubview(it->second);
        }
    }
}

void TableView::layoutSubviews() { layoutCells(); }

void TableView::draw(GraphicsContext&, const Rect&) {}

// ---- selection ----

void TableView::selectRowAtIndexPath(std::optional<IndexPath> ip, bool animated, TableViewScrollPosition position) {
    ensureGeometry();
    if (selected_ && (!ip || *selected_ != *ip))
        if (auto* c = cellForRowAtIndexPath(*selected_)) c->setSelected(false, animated);
    // Passing no index path, or an invalid one, therefore just clears the selection. The delegate
    // is told nothing, unlike after a tap.
    selected_.reset();
    if (!ip || !validIndexPath(*ip)) return;
    selected_ = ip;
    if (auto* c = cellForRowAtIndexPath(*ip)) c->setSelected(true, animated);
    if (position != TableViewScrollPosition::None) scrollToRowAtIndexPath(*ip, position, animated);
}

void TableView::deselectRowAtIndexPath(const IndexPath& ip, bool animated) {
    // Ignored unless this very row is the selected one.
    if (!selected_ || *selected_ != ip) return;
    selected_.reset();
    if (auto* c = cellForRowAtIndexPath(ip)) c->setSelected(false, animated);
}

void TableView::scrollToRowAtIndexPath(const IndexPath& ip, TableViewScrollPosition position, bool animated) {
    Rect r = rectForRowAtIndexPath(ip);
    if (r.isEmpty()) return;
    float h = bounds().height();
    Point p = contentOffset();
    // In a view 400 high, a row at 1000 with height 44 gives offset 1000 for Top, 822 for Middle
    // and 644 for Bottom, before clampOffset limits it to the allowed range.
    switch (position) {
    case TableViewScrollPosition::Top: p.y = r.y(); break;
    case TableViewScrollPosition::Middle: p.y = r.midY() - h / 2; break;
    case TableViewScrollPosition::Bottom: p.y = r.maxY() - h; break;
    case TableViewScrollPosition::None: scrollRectToVisible(r, animated); return;
    }
    setContentOffset(clampOffset(p), animated);
}

void TableView::userTappedRow(const IndexPath& ip) {
    ensureGeometry();
    if (!validIndexPath(ip)) return;
    if (swiped_) {
        // A tap anywhere takes the delete button away first.
        IndexPath was = *swiped_;
        swiped_.reset();
        if (auto* c = cellForRowAtIndexPath(was)) c->showDeleteConfirmation(false);
        if (auto dg = delegate_.lock()) dg->tableViewDidEndEditingRowAtIndexPath(*this, was);
        // This tap is used up by closing the button and selects nothing.
        return;
    }
    if (!allowsSelection_ || (editing_ && !allowsSelectionDuringEditing_)) return;
    auto dg = delegate_.lock();
    // The delegate may send the selection to another row, or refuse it by returning nothing, so
    // its answer is checked again below.
    std::optional<IndexPath> target = dg ? dg->tableViewWillSelectRowAtIndexPath(*this, ip) : ip;
    if (!target || !validIndexPath(*target)) return;
    if (selected_ && *selected_ != *target) {
        IndexPath old = *selected_;
        std::optional<IndexPath> goes = dg ? dg->tableViewWillDeselectRowAtIndexPath(*this, old) : old;
        if (goes) {
            deselectRowAtIndexPath(*goes, false);
            if (dg) dg->tableViewDidDeselectRowAtIndexPath(*this, *goes);
        }
    }
    selected_ = target;
    if (auto* c = cellForRowAtIndexPath(*target)) c->setSelected(true);
    // Comes last, when selected_ and the cell are already up to date, so the delegate can deselect
    // the row from here. Tapping the selected row again also gets here, without any deselect
    // calls.
    if (dg) dg->tableViewDidSelectRowAtIndexPath(*this, *target);
}

// ---- editing ----

void TableView::setEditing(bool on, bool animated) {
    if (on == editing_) return;
    editing_ = on;
    // Closed before the loop, because configure() reads swiped_ and would bring the button back.
    if (swiped_) {
        if (auto* c = cellForRowAtIndexPath(*swiped_)) c->showDeleteConfirmation(false);
        swiped_.reset();
    }
    for (auto& [ip, cell] : visible_) {
        configure(*cell, ip);
        cell->setEditing(on, animated);
    }
}

void TableView::userSwipedRow(const IndexPath& ip) {
    auto ds = dataSource_.lock();
    // A swipe counts only outside editing mode, on an existing row that the data source can edit;
    // below, the delegate must also give it the Delete style.
    if (!ds || editing_ || !ds->handlesEditing() || !validIndexPath(ip) || !ds->tableViewCanEditRowAtIndexPath(*this, ip))
        return;
    auto dg = delegate_.lock();
    if (dg && dg->tableViewEditingStyleForRowAtIndexPath(*this, ip) != TableViewCellEditingStyle::Delete) return;
    if (dg) dg->tableViewWillBeginEditingRowAtIndexPath(*this, ip);
    // Recorded as well as shown, so a cell made later for this row gets its button from
    // configure().
    swiped_ = ip;
    std::string title = dg ? dg->tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(*this, ip) : "Delete";
    if (auto* c = cellForRowAtIndexPath(ip)) c->showDeleteConfirmation(true, title);
}

void TableView::userConfirmedDelete(const IndexPath& ip) {
    auto ds = dataSource_.lock();
    if (!ds || !validIndexPath(ip)) return;
    // Read before the commit, since a data source that calls deleteRowsAtIndexPaths there resets
    // swiped_. A deletion begun in editing mode had no swipe and sends no end-of-editing call.
    bool wasSwiped = swiped_ && *swiped_ == ip;
    ds->tableViewCommitEditingStyleForRowAtIndexPath(*this, TableViewCellEditingStyle::Delete, ip);
    if (wasSwiped) {
        swiped_.reset();
        if (auto dg = delegate_.lock()) dg->tableViewDidEndEditingRowAtIndexPath(*this, ip);
    }
}

// ---- touches: a tap on a row selects it, a sideways swipe offers deletion ----

void TableView::touchesBegan(const Touches& t) {
    if (t.empty()) return;
    // Remembered even when nothing can be selected, as touchesEnded needs it to pass on the tap
    // that closes an open delete button.
    highlighted_ = indexPathForRowAtPoint(t.front().locationIn(this));
    bool selectable = allowsSelection_ && (!editing_ || allowsSelectionDuringEditing_) && !swiped_;
    if (highlighted_ && selectable)
        if (auto* c = cellForRowAtIndexPath(*highlighted_)) c->setHighlighted(true);
}

void TableView::touchesMoved(const Touches&) {}

// The drag must cover at least 30 points sideways, either way, and at most half as much up or
// down: (40, 15) is a swipe, (40, 25) and (20, 0) are not. The row is the one where the drag
// began.
void TableView::dragEnded(Point start, Point translation) {
    // A mostly sideways drag across a row is a swipe: it offers the row's deletion.
    if (std::fabs(translation.x) < 30 || std::fabs(translation.y) > std::fabs(translation.x) / 2) return;
    if (auto ip = indexPathForRowAtPoint(start)) userSwipedRow(*ip);
}

void TableView::touchesEnded(const Touches& t) {
    if (t.empty()) return;
    auto ip = highlighted_;
    // Cleared before userTappedRow runs, so no highlight is left over if the delegate changes the
    // table there.
    highlighted_.reset();
    if (!ip) return;
    if (auto* c = cellForRowAtIndexPath(*ip)) c->setHighlighted(false);
    auto at = indexPathForRowAtPoint(t.front().locationIn(this));
    // Lifting the finger over another row is no tap.
    if (at && *at == *ip) userTappedRow(*ip);
}

void TableView::touchesCancelled(const Touches&) {
    if (highlighted_)
        if (auto* c = cellForRowAtIndexPath(*highlighted_)) c->setHighlighted(false);
    // With nothing remembered, a cancelled touch cannot turn into a tap.
    highlighted_.reset();
}

}  // namespace ui
