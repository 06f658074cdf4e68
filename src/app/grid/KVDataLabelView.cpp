#include "app/grid/KVDataLabelView.h"

#include <algorithm>
#include <cmath>

#include "app/elements/KVGlossyLabel.h"
#include "framework/common/KVLocalization.h"
#include "ui/TextMeasurer.h"

namespace {

constexpr float kFractionTop = 0.3f;          // of the height
constexpr float kFractionHeight = 0.66f;      // of the height, right or centre aligned
constexpr float kLeftFractionHeight = 0.6f;   // of the height, left aligned
// Our faces are wider than the phone's: long numbers shrink to fit rather than truncate.
constexpr float kMinimumScale = 0.4f;

float measuredWidth(const std::string& text, const ui::Font& font, float limit) {
    return std::round(std::min(ui::TextMeasurer::current().width(text, font), limit));
}

}  // namespace

KVDataLabelView::KVDataLabelView(const ui::Rect& frame, const ui::Font& font,
                                 std::shared_ptr<KVValueFormatter> formatter, bool glossy)
    : ui::View(frame), font_(font), glossy_(glossy), formatter_(std::move(formatter)) {
    setBackgroundColor(ui::Color::clear());
    setOpaque(false);
    setUserInteractionEnabled(false);
    intLabel_ = makeLabel();
    intLabel_->setTextAlignment(ui::TextAlignment::Right);
    if (formatter_ && formatter_->fractionString()) {
        decimalLabel_ = makeLabel();
        decimalLabel_->setTextAlignment(ui::TextAlignment::Left);
    }
    setFont(font);
    setFrames();
    setValue(0);
    addSubview(intLabel_);
    if (decimalLabel_) addSubview(decimalLabel_);
}

std::shared_ptr<ui::Label> KVDataLabelView::makeLabel() const {
    std::shared_ptr<ui::Label> label;
    if (glossy_) {
        label = std::make_shared<KVGlossyLabel>();
    } else {
        label = std::make_shared<ui::Label>();
        label->setAdjustsFontSizeToFitWidth(true);
        label->setMinimumScaleFactor(kMinimumScale);
    }
    label->setBackgroundColor(ui::Color::clear());
    label->setTextColor(textColor_);
    return label;
}

void KVDataLabelView::makeDecimalLabel() {
    decimalLabel_ = makeLabel();
    decimalLabel_->setFont(font_.withSize(font_.size() * kFractionScale));
    decimalLabel_->setTextAlignment(ui::TextAlignment::Left);
    addSubview(decimalLabel_);
}

void KVDataLabelView::setValue(float value) {
    value_ = value;
    if (!formatter_) return;
    // Most values come again unchanged (a sensor's reading, a total between positions): the
    // texts are made only from something new.
    const Shown now{value, KVValueFormatter::isMetric(), KVLocalization::textsGeneration(), formatter_->textState()};
    if (shown_ && *shown_ == now) return;
    shown_ = now;
    formatter_->setSessionValue(value);
    // Most new values show the same texts as the last (a ride's numbers change slower than they
    // come): the layout, which measures the texts, is redone only when it depends on a text that
    // changed. The whole part's frame follows the fraction's width, and its own width only
    // beside a fraction on the left.
    bool wholeChanged = false, layoutChanged = false;
    std::string whole = formatter_->intString();
    const std::size_t n = ui::utf8Length(whole);
    if (whole != intLabel_->text()) {
        intLabel_->setText(whole);
        wholeChanged = true;
    }
    const auto fraction = formatter_->fractionString();
    if (n > kLongestWithFraction && fraction && decimalLabel_) {
        decimalLabel_->removeFromSuperview();
        decimalLabel_.reset();
        decimalHidden_ = true;
        layoutChanged = true;
    } else if (n <= kLongestWithFraction && fraction && decimalHidden_) {
        makeDecimalLabel();
        decimalHidden_ = false;
        layoutChanged = true;
    }
    if (fraction && decimalLabel_) {
        std::string text = formatter_->seperatorString().value_or("") + *fraction;
        if (text != decimalLabel_->text()) {
            decimalLabel_->setText(text);
            layoutChanged = true;
        }
    }
    if (layoutChanged || (wholeChanged && decimalLabel_ && alignment_ == ui::TextAlignment::Left)) setFrames();
}

void KVDataLabelView::setFont(const ui::Font& font) {
    font_ = font;
    intLabel_->setFont(font);
    if (decimalLabel_) decimalLabel_->setFont(font.withSize(font.size() * kFractionScale));
    setFrames();
}

void KVDataLabelView::setTextColor(const ui::Color& color) {
    textColor_ = color;
    intLabel_->setTextColor(color);
    if (decimalLabel_) decimalLabel_->setTextColor(color);
    setFrames();
}

void KVDataLabelView::setTextAlignment(ui::TextAlignment alignment) {
    alignment_ = alignment;
    setFrames();
}

void KVDataLabelView::setFrame(const ui::Rect& frame) {
    ui::View::setFrame(frame);
    setFrames();
}

void KVDataLabelView::setFrames() {
    const ui::Rect b = bounds();
    const float w = b.width(), h = b.height();
    if (!decimalLabel_) {
        intLabel_->setFrame(b);
        intLabel_->setTextAlignment(alignment_);
        return;
    }
    const float dw = measuredWidth(decimalLabel_->text(), decimalLabel_->font(), w);
    if (alignment_ != ui::TextAlignment::Left) {
        intLabel_->setFrame({b.x(), b.y(), std::round(w - dw), h});
        decimalLabel_->setFrame({std::round(b.x() + w - dw), std::round(h * kFractionTop), dw, std::round(h * kFractionHeight)});
    } else {
        // Only a left-aligned number places its fraction after the whole part's width.
        const float iw = measuredWidth(intLabel_->text(), intLabel_->font(), w);
        intLabel_->setFrame({b.x(), b.y(), iw, h});
        decimalLabel_->setFrame({iw, std::round(h * kFractionTop), dw, std::round(h * kLeftFractionHeight)});
    }
}
