/*
 * Builds the caption panel and turns a press of Post or Cancel into a call to its owner. Both
 * paths work in the same order: take their own callback out, drop the other one, leave the
 * superview, and only then call.
 */
#include "app/ride/KVCaptionEditorView.h"

#include "framework/common/KVLocalization.h"

KVCaptionEditorView::KVCaptionEditorView(const ui::Rect& frame, std::function<void(const std::string&)> posted,
                                         std::function<void()> cancelled)
    : ui::View(frame), posted_(std::move(posted)), cancelled_(std::move(cancelled)) {
    setBackgroundColor(ui::Color::white(0.1f, 0.85f));
    setCornerRadius(8);
    const float w = frame.width();
    textField_ = std::make_shared<ui::TextField>(ui::Rect(10, 10, w - 20, 60));
    textField_->setBackgroundColor(ui::Color::white());
    textField_->setPlaceholder(KVLocalizedStringWithComment("Caption", "Caption"));
    addSubview(textField_);
    auto button = [this](const ui::Rect& r, const std::string& title) {
        auto b = ui::Button::make(ui::Button::Type::Custom, r);
        b->setTitle(title);
        b->setTitleColor(ui::Color::white());
        b->setBackgroundColor(ui::Color::white(0.3f));
        b->setCornerRadius(6);
        addSubview(b);
        return b;
    };
    // The two buttons share the width left by three gaps of 10: at a width of 280 each is 125
    // wide, Cancel from 10 to 135 and Post from 145 to 270.
    cancelButton_ = button(ui::Rect(10, 80, (w - 30) / 2, 34), KVLocalizedStringWithComment("Cancel", "Cancel"));
    postButton_ = button(ui::Rect(20 + (w - 30) / 2, 80, (w - 30) / 2, 34), KVLocalizedStringWithComment("Post", "Post"));
    cancelButton_->addTarget([this](ui::Control&) { cancel(); }, ui::TouchUpInside);
    postButton_->addTarget([this](ui::Control&) { post(); }, ui::TouchUpInside);
}

void KVCaptionEditorView::post() {
    // The owner may let go of the editor as it hears the caption: nothing of it is used after.
    auto posted = std::move(posted_);
    // A copy, so the caption passed on does not depend on the text field, which may go with the
    // editor during the call.
    const std::string caption = textField_->text();
    cancelled_ = nullptr;
    removeFromSuperview();
    if (posted) posted(caption);
}

void KVCaptionEditorView::cancel() {
    auto cancelled = std::move(cancelled_);
    // A post() that comes later finds no callback and tells the owner nothing.
    posted_ = nullptr;
    removeFromSuperview();
    if (cancelled) cancelled();
}
