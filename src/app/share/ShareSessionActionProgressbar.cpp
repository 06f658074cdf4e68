/*
 * A table row whose bar shows the latest progress value broadcast, whoever the sender; it does no
 * work of its own.
 */
#include "app/share/ShareSessionActionProgressbar.h"

#include "framework/core/KVNotifications.h"

ShareSessionActionProgressbar::ShareSessionActionProgressbar() {
    setTitle("");
    progressView_ = std::make_shared<ui::ProgressView>();
    progressView_->setFrame(ui::Rect(10, 6, 280, 9));
    cell()->contentView().addSubview(progressView_);
    platform::NotificationCenter::defaultCenter().observe(observers_, kNotifyUploadProgressWithObject, nullptr,
                                                          [this](const platform::Notification& n) { updateProgress(n); });
}

void ShareSessionActionProgressbar::updateProgress(const platform::Notification& notification) {
    progressView_->setProgress(static_cast<float>(notification.userObject().toDouble()));
}

void ShareSessionActionProgressbar::runAction() {
    ShareSessionAction::runAction();
    // Ends at once: the dialog's run waits for the running row to report itself done and would
    // stop here otherwise.
    done();
}
