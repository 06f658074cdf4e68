#pragma once
// The card cell with a light vertical gradient as its card.
#include <memory>

#include "app/elements/KVGradientView.h"
#include "app/elements/KVUTableBaseCell.h"

class KVUTableGradientBaseCell : public KVUTableBaseCell {
public:
    explicit KVUTableGradientBaseCell(std::string reuseIdentifier = {});
    std::string className() const override { return "KVUTableGradientBaseCell"; }

    const std::shared_ptr<KVGradientView>& gradientView() const { return gradientView_; }
    void layoutSubviews() override;

private:
    std::shared_ptr<KVGradientView> gradientView_;
};
