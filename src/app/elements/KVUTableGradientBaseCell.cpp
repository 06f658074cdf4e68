/*
 * Lays a gradient behind the base cell's edges and fits it to the card's shape at each layout.
 */
#include "app/elements/KVUTableGradientBaseCell.h"

KVUTableGradientBaseCell::KVUTableGradientBaseCell(std::string reuseIdentifier)
    : KVUTableBaseCell(std::move(reuseIdentifier)) {
    gradientView_ = std::make_shared<KVGradientView>();
    gradientView_->addGradientColorWithRedGreenBlueAlphaAtPosition(245 / 255.0f, 247 / 255.0f, 248 / 255.0f, 1, 1.0f);
    gradientView_->addGradientColorWithRedGreenBlueAlphaAtPosition(241 / 255.0f, 243 / 255.0f, 245 / 255.0f, 1, 0.0f);
    if (backgroundView()) {
        // Index 0 puts the gradient beneath the shadow strips, and the divider is then raised
        // above everything present.
        backgroundView()->insertSubview(gradientView_, 0);
        backgroundView()->bringSubviewToFront(dividerView().get());
    }
}

void KVUTableGradientBaseCell::layoutSubviews() {
    // The base pass places the edges first. The gradient then covers the same height as the shadow
    // strips, for example 6 to 72 for Only at h = 75.
    KVUTableBaseCell::layoutSubviews();
    const float h = frame().height();
    switch (cellType()) {
    case Middle: gradientView_->setFrame({13, 0, 293, h}); break;
    case First: gradientView_->setFrame({13, 6, 293, h - 6}); break;
    case Last: gradientView_->setFrame({13, 0, 293, h - 3}); break;
    case Only: gradientView_->setFrame({13, 6, 293, h - 9}); break;
    default: break;
    }
}
