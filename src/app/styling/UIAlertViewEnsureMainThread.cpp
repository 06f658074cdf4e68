/*
 * Wraps the making and showing of an alert in one task for the main loop. The task owns its texts,
 * so they outlive the caller's arguments, but holds the delegate weakly, so a waiting alert does
 * not keep it alive.
 */
#include "app/styling/UIAlertViewEnsureMainThread.h"

#include "platform/MainLoop.h"

void UIAlertViewEnsureMainThread::showAlertOnMainThreadWithTitleMessageDelegateCancelButtonTitleOtherButtonTitles(
    std::optional<std::string> title, std::optional<std::string> message, std::weak_ptr<ui::AlertViewDelegate> delegate,
    std::optional<std::string> cancelButtonTitle, std::optional<std::string> otherButtonTitle) {
    // Queued even on the main thread, so the caller finishes what it is doing first.
    platform::MainLoop::main().post([title = std::move(title), message = std::move(message),
                                     delegate = std::move(delegate), cancel = std::move(cancelButtonTitle),
                                     other = std::move(otherButtonTitle)] {
        // An absent other button gives an empty list, whereas the other absent texts become empty
        // strings.
        std::vector<std::string> others;
        if (other) others.push_back(*other);
        auto alert = ui::AlertView::make(title.value_or(""), message.value_or(""), delegate, cancel.value_or(""),
                                         std::move(others));
        alert->show();
    });
}
