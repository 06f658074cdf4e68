#pragma once
// The gender and birthday step; forward needs a rider of at least 13 x 365 days. The birthday
// is kept as the picked calendar day at midnight UTC, whatever the phone's time zone.
#include "app/login/KVRegisterViewController.h"
#include "platform/Value.h"
#include "ui/DatePicker.h"
#include "ui/Label.h"
#include "ui/SegmentedControl.h"

class KVRegisterUserInfoViewController : public KVRegisterViewController {
public:
    static constexpr double kMinimumAgeSeconds = 409968000;  // 4745 days: 13 years without leap days

    KVRegisterUserInfoViewController(std::shared_ptr<KVLoginUserModel> userModel, int loginModuleType);
    static std::shared_ptr<KVRegisterViewController> create(std::shared_ptr<KVLoginUserModel> userModel, int mode);
    std::string className() const override { return "KVRegisterUserInfoViewController"; }

    void viewDidLoad() override;
    bool canGoNext() override;
    void genderChanged();
    void birthdayPickerChanged();
    // The same calendar components read in the local time zone, rebuilt in UTC.
    static platform::Date UTCDateFromDate(platform::Date date);
    // Now less 13 calendar years plus 10 days: just too young, so the rider has to move it.
    static double defaultBirthday(double now);

    const std::shared_ptr<ui::SegmentedControl>& genderSegmentedControl() const { return genderSegmentedControl_; }
    const std::shared_ptr<ui::DatePicker>& birthdayPicker() const { return birthdayPicker_; }
    const std::shared_ptr<ui::Label>& errorMsgLabel() const { return errorMsgLabel_; }

private:
    std::shared_ptr<ui::Label> genderLabel_, birthdayLabel_, errorMsgLabel_;
    std::shared_ptr<ui::SegmentedControl> genderSegmentedControl_;
    std::shared_ptr<ui::DatePicker> birthdayPicker_;
};
