#pragma once
// The editor of what a ride's measures don't tell: feeling, weather and surface, the outdoor
// temperature, average and maximum heart rate and cadence, and a note. Done writes the values
// into the ride, stores them and, when asked and possible, sends them to the web service; the
// opener hears the end through its finish delegate (the editor never dismisses itself). Without
// a done button the editor saves as it leaves the screen. Main thread only.
#include <memory>
#include <string>

#include "app/detail/AdditionalSessionInfoPicker.h"
#include "app/elements/VisualOptionView.h"
#include "platform/NotificationCenter.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/PickerView.h"
#include "ui/ScrollView.h"
#include "ui/TextField.h"
#include "ui/ViewController.h"

class KVSession;
class AdditionalSessionInfoViewController;

class AdditionalSessionInfoDelegate {
public:
    virtual ~AdditionalSessionInfoDelegate() = default;
    virtual void additionalSessionInfoDidFinish(AdditionalSessionInfoViewController& editor) = 0;
};

class AdditionalSessionInfoViewController : public ui::ViewController,
                                            public VisualOptionViewDelegate,
                                            public AdditionalSessionInfoPickerDelegate,
                                            public ui::TextFieldDelegate {
public:
    static constexpr float kTabBarHeight = 49;
    // Feeling codes of the options left to right, and the option of each code.
    static constexpr int kFeelingCodeOfOption[5] = {0, 4, 1, 2, 3};
    static constexpr int kFeelingOptionOfCode[5] = {0, 2, 3, 4, 1};

    AdditionalSessionInfoViewController();  // from the layout "AdditionalSessionInfoViewController"
    ~AdditionalSessionInfoViewController() override;
    std::string className() const override { return "AdditionalSessionInfoViewController"; }

    const std::shared_ptr<KVSession>& sessionData() const { return sessionData_; }
    void setSessionData(std::shared_ptr<KVSession> s) { sessionData_ = std::move(s); }
    void setFinishDelegate(std::weak_ptr<AdditionalSessionInfoDelegate> d) { finishDelegate_ = std::move(d); }
    bool showDoneButton() const { return showDoneButton_; }
    void setShowDoneButton(bool on) { showDoneButton_ = on; }
    bool uploadWhenFinished() const { return uploadWhenFinished_; }
    void setUploadWhenFinished(bool on) { uploadWhenFinished_ = on; }
    bool presentWithinTabbar() const { return presentWithinTabbar_; }
    void setPresentWithinTabbar(bool on) { presentWithinTabbar_ = on; }
    void setHideCadence(bool on) { hideCadence_ = on; }
    void setHideCadenceAndHeartrate(bool on) { hideCadenceAndHeartrate_ = on; }
    bool isDirty() const { return isDirty_; }
    // The last save could not be stored: the ride kept what it had, the editor what was entered.
    bool hasUnsavedValues() const { return notSaved_; }
    const std::shared_ptr<AdditionalSessionInfoPicker>& currentPickerDataSource() const { return currentPickerDataSource_; }

    // Working values.
    float temperature() const { return temperature_; }
    int avgHeartRate() const { return avgHeartRate_; }
    int maxHeartRate() const { return maxHeartRate_; }
    int avgCadence() const { return avgCadence_; }
    int maxCadence() const { return maxCadence_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void doneClicked();
    void showPicker(ui::Button* button);
    void hidePicker();
    void additionalSessionInfoUploadDone(const platform::Value& answer);
    void networkConnectingFailed(const platform::Notification& n);
    void uploadFailed(const std::string& reason);
    void keyboardWillShow(const platform::Notification& n);
    void keyboardWillHide();

    void pickerSelectedValue(AdditionalSessionInfoPicker& picker, float value) override;
    void visualOptionViewDidSelectIndex(VisualOptionView& view, int index) override;
    void textFieldDidBeginEditing(ui::TextField& tf) override { activeField_ = &tf; }
    void textFieldDidEndEditing(ui::TextField&) override { activeField_ = nullptr; }
    bool textFieldShouldReturn(ui::TextField& tf) override;

    const std::shared_ptr<VisualOptionView>& feelingOptions() const { return feeling_; }
    const std::shared_ptr<VisualOptionView>& weatherOptions() const { return weather_; }
    const std::shared_ptr<VisualOptionView>& surfaceOptions() const { return surface_; }
    const std::shared_ptr<ui::Button>& temperatureButton() const { return temperatureButton_; }
    const std::shared_ptr<ui::Button>& avgHeartRateButton() const { return avgHeartRateButton_; }
    const std::shared_ptr<ui::Button>& maxHeartRateButton() const { return maxHeartRateButton_; }
    const std::shared_ptr<ui::Button>& avgCadenceButton() const { return avgCadenceButton_; }
    const std::shared_ptr<ui::Button>& maxCadenceButton() const { return maxCadenceButton_; }
    const std::shared_ptr<ui::TextField>& noteField() const { return noteField_; }
    const std::shared_ptr<ui::ScrollView>& scrollView() const { return scrollView_; }
    const std::shared_ptr<ui::PickerView>& pickerView() const { return pickerView_; }
    const std::shared_ptr<ui::Label>& pickerHeadline() const { return pickerHeadline_; }
    const std::shared_ptr<ui::Label>& temperatureUnitLabel() const { return temperatureUnit_; }
    const std::shared_ptr<ui::View>& activityView() const { return activityView_; }
    ui::Button* currentButtonToPick() const { return currentButtonToPick_; }

private:
    void localizeUI();
    void registerDelegates();
    std::string temperatureText(float celsius) const;
    void finish();
    std::shared_ptr<ui::Button> valueButton(const ui::Rect& frame);

    std::shared_ptr<KVSession> sessionData_;
    std::weak_ptr<AdditionalSessionInfoDelegate> finishDelegate_;
    bool showDoneButton_ = false, uploadWhenFinished_ = false, presentWithinTabbar_ = false;
    bool hideCadence_ = false, hideCadenceAndHeartrate_ = false;
    bool isDirty_ = false, keyboardIsShown_ = false, finished_ = false, saved_ = false, notSaved_ = false;
    float keyboardShrink_ = 0;  // points the scroll view gave up to the keyboard
    float temperature_ = -1000;
    int avgHeartRate_ = -1, maxHeartRate_ = -1, avgCadence_ = -1, maxCadence_ = -1;

    std::shared_ptr<ui::ScrollView> scrollView_;
    std::shared_ptr<ui::View> contentView_, pickerPanel_, activityView_;
    std::shared_ptr<VisualOptionView> feeling_, weather_, surface_;
    std::shared_ptr<ui::Button> temperatureButton_, avgHeartRateButton_, maxHeartRateButton_, avgCadenceButton_,
        maxCadenceButton_;
    std::shared_ptr<ui::TextField> noteField_;
    std::shared_ptr<ui::Label> temperatureUnit_, pickerHeadline_;
    std::vector<std::shared_ptr<ui::Label>> captions_;  // in localizeUI order
    std::shared_ptr<ui::PickerView> pickerView_;
    std::shared_ptr<AdditionalSessionInfoPicker> currentPickerDataSource_;
    ui::Button* currentButtonToPick_ = nullptr;
    ui::TextField* activeField_ = nullptr;
    platform::ObserverBag observers_;
};
