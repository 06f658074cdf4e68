/*
 * Computes the frame of each item from the data source's counts and the delegate's sizes, then
 * keeps cells just for the items that meet the bounds. computeLayout() caches the frames until
 * reloadData() invalidates them, and the geometry queries call it first, so they work before any
 * layout pass. layoutSubviews() moves cells that left the bounds from visible_ to pool_ and asks
 * the data source for the missing ones, which can take them back by dequeuing. Selection is kept
 * by index path, apart from the cells, so it survives scrolling but not a reload.
 */
#include "ui/CollectionView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ui {

CollectionViewCell::CollectionViewCell(const Rect& frame) : View(frame) {
    content_ = std::make_shared<View>(bounds());
    addSubview(content_);
}

void CollectionViewCell::setBackgroundView(std::shared_ptr<View> v) {
    if (background_) background_->removeFromSuperview();
    background_ = std::move(v);
    // Index 0 puts the background behind the content view, which was added in the constructor.
    if (background_) insertSubview(background_, 0);
    setNeedsLayout();
}

void CollectionViewCell::layoutSubviews() {
    content_->setFrame(bounds());
    if (background_) background_->setFrame(bounds());
}

CollectionView::CollectionView(const Rect& frame, CollectionViewFlowLayout layout)
    : ScrollView(frame), layout_(layout) {
    setBackgroundColor(Color::black());
}

void CollectionView::setCollectionViewLayout(CollectionViewFlowLayout layout) {
    layout_ = layout;
    reloadData();
}

void CollectionView::setDataSource(std::weak_ptr<CollectionViewDataSource> ds) {
    dataSource_ = std::move(ds);
    reloadData();
}

void CollectionView::setCollectionDelegate(std::weak_ptr<CollectionViewDelegate> d) {
    delegate_ = d;
    // The scroll view keeps its own weak reference to the same object under its base type. An
    // expired or empty pointer locks to null and so clears both.
    setDelegate(std::weak_ptr<ScrollViewDelegate>(d.lock()));
    // The delegate supplies item sizes, so frames computed with the previous one no longer hold.
    reloadData();
}

void CollectionView::registerCellClass(const std::string& identifier, CellFactory factory) {
    factories_[identifier] = std::move(factory);
}

std::shared_ptr<CollectionViewCell> CollectionView::dequeueReusableCellWithReuseIdentifierForIndexPath(
    const std::string& identifier, const IndexPath& ip) {
    // Looking up the frame may run the layout first, so a cell can be dequeued before any layout
    // pass has happened.
    Rect frame = frameForItemAtIndexPath(ip);
    auto& pool = pool_[identifier];
    if (!pool.empty()) {
        auto cell = pool.back();
        pool.pop_back();
        // Clears the selected and highlighted flags left by the cell's last item; layoutSubviews()
        // sets the selection again once the data source returns the cell.
        cell->prepareForReuse();
        cell->setFrame(frame);
        return cell;
    }
    auto it = factories_.find(identifier);
    if (it == factories_.end() || !it->second) return nullptr;
    auto cell = it->second(frame);
    // The identifier decides which pool the cell goes to when it is recycled, so it must match the
    // one used to look up the factory.
    if (cell) cell->setReuseIdentifier(identifier);
    return cell;
}

void CollectionView::reloadData() {
    for (auto& [ip, cell] : visible_) {
        cell->removeFromSuperview();
        // Cells are pooled rather than dropped, so the next layout pass can dequeue them for the
        // new data.
        pool_[cell->reuseIdentifier()].push_back(cell);
    }
    visible_.clear();
    // The selection is dropped without telling the delegate, since the old index paths may mean
    // other items after a reload.
    selected_.clear();
    layoutValid_ = false;
    // Run at once so the content size is up to date on return; the cells themselves wait for
    // layoutSubviews().
    computeLayout();
    setNeedsLayout();
}

