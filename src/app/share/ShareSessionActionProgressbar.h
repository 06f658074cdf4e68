#pragma once
// The progress bar of an automatic run, as the last row of the upload section; it follows
// "kNotifyUploadProgressWithObject" and looks the same in every state.
#include <memory>

#include "app/share/ShareSessionAction.h"
#include "platform/NotificationCenter.h"
#include "ui/ProgressView.h"

class ShareSessionActionProgressbar : public ShareSessionAction {
public:
    static constexpr float kHeight = 22;  // points

    ShareSessionActionProgressbar();
    void runAction() override;
    float customHeightForCell() const override { return kHeight; }
    const std::shared_ptr<ui::ProgressView>& progressView() const { return progressView_; }
    void updateProgress(const platform::Notification& notification);

protected:
    void customizeTableViewCellForStateIdle() override {}
    void customizeTableViewCellForStateWorking() override {}
    void customizeTableViewCellForStateDone() override {}
    void customizeTableViewCellForStateManual() override {}

private:
    std::shared_ptr<ui::ProgressView> progressView_;
    platform::ObserverBag observers_;
};
