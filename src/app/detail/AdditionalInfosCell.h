#pragma once
// The ride's note and its surface, feeling and weather icons, as one tappable row; an empty note
// reads as a faint hint to write one.
#include <memory>
#include <string>

#include "app/detail/KVAdditionalInfoImageView.h"
#include "app/detail/SessionDetailBaseCell.h"
#include "ui/Label.h"

class KVSession;

class AdditionalInfosCell : public SessionDetailBaseCell {
public:
    explicit AdditionalInfosCell(std::shared_ptr<KVSession> session);
    std::string className() const override { return "AdditionalInfosCell"; }

    const std::shared_ptr<KVSession>& session() const { return session_; }
    const std::shared_ptr<ui::Label>& notesLabel() const { return notesLabel_; }
    const std::shared_ptr<KVAdditionalInfoImageView>& infoImageView() const { return infoImageView_; }
    void layoutSubviews() override;

private:
    std::shared_ptr<KVSession> session_;
    std::shared_ptr<ui::Label> notesLabel_;
    std::shared_ptr<KVAdditionalInfoImageView> infoImageView_;
};
