/*
 * Builds the gender and birthday controls, fills them from the shared user record and writes the
 * rider's choices back. A change of either control goes straight into the record, the date by way
 * of UTCDateFromDate. canGoNext reads the picker once more, stores the date and checks the age.
 * viewDidLoad has to run first, since it makes the controls the other methods use.
 */
#include "app/login/KVRegisterUserInfoViewController.h"

#include <ctime>

#include "app/stylesheet/KVStyleSheet.h"
#include "framework/formatter/KVLocalizedText.h"
#include "framework/records/KVLoginUserModel.h"
#include "platform/MainLoop.h"
#include "ui/PickerView.h"

KVRegisterUserInfoViewController::KVRegisterUserInfoViewController(std::shared_ptr<KVLoginUserModel> userModel,
                                                                   int loginModuleType)
    : KVRegisterViewController(std::move(userModel), "KVRegisterUserInfoViewController", loginModuleType) {}

std::shared_ptr<KVRegisterViewController> KVRegisterUserInfoViewController::create(
    std::shared_ptr<KVLoginUserModel> userModel, int mode) {
    return std::make_shared<KVRegisterUserInfoViewController>(std::move(userModel), mode);
}

// localtime_r yields the fields the phone shows and timegm reads them as UTC: at UTC+1, local
// midnight of 1 January 1970 is -3600 and becomes 0. The fraction lost in the cast to time_t is
// added back.
platform::Date KVRegisterUserInfoViewController::UTCDateFromDate(platform::Date date) {
    const std::time_t t = static_cast<std::time_t>(date.secondsSince1970);
    std::tm tm{};
    localtime_r(&t, &tm);
    return platform::Date{static_cast<double>(timegm(&tm)) + (date.secondsSince1970 - double(t))};
}

double KVRegisterUserInfoViewController::defaultBirthday(double now) {
    const std::time_t t = static_cast<std::time_t>(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    tm.tm_year -= 13;
    // mktime normalises days past the month's end, so 25 January plus 10 becomes 4 February.
    // Thirteen years hold at most 4 leap days, so the age is at most 4745 + 4 - 10 = 4739 days,
    // below the 4745 canGoNext asks for.
    tm.tm_mday += 10;
    // Lets mktime work out daylight saving for the new date; today's flag could shift the result
    // by an hour.
    tm.tm_isdst = -1;
    return static_cast<double>(std::mktime(&tm));
}

void KVRegisterUserInfoViewController::viewDidLoad() {
    KVRegisterViewController::viewDidLoad();
    const float w = view()->bounds().width();
    const ui::Color color = textColor();
    genderLabel_ = makeLabel({20, 85, w - 40, 21}, color);
    genderSegmentedControl_ = std::make_shared<ui::SegmentedControl>(std::vector<std::string>{
        KVLocalizedString("Female", "Female"), KVLocalizedString("Male", "Male")});
    genderSegmentedControl_->setFrame({20, 110, w - 40, 36});
    genderSegmentedControl_->setTintColor(ui::Color::rgb255(65, 46, 34));
    birthdayLabel_ = makeLabel({20, 156, w - 40, 21}, color);
    birthdayPicker_ = std::make_shared<ui::DatePicker>(ui::Rect{0, 180, w, ui::PickerView::kHeight});
    birthdayPicker_->setDatePickerMode(ui::DatePicker::Mode::Date);
    errorMsgLabel_ = makeLabel({20, 60, w - 40, 21}, ui::Color::rgb255(200, 30, 30));
    errorMsgLabel_->setFont(ui::Font::bold(13));
    for (const ui::View::Ptr& v : std::initializer_list<ui::View::Ptr>{genderLabel_, genderSegmentedControl_,
                                                                        birthdayLabel_, birthdayPicker_, errorMsgLabel_})
        view()->addSubview(v);
    // The controller owns the controls and they keep these handlers, so a shared pointer here
    // would form a cycle.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    auto self = [weak] { return std::static_pointer_cast<KVRegisterUserInfoViewController>(weak.lock()); };
    genderSegmentedControl_->addTarget([self](ui::Control&) { if (auto s = self()) s->genderChanged(); },
                                       ui::ValueChanged);
    birthdayPicker_->addTarget([self](ui::Control&) { if (auto s = self()) s->birthdayPickerChanged(); },
                               ui::ValueChanged);

    // Segment 0 (Female) stands for gender 1 and segment 1 (Male) for gender 0; genderChanged must
    // keep the same mapping.
    genderSegmentedControl_->setSelectedSegmentIndex(userModel()->gender() == 0 ? 1 : 0);
    const double now = platform::MainLoop::main().now();
    birthdayPicker_->setMaximumDate(now);
    if (const auto& birthday = userModel()->birthday())
        birthdayPicker_->setDate(birthday->secondsSince1970, true);
    else
        birthdayPicker_->setDate(defaultBirthday(now), true);
    errorMsgLabel_->setText("");
    KVStyleSheet::globalStyleSheet()->styleElementWithStyles(*this, "KVRegisterUserInfoViewController");
    genderLabel_->setText(KVLocalizedString("Gender", "Gender"));
    birthdayLabel_->setText(KVLocalizedString("Birthday", "Birthday"));
    sendStepEvent("Register.Step.GenderBirthday");
}

void KVRegisterUserInfoViewController::genderChanged() {
    userModel()->setGender(genderSegmentedControl_->selectedSegmentIndex() == 0 ? 1 : 0);
}

void KVRegisterUserInfoViewController::birthdayPickerChanged() {
    userModel()->setBirthday(UTCDateFromDate(platform::Date{birthdayPicker_->date()}));
}

bool KVRegisterUserInfoViewController::canGoNext() {
    const platform::Date birthday = UTCDateFromDate(platform::Date{birthdayPicker_->date()});
    // Stored even if the step then refuses, and also when the picker was never moved and sent no
    // change.
    userModel()->setBirthday(birthday);
    // The comparison is strict: a birthday exactly 4745 days before now is still refused.
    if (birthday.secondsSince1970 < platform::MainLoop::main().now() - kMinimumAgeSeconds) {
        errorMsgLabel_->setText("");
        return true;
    }
    errorMsgLabel_->setText(KVLocalizedString("You must be older than 13.", "You must be older than 13."));
    return false;
}
