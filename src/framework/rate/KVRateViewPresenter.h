#pragma once
// The rating dialog: an alert with a decline button, an optional remind-later button and a
// rate button, which tells its listeners which one closed it (0 declined, 1 remind me later,
// 2 rate). Shown through the framework's alert presenter. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/session/KVAlertView.h"

class KVRateViewPresenter;

class KVRateViewPresenterDelegate {
public:
    virtual ~KVRateViewPresenterDelegate() = default;
    virtual void rateViewPresenterDidDismissWithButton(KVRateViewPresenter& presenter, int button) = 0;
};

class KVRateViewPresenter : public KVAlertViewDelegate {
public:
    static constexpr int kButtonDeclined = 0;
    static constexpr int kButtonRemindMeLater = 1;
    static constexpr int kButtonRate = 2;

    KVRateViewPresenter(const std::string& title, const std::string& message, const std::string& cancelButtonTitle,
                        const std::optional<std::string>& remindLaterButtonTitle, const std::string& rateButtonTitle);
    ~KVRateViewPresenter() override;

    // "Thank You" with the application's name, one "Close" button.
    static std::shared_ptr<KVAlertView> presentThankYouForRatingView();

    // Listeners are not kept alive; one that is gone is skipped.
    void addRateViewPresenterDelegate(const std::shared_ptr<KVRateViewPresenterDelegate>& delegate);
    void presentRateView();

    const std::shared_ptr<KVAlertView>& alertView() const { return alertView_; }
    void setAlertView(std::shared_ptr<KVAlertView> alert);
    int remindMeLaterButtonIndex() const { return remindMeLaterButtonIndex_; }
    int rateButtonIndex() const { return rateButtonIndex_; }
    // The code a button index of the alert reports.
    int buttonForIndex(int buttonIndex) const;

    void alertViewClickedButtonAtIndex(KVAlertView& alert, int buttonIndex) override;

private:
    std::shared_ptr<KVAlertView> alertView_;
    int remindMeLaterButtonIndex_ = -1;
    int rateButtonIndex_ = -1;
    std::vector<std::weak_ptr<KVRateViewPresenterDelegate>> delegateArray_;
};
