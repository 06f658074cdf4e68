#pragma once
// A scrolling grid of items laid out by a flow layout: items fill a line left to right and
// lines stack top to bottom (or the other way round when scrolling sideways). Cells are
// registered by class under a reuse identifier and dequeued; only visible items have cells.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/IndexPath.h"
#include "ui/ScrollView.h"

namespace ui {

class CollectionView;

class CollectionViewCell : public View {
public:
    explicit CollectionViewCell(const Rect& frame = {});
    std::string className() const override { return "CollectionViewCell"; }
    View& contentView() { return *content_; }
    const std::shared_ptr<View>& backgroundView() const { return background_; }
    void setBackgroundView(std::shared_ptr<View> v);
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    void setReuseIdentifier(std::string id) { reuseIdentifier_ = std::move(id); }
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool on) { selected_ = on; setNeedsDisplay(); }
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool on) { highlighted_ = on; setNeedsDisplay(); }
    virtual void prepareForReuse() { setSelected(false); setHighlighted(false); }
    void layoutSubviews() override;

private:
    std::shared_ptr<View> content_, background_;
    std::string reuseIdentifier_;
    bool selected_ = false, highlighted_ = false;
};

class CollectionViewFlowLayout {
public:
    enum class Direction { Vertical, Horizontal };
    Size itemSize{50, 50};
    float minimumLineSpacing = 10;
    float minimumInteritemSpacing = 10;
    EdgeInsets sectionInset;
    Size headerReferenceSize, footerReferenceSize;
    Direction scrollDirection = Direction::Vertical;
};

class CollectionViewDataSource {
public:
    virtual ~CollectionViewDataSource() = default;
    virtual int numberOfSectionsInCollectionView(CollectionView& cv) { (void)cv; return 1; }
    virtual int collectionViewNumberOfItemsInSection(CollectionView& cv, int section) = 0;
    virtual std::shared_ptr<CollectionViewCell> collectionViewCellForItemAtIndexPath(CollectionView& cv,
                                                                                    const IndexPath& ip) = 0;
};

class CollectionViewDelegate : public ScrollViewDelegate {
public:
    virtual bool collectionViewShouldSelectItemAtIndexPath(CollectionView& cv, const IndexPath& ip) {
        (void)cv, (void)ip;
        return true;
    }
    // A finger came down on the item; its cell is already highlighted.
    virtual void collectionViewDidHighlightItemAtIndexPath(CollectionView& cv, const IndexPath& ip) { (void)cv, (void)ip; }
    virtual void collectionViewDidSelectItemAtIndexPath(CollectionView& cv, const IndexPath& ip) { (void)cv, (void)ip; }
    virtual void collectionViewDidDeselectItemAtIndexPath(CollectionView& cv, const IndexPath& ip) { (void)cv, (void)ip; }
    // Flow-layout answers; a negative width means "use the layout's item size".
    virtual Size collectionViewLayoutSizeForItemAtIndexPath(CollectionView& cv, const IndexPath& ip) {
        (void)cv, (void)ip;
        return {-1, -1};
    }
};

class CollectionView : public ScrollView {
public:
    using CellFactory = std::function<std::shared_ptr<CollectionViewCell>(const Rect& frame)>;

    CollectionView(const Rect& frame, CollectionViewFlowLayout layout);
    std::string className() const override { return "CollectionView"; }

    const CollectionViewFlowLayout& collectionViewLayout() const { return layout_; }
    void setCollectionViewLayout(CollectionViewFlowLayout layout);
    void setDataSource(std::weak_ptr<CollectionViewDataSource> ds);
    void setCollectionDelegate(std::weak_ptr<CollectionViewDelegate> d);
    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool on) { allowsSelection_ = on; }

    // Cells of a class, by identifier: the factory builds one when the pool is empty.
    void registerCellClass(const std::string& identifier, CellFactory factory);
    template <class Cell> void registerClass(const std::string& identifier) {
        registerCellClass(identifier, [](const Rect& f) { return std::make_shared<Cell>(f); });
    }
    // A pooled or new cell; null when the identifier was never registered.
    std::shared_ptr<CollectionViewCell> dequeueReusableCellWithReuseIdentifierForIndexPath(const std::string& identifier,
                                                                                        const IndexPath& ip);

    void reloadData();
    int numberOfSections() const;
    int numberOfItemsInSection(int section) const;
    Rect frameForItemAtIndexPath(const IndexPath& ip) const;  // layout attributes' frame
    CollectionViewCell* cellForItemAtIndexPath(const IndexPath& ip) const;
    std::vector<CollectionViewCell*> visibleCells() const;
    std::optional<IndexPath> indexPathForItemAtPoint(Point p) const;  // content coordinates
    std::vector<IndexPath> indexPathsForSelectedItems() const;
    void selectItemAtIndexPath(const IndexPath& ip, bool animated);
    void deselectItemAtIndexPath(const IndexPath& ip, bool animated);

    void layoutSubviews() override;
    void touchesBegan(const Touches& t) override;
    void touchesEnded(const Touches& t) override;
    void touchesCancelled(const Touches& t) override;

private:
    // What a finger's tap on an item does; reached only by the item's touches.
    void userTappedItem(const IndexPath& ip);

    void computeLayout() const;
    CollectionViewFlowLayout layout_;
    std::weak_ptr<CollectionViewDataSource> dataSource_;
    std::weak_ptr<CollectionViewDelegate> delegate_;
    std::map<std::string, CellFactory> factories_;
    std::map<std::string, std::vector<std::shared_ptr<CollectionViewCell>>> pool_;
    std::map<IndexPath, std::shared_ptr<CollectionViewCell>> visible_;
    mutable std::vector<std::vector<Rect>> frames_;
    mutable bool layoutValid_ = false;
    std::vector<IndexPath> selected_;
    std::optional<IndexPath> touched_;
    bool allowsSelection_ = true;
};

}  // namespace ui
