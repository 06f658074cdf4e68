#pragma once
// The caption editor shown over the ride tab after a photo: a text field with "Post" and
// "Cancel". Its owner hears the caption or the cancel once. Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "ui/Button.h"
#include "ui/TextField.h"

class KVCaptionEditorView : public ui::View {
public:
    KVCaptionEditorView(const ui::Rect& frame, std::function<void(const std::string&)> posted,
                        std::function<void()> cancelled);
    std::string className() const override { return "KVCaptionEditorView"; }

    void post();
    void cancel();
    const std::shared_ptr<ui::TextField>& textField() const { return textField_; }
    const std::shared_ptr<ui::Button>& postButton() const { return postButton_; }
    const std::shared_ptr<ui::Button>& cancelButton() const { return cancelButton_; }

private:
    std::shared_ptr<ui::TextField> textField_;
    std::shared_ptr<ui::Button> postButton_, cancelButton_;
    std::function<void(const std::string&)> posted_;
    std::function<void()> cancelled_;
};
