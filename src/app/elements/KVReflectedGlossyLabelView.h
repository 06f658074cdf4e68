#pragma once
// A large centred label, glossy or plain, with a faded mirror image of itself drawn below.
#include <memory>

#include "ui/Label.h"
#include "ui/ReflectionView.h"

class KVReflectedGlossyLabelView : public ui::ReflectionView {
public:
    KVReflectedGlossyLabelView(const ui::Rect& frame, bool isGlossy);
    explicit KVReflectedGlossyLabelView(const ui::Rect& frame) : KVReflectedGlossyLabelView(frame, true) {}
    std::string className() const override { return "KVReflectedGlossyLabelView"; }

    const std::shared_ptr<ui::Label>& label() const { return label_; }
    void setFrame(const ui::Rect& frame) override;

private:
    std::shared_ptr<ui::Label> label_;
};
