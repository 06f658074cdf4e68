#pragma once
// The table screen of one specifier file: one section per file section, one row per entry,
// each row a control bound to a setting. Every change is written to the store and announced
// with "kAppSettingChanged" (object: the setting's key, user info {key: value}); value lists,
// child screens, addresses and the mail sheet open from their rows; buttons, custom rows and
// section headers go to the delegate. Main thread only.
//
//   auto screen = std::make_shared<VESKAppSettingsViewController>();
//   screen->setFile("VoiceFeedback");
//   screen->setDelegate(self);  screen->setShowDoneButton(true);
#include <memory>
#include <optional>
#include <string>

#include "app/settingskit/VESKSettingsDelegate.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "ui/MailComposeViewController.h"
#include "ui/NavigationController.h"
#include "ui/Slider.h"
#include "ui/TableView.h"
#include "ui/TextField.h"
#include "ui/ViewController.h"

class VESKSettingsReader;
class VESKSettingsStore;
class VESKSpecifier;
class VESKSpecifierValuesViewController;
class VESKSwitch;
class VESKSlider;
class VESKTextField;
class KVVESKSegmentedControl;
class KVVESKControl;

class VESKAppSettingsViewController : public ui::ViewController,
                                      public ui::TableViewDataSource,
                                      public ui::TableViewDelegate,
                                      public ui::NavigationControllerDelegate,
                                      public ui::TextFieldDelegate,
                                      public ui::MailComposeDelegate {
public:
    static constexpr const char* kVolumeKey = "vfbVolumeValue";  // the music player's volume, no setting
    static constexpr const char* kDistanceKey = "vfbDistanceBetweenFeedback";  // titles in miles when imperial
    static constexpr float kPlayButtonSize = 44;    // points, square
    static constexpr float kHeaderTitleInset = 38;  // points less than the table's width
    static constexpr float kHeaderTitleExtra = 15;  // points added to the title's height
    static constexpr double kReloadDelay = 0.5;     // seconds after returning to the foreground
    static constexpr double kScrollAfterKeyboardDelay = 0.1;  // seconds

    // Made in code: no credits footer, no Done button.
    VESKAppSettingsViewController();
    // As loaded from the screen's layout: with the credits footer.
    static std::shared_ptr<VESKAppSettingsViewController> makeFromNib();
    ~VESKAppSettingsViewController() override;
    std::string className() const override { return "VESKAppSettingsViewController"; }

    std::shared_ptr<VESKSettingsDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<VESKSettingsDelegate> d) { delegate_ = std::move(d); }
    // A delegate that lives as long as this screen (the tab's, which nothing else holds).
    void setOwnedDelegate(std::shared_ptr<VESKSettingsDelegate> d) {
        delegate_ = d;
        ownedDelegate_ = std::move(d);
    }
    const std::string& file() const { return file_; }
    void setFile(const std::string& file);  // reads the file again on next use
    const std::shared_ptr<VESKSettingsReader>& settingsReader();
    const std::shared_ptr<VESKSettingsStore>& settingsStore();
    void setSettingsStore(std::shared_ptr<VESKSettingsStore> store) { store_ = std::move(store); }
    bool showCreditsFooter() const { return showCreditsFooter_; }
    void setShowCreditsFooter(bool on) { showCreditsFooter_ = on; }
    bool showDoneButton() const { return showDoneButton_; }
    void setShowDoneButton(bool on) { showDoneButton_ = on; }
    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    std::optional<ui::IndexPath> currentIndexPath() const { return currentIndexPath_; }
    ui::TextField* currentFirstResponder() const { return currentFirstResponder_; }
    ui::Slider* volumeSlider() const { return volumeSlider_; }
    // The screens opened from rows, kept for the next value list or child pane.
    const std::shared_ptr<VESKSpecifierValuesViewController>& valuesViewController() const { return valuesScreen_; }
    const std::shared_ptr<VESKAppSettingsViewController>& childSettingsViewController() const { return childScreen_; }

    // Ends the screen: editing, store, navigation delegate, then the delegate's settingsViewControllerDidEnd.
    void dismiss();
    void synchronizeSettings();
    void reload();  // the table again, kReloadDelay later

    // ---- control actions ----
    void toggledValue(VESKSwitch& toggle);
    void sliderChangedValue(VESKSlider& slider);
    void sliderDidTouchUpInside(VESKSlider& slider);
    void segmentedControlChangedValue(KVVESKSegmentedControl& control);
    void playSoundButtonTapped(KVVESKControl& button);
    void textChanged(VESKTextField& field);

    // ---- life cycle ----
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    // What the system does when it drops the view: the table and observers go.
    void viewDidUnload();

    // ---- table ----
    int numberOfSectionsInTableView(ui::TableView& tv) override;
    int tableViewNumberOfRowsInSection(ui::TableView& tv, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) override;
    std::string tableViewTitleForHeaderInSection(ui::TableView& tv, int section) override;
    std::string tableViewTitleForFooterInSection(ui::TableView& tv, int section) override;
    bool tableViewCanEditRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return false; }
    float tableViewHeightForRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) override;
    float tableViewHeightForHeaderInSection(ui::TableView& tv, int section) override;
    std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView& tv, int section) override;
    std::optional<ui::IndexPath> tableViewWillSelectRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) override;

    // ---- text fields, navigation, mail ----
    bool textFieldShouldBeginEditing(ui::TextField& tf) override;
    void textFieldDidBeginEditing(ui::TextField& tf) override;
    bool textFieldShouldReturn(ui::TextField& tf) override;
    void textFieldDidEndEditing(ui::TextField& tf) override;
    void willShowViewController(ui::NavigationController& nav, ui::ViewController& vc, bool animated) override;
    void mailComposeControllerDidFinishWithResult(ui::MailComposeViewController& mc, ui::MailComposeResult result,
                                                  const std::string& error) override;

    // The credits line that ends the last footer when the credits footer is on.
    static std::string creditsLine();

