/*
 * Declares a grid controller that is both data source and delegate of its own collection view. The
 * owner sets the active type and the block before the grid is shown; after that, taps change the
 * state kept here and the getters let the owner read it.
 */
#pragma once
// The route search's sport-type grid: "All types" and the sport types that routes are offered
// for, the chosen one marked; a touch on another tells the search screen at once.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "ui/CollectionView.h"
#include "ui/ViewController.h"

class KVUSportTypeCollectionViewCell;

class KVUSportTypesCollectionViewController : public ui::ViewController,
                                              public ui::CollectionViewDataSource,
                                              public ui::CollectionViewDelegate {
public:
    static constexpr const char* kCellIdentifier = "sportTypeCellIdentifier";
    // With a gap of 1, four items fit in a row: 4 * 79 + 3 = 319 of 320. The 14 types make rows of
    // 4, 4, 4 and 2, so 4 * 80 = 320 of the height of 322.
    static constexpr float kItemWidth = 79, kItemHeight = 80;
    static constexpr float kWidth = 320, kHeight = 322;  // four rows under the filter row

    KVUSportTypesCollectionViewController();
    std::string className() const override { return "KVUSportTypesCollectionViewController"; }

    // Stores the value without touching the grid. Cells compare it when they are built, so it
    // belongs before the view loads.
    void setCurrentlyActiveSportsType(int sportType) { selectedSportType_ = sportType; }
    int selectedSportType() const { return selectedSportType_; }
    void setSportTypeSelectedBlock(std::function<void(int)> block) { sportTypeChosenBlock_ = std::move(block); }
    // Empty until viewDidLoad fills it.
    const std::vector<int>& sportTypes() const { return sportTypes_; }
    const std::shared_ptr<ui::CollectionView>& sportTypesCollectionView() const { return collectionView_; }
    // Not owned by the caller; null until a cell for the chosen type has been built.
    KVUSportTypeCollectionViewCell* selectedCell() const { return selectedCell_; }

    void loadView() override;
    void viewDidLoad() override;

    int collectionViewNumberOfItemsInSection(ui::CollectionView& cv, int section) override;
    std::shared_ptr<ui::CollectionViewCell> collectionViewCellForItemAtIndexPath(ui::CollectionView& cv,
                                                                                const ui::IndexPath& ip) override;
    void collectionViewDidHighlightItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) override;
    void collectionViewDidSelectItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) override;

private:
    std::vector<int> sportTypes_;
    int selectedSportType_ = -1;
    KVUSportTypeCollectionViewCell* selectedCell_ = nullptr;  // a visible cell of the grid
    std::function<void(int)> sportTypeChosenBlock_;
    std::shared_ptr<ui::CollectionView> collectionView_;
};