void CollectionView::computeLayout() const {
    if (layoutValid_) return;
    // Set before the data source and delegate are called: they receive this view, and a query from
    // them would otherwise start the layout again without end.
    layoutValid_ = true;
    frames_.clear();
    auto ds = dataSource_.lock();
    auto dg = delegate_.lock();
    auto* self = const_cast<CollectionView*>(this);
    // Without a data source there are no sections, so the loop below never dereferences a null ds.
    int sections = ds ? std::max(0, ds->numberOfSectionsInCollectionView(*self)) : 0;
    bool vertical = layout_.scrollDirection == CollectionViewFlowLayout::Direction::Vertical;
    const EdgeInsets& in = layout_.sectionInset;
    float extent = vertical ? bounds().width() : bounds().height();  // across the scrolling
    float along = 0;                                                 // along the scrolling
    for (int s = 0; s < sections; ++s) {
        along += vertical ? layout_.headerReferenceSize.height : layout_.headerReferenceSize.width;
        along += vertical ? in.top : in.left;
        int n = std::max(0, ds->collectionViewNumberOfItemsInSection(*self, s));
        std::vector<Rect> frames;
        float lineStart = vertical ? in.left : in.top;
        float lineEnd = extent - (vertical ? in.right : in.bottom);
        float cursor = lineStart, lineDepth = 0;
        bool lineEmpty = true;
        for (int i = 0; i < n; ++i) {
            Size sz = dg ? dg->collectionViewLayoutSizeForItemAtIndexPath(*self, IndexPath::forRow(i, s)) : Size{-1, -1};
            // One negative dimension is enough to replace the whole size, not just that dimension.
            if (sz.width < 0 || sz.height < 0) sz = layout_.itemSize;
            float across = vertical ? sz.width : sz.height, depth = vertical ? sz.height : sz.width;
            // The first item of a line is placed without this test, so one wider than the line
            // still gets a place. With an extent of 320, no insets, 50-point items and spacing 10,
            // the fifth item ends at 290; a sixth would end at 350 and wraps. The small tolerance
            // keeps rounding from wrapping an exact fit.
            if (!lineEmpty && cursor + layout_.minimumInteritemSpacing + across > lineEnd + 1e-3f) {
                along += lineDepth + layout_.minimumLineSpacing;
                cursor = lineStart;
                lineDepth = 0;
                lineEmpty = true;
            }
            if (!lineEmpty) cursor += layout_.minimumInteritemSpacing;
            frames.push_back(vertical ? Rect{cursor, along, sz.width, sz.height} : Rect{along, cursor, sz.width, sz.height});
            cursor += across;
            lineDepth = std::max(lineDepth, depth);
            lineEmpty = false;
        }
        // Items of a line share its free space evenly, as the flow layout justifies them.
        std::size_t first = 0;
        while (first < frames.size()) {
            std::size_t last = first;
            // Items of one line were given the very same value of along, so exact float comparison
            // finds where the line ends.
            float key = vertical ? frames[first].y() : frames[first].x();
            while (last + 1 < frames.size() && (vertical ? frames[last + 1].y() : frames[last + 1].x()) == key) ++last;
            std::size_t count = last - first + 1;
            float used = 0;
            for (std::size_t k = first; k <= last; ++k) used += vertical ? frames[k].width() : frames[k].height();
            float free = (lineEnd - lineStart) - used;
            // A lone item stays at the line start, which also avoids dividing by zero. Five
            // 50-point items in 320 leave 70 free, a gap of 17.5, and land at 0, 67, 135, 202 and
            // 270.
            if (count > 1 && free > 0) {
                float gap = free / float(count - 1);
                float pos = lineStart;
                for (std::size_t k = first; k <= last; ++k) {
                    if (vertical) frames[k].origin.x = std::floor(pos);
                    else frames[k].origin.y = std::floor(pos);
                    // pos keeps its fraction and only the stored origin is rounded down, so
                    // rounding does not add up along the line.
                    pos += (vertical ? frames[k].width() : frames[k].height()) + gap;
                }
            }
            first = last + 1;
        }
        // The last line adds its depth without line spacing. An empty section still takes up its
        // header, insets and footer.
        if (n > 0) along += lineDepth;
        along += vertical ? in.bottom : in.right;
        along += vertical ? layout_.footerReferenceSize.height : layout_.footerReferenceSize.width;
        frames_.push_back(std::move(frames));
    }
    self->setContentSize(vertical ? Size{bounds().width(), along} : Size{along, bounds().height()});
}

int CollectionView::numberOfSections() const {
    computeLayout();
    return int(frames_.size());
}

int CollectionView::numberOfItemsInSection(int s) const {
    computeLayout();
    return s >= 0 && s < int(frames_.size()) ? int(frames_[std::size_t(s)].size()) : 0;
}

Rect CollectionView::frameForItemAtIndexPath(const IndexPath& ip) const {
    computeLayout();
    // An index path out of range gives a default Rect, which userTappedItem() relies on to ignore
    // items that do not exist.
    if (ip.section < 0 || ip.section >= int(frames_.size())) return {};
    auto& f = frames_[std::size_t(ip.section)];
    return ip.row >= 0 && ip.row < int(f.size()) ? f[std::size_t(ip.row)] : Rect{};
}

CollectionViewCell* CollectionView::cellForItemAtIndexPath(const IndexPath& ip) const {
    auto it = visible_.find(ip);
    return it == visible_.end() ? nullptr : it->second.get();
}

std::vector<CollectionViewCell*> CollectionView::visibleCells() const {
    std::vector<CollectionViewCell*> out;
    for (auto& [ip, c] : visible_) out.push_back(c.get());
    return out;
}

