/*
 * Builds the views shown while a map area is picked for download: a toolbar, a panel for the size
 * and a hint. The toolbar's items are made once, and a change of state hands the toolbar another
 * selection of them, so an item keeps its action and enabled flag while it is off the bar. The
 * panel uses one label for both a size and a notice and moves it between two frames. Content
 * starts out at fixed sizes, whatever frame the caller passes.
 */
#include "app/routes/KVUDownloadMapBarView.h"

#include "framework/formatter/KVLocalizedText.h"
#include "ui/Font.h"

namespace {

// Both frames are in the coordinates of the 147 point wide panel box: the icon spans x 10 to 70,
// the size label 82 to 139. setNoticeText joins the two, so a change here moves the notice as
// well.
const ui::Rect downloadBar_kIconFrame(10, 5, 60, 25);
const ui::Rect downloadBar_kSizeFrame(82, 8, 57, 21);
const ui::Color downloadBar_kTint(65 / 255.0f, 46 / 255.0f, 34 / 255.0f, 1);

// Long text first shrinks, down to 10 points, and is cut at its tail only when that is not enough.
// Translations of differing length therefore fit the fixed frames.
std::shared_ptr<ui::Label> downloadBar_label(const ui::Rect& frame, const ui::Font& font, ui::TextAlignment alignment, int lines) {
    auto l = std::make_shared<ui::Label>(frame);
    l->setFont(font);
    l->setAdjustsFontSizeToFitWidth(true);
    l->setMinimumFontSize(10);
    l->setTextAlignment(alignment);
    l->setTextColor(ui::Color::white());
    l->setNumberOfLines(lines);
    l->setLineBreakMode(ui::LineBreakMode::TruncateTail);
    l->setTextShadowOffset({0, -1});
    l->setBackgroundColor(ui::Color::clear());
    return l;
}

}  // namespace

// ---- the bar ----

KVUDownloadMapBarView::KVUDownloadMapBarView(const ui::Rect& frame) : ui::View(frame) {
    downloadToolbar_ = std::make_shared<ui::Toolbar>(ui::Rect(0, 0, kWidth, kHeight));
    downloadToolbar_->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleTopMargin);
    downloadToolbar_->setBarStyle(ui::Toolbar::Style::Default);
    downloadToolbar_->setTintColor(downloadBar_kTint);
    downloadToolbar_->setBackgroundImage(ui::Image::named("navbar_tile.png").stretchable(0, 0));
    downloadToolbar_->setOpaque(false);
    downloadToolbar_->setClipsToBounds(false);
    addSubview(downloadToolbar_);

    // Takes the address of the member, not its value: the actions are still empty here and are set
    // later, and a tap runs whichever is set by then. An unset action makes the tap do nothing.
    // The pointer leads into this view, so the items must not fire after it is gone.
    auto call = [](std::function<void()>* action) {
        return [action](ui::BarButtonItem&) {
            if (*action) (*action)();
        };
    };
    downloadButton_ = std::make_shared<ui::BarButtonItem>(KVLocalizedString("Download Map", "Download map for offline use"),
                                                          ui::BarButtonItem::Style::Bordered, call(&downloadAction_));
    cancelDownloadButton_ = std::make_shared<ui::BarButtonItem>(KVLocalizedString("Cancel", "Cancel"), ui::BarButtonItem::Style::Bordered,
                                                                call(&cancelDownloadAction_));
    cancelDownloadModeButton_ = std::make_shared<ui::BarButtonItem>(KVLocalizedString("Cancel", "Cancel"),
                                                                    ui::BarButtonItem::Style::Bordered, call(&cancelDownloadModeAction_));
    // The flexible spaces take up the free width: after the first button they push "Download Map"
    // to the right edge, and before the lone "Cancel" they push that one there.
    flexibleSpaceLeft_ = ui::BarButtonItem::flexibleSpace();
    flexibleSpaceRight_ = ui::BarButtonItem::flexibleSpace();
    downloadButton_->setEnabled(true);
    // Comes last because it puts the items on the toolbar, so all of them must exist by now.
    setDownloadInProgress(false);
}