protected:
    // The child screen of a file child pane: an object of this screen's own class.
    virtual std::shared_ptr<VESKAppSettingsViewController> makeChildSettingsScreen();

private:
    template <class T> std::weak_ptr<T> weakAs() {
        return std::shared_ptr<T>(ui::ViewController::shared_from_this(), static_cast<T*>(this));
    }
    platform::Value storeValue(const VESKSpecifier& s);
    void postChange(const std::string& key, platform::Value value);
    // After a change the rider made: kept, or taken back to `before` and told why.
    void keepChange(const std::string& key, const platform::Value& before);
    void openValueList(const std::shared_ptr<VESKSpecifier>& s, const ui::IndexPath& ip);
    void openChildPane(const std::shared_ptr<VESKSpecifier>& s, const ui::IndexPath& ip);
    void openMail(const VESKSpecifier& s);
    void tapButton(const VESKSpecifier& s);
    void volumeChanged();
    void keyboardWillShow(const platform::Notification& n);
    void keyboardWillHide(const platform::Notification& n);
    std::string childPaneText(const VESKSpecifier& s);

    std::weak_ptr<VESKSettingsDelegate> delegate_;
    std::shared_ptr<VESKSettingsDelegate> ownedDelegate_;
    std::string file_ = "Root";
    std::shared_ptr<VESKSettingsReader> reader_;
    std::shared_ptr<VESKSettingsStore> store_;
    bool showCreditsFooter_ = false, showDoneButton_ = false;
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<VESKSpecifierValuesViewController> valuesScreen_;
    std::shared_ptr<VESKAppSettingsViewController> childScreen_;
    bool viewListMade_ = false;
    std::optional<ui::IndexPath> currentIndexPath_, topRowWhenEditing_;
    ui::TextField* currentFirstResponder_ = nullptr;
    ui::Slider* volumeSlider_ = nullptr;
    platform::ObserverToken volumeObserver_;
    platform::ObserverBag shownObservers_;
    platform::ObserverToken keyboardShowObserver_;
};
