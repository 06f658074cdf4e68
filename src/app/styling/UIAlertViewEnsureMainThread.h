#pragma once
// An alert that may be asked for from any thread: it is always created and shown later, on
// the main loop. The caller gets no reference; button presses go to the delegate.
#include <memory>
#include <optional>
#include <string>

#include "ui/AlertView.h"

class UIAlertViewEnsureMainThread {
public:
    // Any text may be absent: no title, no message, no cancel button, no other button.
    static void showAlertOnMainThreadWithTitleMessageDelegateCancelButtonTitleOtherButtonTitles(
        std::optional<std::string> title, std::optional<std::string> message,
        std::weak_ptr<ui::AlertViewDelegate> delegate, std::optional<std::string> cancelButtonTitle,
        std::optional<std::string> otherButtonTitle);
};