// Works during a download too: the flag is kept in the item, which is then off the bar, and shows
// once the download ends.
void KVUDownloadMapBarView::setDownloadButtonEnabled(bool on) {
    downloadButton_->setEnabled(on);
    setDownloadInProgress(inProgress_);  // the bar makes its buttons anew with the item's state
}

void KVUDownloadMapBarView::setDownloadInProgress(bool on) {
    inProgress_ = on;
    if (on) downloadToolbar_->setItems({flexibleSpaceLeft_, cancelDownloadButton_});
    else downloadToolbar_->setItems({cancelDownloadModeButton_, flexibleSpaceRight_, downloadButton_});
}

// ---- the size panel ----

KVUDownloadMapCurrentSizeView::KVUDownloadMapCurrentSizeView(const ui::Rect& frame) : ui::View(frame) {
    setBackgroundColor(ui::Color::clear());
    auto box = std::make_shared<ui::View>(ui::Rect(0, 0, 147, 50));
    box->setAlpha(0.9f);
    box->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleTopMargin);
    box->setBackgroundColor(ui::Color::white(0.192f, 0.7f));
    box->setCornerRadius(5);
    icon_ = std::make_shared<ui::ImageView>(downloadBar_kIconFrame);
    icon_->setImage(ui::Image::named("mapToPhone"));
    sizeLabel_ = downloadBar_label(downloadBar_kSizeFrame, ui::Font::bold(14), ui::TextAlignment::Right, 1);
    sizeLabel_->setText("20 MB");
    captionLabel_ = downloadBar_label({10, 29, 137, 21}, ui::Font::system(12), ui::TextAlignment::Left, 1);
    captionLabel_->setText(KVLocalizedString("Size of current selection", "Info text for the data size needed for an offline map"));
    // With only the right and bottom margins flexible, the three keep their size and their
    // distance from the box's top left corner.
    for (const ui::View::Ptr& v : std::initializer_list<ui::View::Ptr>{icon_, sizeLabel_, captionLabel_}) {
        v->setAutoresizingMask(ui::FlexibleRightMargin | ui::FlexibleBottomMargin);
        v->setUserInteractionEnabled(false);
        box->addSubview(v);
    }
    addSubview(box);
}

// Undoes what setNoticeText changed, so the two can be called in any order.
void KVUDownloadMapCurrentSizeView::setSizeText(const std::string& text) {
    icon_->setHidden(false);
    sizeLabel_->setFrame(downloadBar_kSizeFrame);
    sizeLabel_->setText(text);
}

void KVUDownloadMapCurrentSizeView::setNoticeText(const std::string& text) {
    icon_->setHidden(true);
    // Runs from the icon's left edge to the size label's right edge: x 10, width 82 + 57 - 10 =
    // 129, so the text still ends at 139. Height and y stay those of the size.
    sizeLabel_->setFrame({downloadBar_kIconFrame.x(), downloadBar_kSizeFrame.y(), downloadBar_kSizeFrame.maxX() - downloadBar_kIconFrame.x(),
                          downloadBar_kSizeFrame.height()});
    sizeLabel_->setText(text);
}

// ---- the hint ----

KVUDownloadMapInfoView::KVUDownloadMapInfoView(const ui::Rect& frame) : ui::View(frame) {
    setBackgroundColor(ui::Color::clear());
    auto box = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 59));
    box->setAlpha(0.75f);
    box->setBackgroundColor(ui::Color::black());
    box->setShadowOffset({0, 3});
    box->setShadowOpacity(0.4f);
    box->setOpaque(true);
    box->setAutoresizingMask(ui::FlexibleRightMargin | ui::FlexibleBottomMargin);
    // The text ends at x 262, four points before the icon at 266. Its 45 points of height hold the
    // two lines.
    textLabel_ = downloadBar_label({10, 6, 252, 45}, ui::Font::system(14), ui::TextAlignment::Left, 2);
    textLabel_->setText(KVLocalizedString("Choose map area for offline use by pinching and dragging",
                                          "Info text for downloading a map for offline use"));
    auto icon = std::make_shared<ui::ImageView>(ui::Rect(266, 6, 45, 45));
    icon->setImage(ui::Image::named("pinch_zoom"));
    icon->setContentMode(ui::ContentMode::Center);
    box->addSubview(textLabel_);
    box->addSubview(icon);
    addSubview(box);
}
