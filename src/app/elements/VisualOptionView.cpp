/*
 * Builds a row of equal cells, each a picture with a button over it, and moves the selection
 * between them. A tap and a call from code meet in setSelectedIndex, which first puts back the old
 * picture, then settles the new index, and last tells the delegate. The tap differs only by a flag
 * that is raised before that call and lowered at its end.
 */
#include "app/elements/VisualOptionView.h"

#include "ui/Animation.h"

void VisualOptionView::setNormalOptionImagesAndSelectedOptionImages(std::vector<std::string> normal,
                                                                    std::vector<std::string> selected) {
    // New images start with nothing selected, and the delegate is not told of it.
    selectedIndex_ = -1;
    normalOptionImages_ = std::move(normal);
    selectedOptionImages_ = std::move(selected);
    if (normalOptionImages_.empty()) return;
    // The width is shared evenly: 300 wide with 3 images gives cells of 100, at x = 0, 100 and
    // 200. The return above keeps an empty list from dividing by zero.
    const float w = frame().width() / static_cast<float>(normalOptionImages_.size());
    const float h = frame().height();
    for (std::size_t i = 0; i < normalOptionImages_.size(); ++i) {
        const ui::Rect r(static_cast<float>(i) * w, 0, w, h);
        auto image = std::make_shared<ui::ImageView>(r);
        image->setContentMode(ui::ContentMode::ScaleAspectFit);
        image->setImage(ui::Image::named(normalOptionImages_[i]));
        image->setTag(kImageTagBase + static_cast<int>(i));
        auto button = ui::Button::make(ui::Button::Type::Custom, r);
        button->setTag(kButtonTagBase + static_cast<int>(i));
        button->addTarget([this](ui::Control& c) { onOptionClicked(c); }, ui::TouchUpInside);
        addSubview(image);
        // Added after the image, so the button lies on top and takes the touch.
        addSubview(button);
    }
}

void VisualOptionView::onOptionClicked(ui::Control& button) {
    optionWasClicked_ = true;
    setSelectedIndex(button.tag() - kButtonTagBase);
}

void VisualOptionView::setSelectedIndex(int k) {
    const int previous = selectedIndex_;
    selectedIndex_ = k;
    if (previous != -1 && previous >= 0 && previous < static_cast<int>(normalOptionImages_.size()))
        if (auto* v = optionImageView(previous)) v->setImage(ui::Image::named(normalOptionImages_[previous]));
    // Choosing the selected option again ends at -1: with 2 selected, setSelectedIndex(2) clears
    // it, and its normal picture is already back.
    if (k == previous) {
        selectedIndex_ = -1;
    } else if (k < 0 || k >= static_cast<int>(selectedOptionImages_.size())) {
        selectedIndex_ = -1;
    } else if (auto* v = optionImageView(k)) {
        v->setImage(ui::Image::named(selectedOptionImages_[k]));
        if (optionWasClicked_) bounce(v);
    }
    // The delegate gets the settled index, so -1 for a cleared or out-of-range choice, and is told
    // even when nothing changed.
    if (auto d = delegate_.lock()) d->visualOptionViewDidSelectIndex(*this, selectedIndex_);
    optionWasClicked_ = false;
}

void VisualOptionView::bounce(ui::ImageView* view) {
    // Four steps, each starting when the one before completes, finished or not.
    std::weak_ptr<ui::View> weak = view->sharedFromThis();
    auto step = [weak](float scale, double seconds, std::function<void(bool)> then) {
        auto v = weak.lock();
        if (!v) return;
        ui::Animation::animate(
            seconds, [weak, scale] {
                if (auto v = weak.lock())
                    v->setTransform(scale == 1 ? ui::AffineTransform() : ui::AffineTransform::scale(scale, scale));
            },
            std::move(then));
    };
    // The scale runs 1.4, 1.0, 1.1, 1.0 over half a second in all. A view that is gone ends the
    // chain, since its step returns without starting the next.
    step(1.4f, 0.15, [step](bool) {
        step(1.0f, 0.15, [step](bool) { step(1.1f, 0.1, [step](bool) { step(1.0f, 0.1, {}); }); });
    });
}