std::optional<IndexPath> CollectionView::indexPathForItemAtPoint(Point p) const {
    computeLayout();
    for (int s = 0; s < int(frames_.size()); ++s)
        for (int i = 0; i < int(frames_[std::size_t(s)].size()); ++i)
            if (frames_[std::size_t(s)][std::size_t(i)].contains(p)) return IndexPath::forRow(i, s);
    return std::nullopt;
}

std::vector<IndexPath> CollectionView::indexPathsForSelectedItems() const { return selected_; }

void CollectionView::selectItemAtIndexPath(const IndexPath& ip, bool) {
    for (auto& old : selected_)
        if (auto* c = cellForItemAtIndexPath(old)) c->setSelected(false);
    // Replaces the whole selection, so at most one item is selected. The delegate is not told; an
    // item without a cell gets its look when layoutSubviews() creates one.
    selected_ = {ip};
    if (auto* c = cellForItemAtIndexPath(ip)) c->setSelected(true);
}

void CollectionView::deselectItemAtIndexPath(const IndexPath& ip, bool) {
    selected_.erase(std::remove(selected_.begin(), selected_.end(), ip), selected_.end());
    if (auto* c = cellForItemAtIndexPath(ip)) c->setSelected(false);
}

void CollectionView::userTappedItem(const IndexPath& ip) {
    if (!allowsSelection_ || frameForItemAtIndexPath(ip).isEmpty()) return;
    auto dg = delegate_.lock();
    if (dg && !dg->collectionViewShouldSelectItemAtIndexPath(*this, ip)) return;
    // Copied because selecting overwrites selected_, and the delegate must still hear which items
    // lost their selection. Tapping the selected item again reports a selection but no
    // deselection.
    std::vector<IndexPath> old = selected_;
    selectItemAtIndexPath(ip, false);
    for (auto& o : old)
        if (o != ip && dg) dg->collectionViewDidDeselectItemAtIndexPath(*this, o);
    if (dg) dg->collectionViewDidSelectItemAtIndexPath(*this, ip);
}

void CollectionView::layoutSubviews() {
    computeLayout();
    Rect b = bounds();
    for (auto it = visible_.begin(); it != visible_.end();) {
        // Recycling comes before creation, so cells that scrolled out can serve the items
        // scrolling in during the same pass.
        if (!frameForItemAtIndexPath(it->first).intersects(b)) {
            it->second->removeFromSuperview();
            pool_[it->second->reuseIdentifier()].push_back(it->second);
            it = visible_.erase(it);
        } else {
            ++it;
        }
    }
    auto ds = dataSource_.lock();
    if (!ds) return;
    for (int s = 0; s < int(frames_.size()); ++s) {
        for (int i = 0; i < int(frames_[std::size_t(s)].size()); ++i) {
            IndexPath ip = IndexPath::forRow(i, s);
            const Rect& f = frames_[std::size_t(s)][std::size_t(i)];
            if (!f.intersects(b) || visible_.count(ip)) continue;
            auto cell = ds->collectionViewCellForItemAtIndexPath(*this, ip);
            if (!cell) {
                std::fprintf(stderr, "CollectionView: no cell for item %s\n", ip.describe().c_str());
                continue;
            }
            cell->setFrame(f);
            // A dequeued cell had its flag cleared, so the selection is restored from the index
            // paths.
            cell->setSelected(std::find(selected_.begin(), selected_.end(), ip) != selected_.end());
            visible_[ip] = cell;
            addSubview(cell);
        }
    }
}

void CollectionView::touchesBegan(const Touches& t) {
    if (t.empty()) return;
    touched_ = indexPathForItemAtPoint(t.front().locationIn(this));
    if (!touched_) return;
    if (auto* c = cellForItemAtIndexPath(*touched_)) c->setHighlighted(true);
    if (auto dg = delegate_.lock()) dg->collectionViewDidHighlightItemAtIndexPath(*this, *touched_);
}

void CollectionView::touchesEnded(const Touches& t) {
    auto ip = touched_;
    // Cleared before the tap is handled, so delegate code run by it finds no touch still pending.
    touched_.reset();
    if (!ip || t.empty()) return;
    if (auto* c = cellForItemAtIndexPath(*ip)) c->setHighlighted(false);
    // It counts as a tap only if the finger lifts over the item it came down on; a gap between
    // items gives nullopt and does not match.
    if (indexPathForItemAtPoint(t.front().locationIn(this)) == ip) userTappedItem(*ip);
}

void CollectionView::touchesCancelled(const Touches&) {
    if (touched_)
        if (auto* c = cellForItemAtIndexPath(*touched_)) c->setHighlighted(false);
    touched_.reset();
}

}  // namespace ui
