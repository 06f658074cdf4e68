/*
 * Lays out the label and the icon view once in the constructor and fills them from the ride at
 * each layout pass. A changed note therefore reaches the row only when the cell is laid out again.
 */
#include "app/detail/AdditionalInfosCell.h"

#include "framework/common/KVLocalization.h"
#include "framework/records/KVSession.h"

AdditionalInfosCell::AdditionalInfosCell(std::shared_ptr<KVSession> session)
    : SessionDetailBaseCell(ui::TableViewCellStyle::Default, "AdditionalInfosCell"), session_(std::move(session)) {
    setFrame(ui::Rect(0, 0, 300, 50));
    setBackgroundColor(std::nullopt);
    notesLabel_ = std::make_shared<ui::Label>(ui::Rect(75, 12, 220, 20));
    notesLabel_->setTextColor(ui::Color::white(0.4f));
    notesLabel_->setFont(ui::Font::system(14));
    notesLabel_->setBackgroundColor(std::nullopt);
    contentView().addSubview(notesLabel_);
    infoImageView_ = std::make_shared<KVAdditionalInfoImageView>(session_);
    infoImageView_->setFrame(ui::Rect(15, 2, KVAdditionalInfoImageView::kWidth, KVAdditionalInfoImageView::kHeight));
    contentView().addSubview(infoImageView_);
    setAccessoryType(ui::TableViewCellAccessory::DisclosureIndicator);
}

void AdditionalInfosCell::layoutSubviews() {
    SessionDetailBaseCell::layoutSubviews();
    // Without a ride the label keeps no text, neither note nor hint.
    if (!session_) return;
    if (!session_->note().empty()) {
        notesLabel_->setText(session_->note());
        // Both branches set the alpha because one label serves both cases: the hint's 0.4 would
        // otherwise stay on a note entered later.
        notesLabel_->setAlpha(1.0f);
    } else {
        notesLabel_->setText(KVLocalizedStringWithComment("Tap here to enter a personal note", "Tap here to enter a personal note"));
        notesLabel_->setAlpha(0.4f);
    }
    infoImageView_->showSession(session_);
}
