/*
 * Fills a vertical grid with sport types and keeps one of them marked. viewDidLoad builds the list
 * and the grid, whose cells then come from collectionViewCellForItemAtIndexPath; a tap passes the
 * type's id to the owner's block and moves the mark. The mark lives in two places that have to
 * agree: selectedSportType_ decides how a cell is built, and selectedCell_ points at the cell that
 * was marked last.
 */
#include "app/routes/search/KVUSportTypesCollectionViewController.h"

#include "app/elements/KVFilledImageView.h"
#include "app/routes/search/KVUSportTypeCollectionViewCell.h"
#include "framework/common/KVLocalization.h"
#include "framework/common/KVSportTypesHelper.h"
#include "ui/Color.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

namespace {
// "All types" shows the image of this sport type.
constexpr int sportGrid_kAllTypesImageSportType = 5;
}  // namespace

KVUSportTypesCollectionViewController::KVUSportTypesCollectionViewController() = default;

void KVUSportTypesCollectionViewController::loadView() {
    setView(std::make_shared<ui::View>(ui::Rect{0, 0, kWidth, kHeight}));
}

void KVUSportTypesCollectionViewController::viewDidLoad() {
    // -1 stands for "All types"; the other values are ids understood by KVSportTypesHelper. An
    // item's index is its position in this list, so the order here is the order on screen.
    sportTypes_ = {-1, 1, 2, 3, 4, 6, 7, 8, 9, 10, 18, 22, 29, 53};
    auto background = std::make_shared<ui::ImageView>(ui::Image::named("kvu_routeSearch_sporttype_picker_bg"));
    background->setFrame(view()->bounds());
    view()->addSubview(background);
    ui::CollectionViewFlowLayout layout;
    layout.itemSize = {kItemWidth, kItemHeight};
    layout.scrollDirection = ui::CollectionViewFlowLayout::Direction::Vertical;
    layout.sectionInset = {};
    layout.minimumLineSpacing = 0;
    layout.minimumInteritemSpacing = 1;
    collectionView_ = std::make_shared<ui::CollectionView>(view()->bounds(), layout);
    collectionView_->setBackgroundColor(ui::Color(0, 0, 0, 0));
    // shared_from_this needs the controller to be held by a shared_ptr before its view loads.
    auto me = std::static_pointer_cast<KVUSportTypesCollectionViewController>(shared_from_this());
    collectionView_->setDataSource(std::static_pointer_cast<ui::CollectionViewDataSource>(me));
    collectionView_->setCollectionDelegate(std::static_pointer_cast<ui::CollectionViewDelegate>(me));
    collectionView_->registerClass<KVUSportTypeCollectionViewCell>(kCellIdentifier);
    view()->addSubview(collectionView_);
    // Comes last because building cells needs the data source and the registered cell class.
    collectionView_->reloadData();
}

int KVUSportTypesCollectionViewController::collectionViewNumberOfItemsInSection(ui::CollectionView&, int) {
    return static_cast<int>(sportTypes_.size());
}

std::shared_ptr<ui::CollectionViewCell> KVUSportTypesCollectionViewController::collectionViewCellForItemAtIndexPath(
    ui::CollectionView& cv, const ui::IndexPath& ip) {
    auto cell = std::static_pointer_cast<KVUSportTypeCollectionViewCell>(
        cv.dequeueReusableCellWithReuseIdentifierForIndexPath(kCellIdentifier, ip));
    // An index outside the list gets the cell back unfilled instead of reading past the end.
    if (!cell || ip.item() < 0 || ip.item() >= static_cast<int>(sportTypes_.size())) return cell;
    const int id = sportTypes_[static_cast<std::size_t>(ip.item())];
    cell->imageView()->setImage(ui::Image::named(KVSportTypesHelper::imageForSportType(id == -1 ? sportGrid_kAllTypesImageSportType : id)));
    if (id == -1) {
        auto loc = KVLocalization::sharedLocalization();
        const char* text = "All types";
        const char* comment = "All types - description for choosing all sport types";
        cell->label()->setText(loc ? loc->localizedStringWithKeyComment(text, comment) : std::string(text));
    } else {
        cell->label()->setText(KVSportTypesHelper::stringForSportType(id));
    }
    // A reused cell still has its background view, so one is made for a new cell only.
    if (!cell->selectedBackgroundView())
        cell->setSelectedBackgroundView(std::make_shared<ui::ImageView>(ui::Image::named("kvu_routeSearch_sporttype_picker_selected")));
    cell->setBackgroundColor(ui::Color(0, 0, 0, 0));
    const bool chosen = id == selectedSportType_;
    // Also called for types that are not chosen: a reused cell may still carry the colours of the
    // type it showed before.
    cell->setSelected(chosen);
    if (chosen) {
        selectedCell_ = cell.get();
        cv.selectItemAtIndexPath(ip, false);
    }
    return cell;
}

void KVUSportTypesCollectionViewController::collectionViewDidHighlightItemAtIndexPath(ui::CollectionView& cv,
                                                                                      const ui::IndexPath& ip) {
    // While the finger is down the chosen look stays on the chosen type.
    if (auto* touched = cv.cellForItemAtIndexPath(ip)) touched->setHighlighted(false);
    if (selectedCell_) selectedCell_->setSelected(true);
}

void KVUSportTypesCollectionViewController::collectionViewDidSelectItemAtIndexPath(ui::CollectionView& cv,
                                                                                   const ui::IndexPath& ip) {
    if (ip.item() < 0 || ip.item() >= static_cast<int>(sportTypes_.size())) return;
    const int id = sportTypes_[static_cast<std::size_t>(ip.item())];
    // The block runs before the state changes, so selectedSportType() still gives the previous
    // type inside it.
    if (sportTypeChosenBlock_) sportTypeChosenBlock_(id);
    selectedSportType_ = id;
    // The old cell is cleared before the new one is marked; in the other order, a tap on the type
    // already chosen would leave it unmarked.
    if (selectedCell_) selectedCell_->setSelected(false);
    selectedCell_ = static_cast<KVUSportTypeCollectionViewCell*>(cv.cellForItemAtIndexPath(ip));
    if (selectedCell_) selectedCell_->setSelected(true);
}
