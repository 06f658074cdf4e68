#pragma once
// What the settings tab does beyond its settings: the account header, the shop and
// cross-promotion rows, logout, rating, invitation, the user's own data, deleting the offline
// maps, and the default sport type. It is the delegate the kit hands to child screens (the
// sport chooser among them) and the delegate of the login module in its edit mode. Never shown.
// Main thread only.
//
//   auto tab = SettingsDelegate::makeSettingsTab();   // the Root screen with its delegate
#include <memory>
#include <string>

#include "ui/Label.h"  // before the login module header, which uses it
#include "app/login/KVLoginModuleViewController.h"
#include "app/settingskit/VESKSettingsDelegate.h"
#include "app/settingsscreens/SportTypeTableViewController.h"
#include "ui/AlertView.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/MailComposeViewController.h"
#include "ui/TableViewCell.h"
#include "ui/ViewController.h"

class VESKAppSettingsViewController;

class CrossPromoCell : public ui::TableViewCell {
public:
    CrossPromoCell();
    std::string className() const override { return "CrossPromoCell"; }
    void layoutSubviews() override;
    std::shared_ptr<ui::Label> crossPromoLabel;
    std::shared_ptr<ui::Button> crossPromoButton;
    std::shared_ptr<ui::View> crossPromoChevron;
};

class SensorShopCell : public ui::TableViewCell {
public:
    SensorShopCell();
    std::string className() const override { return "SensorShopCell"; }
    void layoutSubviews() override;
    std::shared_ptr<ui::Button> sensorShopCellButton;
    std::shared_ptr<ui::Label> sensorShopCellLabel;
};

class SettingsDelegate : public ui::ViewController,
                         public VESKSettingsDelegate,
                         public SportTypeTableViewDelegate,
                         public KVLoginModuleViewControllerDelegate,
                         public ui::MailComposeDelegate,
                         public ui::AlertViewDelegate {
public:
    enum AlertTag { kLogoutAlert = 0, kDeleteOfflineMapsAlert = 2 };
    static constexpr float kHeaderHeight = 30;         // points, the "userName" section
    static constexpr float kCrossPromoRowHeight = 61;  // points
    static constexpr float kCustomRowHeight = 150;     // points, every other custom row
    static constexpr float kShopButtonCap = 10;        // points, the stretched shop button's edges

    // The settings tab: the file "Root" with a new delegate, no credits footer, the title
    // "Settings". The screen keeps its delegate alive.
    static std::shared_ptr<VESKAppSettingsViewController> makeSettingsTab();
    // The screens the specifier files open by class name.
    static void registerSettingsScreens();

    explicit SettingsDelegate(std::weak_ptr<VESKAppSettingsViewController> viewController);
    std::string className() const override { return "SettingsDelegate"; }
    std::shared_ptr<VESKAppSettingsViewController> viewController() const { return viewController_.lock(); }

    // ---- the settings screen ----
    void settingsViewControllerDidEnd(VESKAppSettingsViewController&) override {}
    std::optional<float> tableViewHeightForHeaderForKey(ui::TableView& tv, const std::string& key) override;
    std::shared_ptr<ui::View> tableViewViewForHeaderForKey(ui::TableView& tv, const std::string& key) override;
    std::optional<float> tableViewHeightForSpecifier(ui::TableView& tv, VESKSpecifier& specifier) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForSpecifier(ui::TableView& tv, VESKSpecifier& specifier) override;
    bool handlesButtonTaps() const override { return true; }
    void settingsViewControllerButtonTappedForKey(VESKAppSettingsViewController& sender, const std::string& key) override;

    // ---- the sport chooser, the login module, the mail sheet, alerts ----
    void sportTypeTableViewDidFinishWithSportType(SportTypeTableViewController& chooser, std::int32_t type) override;
    void sportTypeTableViewCanceled(SportTypeTableViewController&) override {}
    // Stores the edited data in the current user's row; a row that could not be written leaves
    // the user as it was and answers why.
    std::string loginModuleViewControllerSaveUserModel(KVLoginModuleViewController& vc,
                                                       const std::shared_ptr<KVLoginUserModel>& model) override;
    void loginModuleViewControllerDidFinishWithUserModel(KVLoginModuleViewController& vc,
                                                         const std::shared_ptr<KVLoginUserModel>& model) override;
    std::string userChangedTo(const std::shared_ptr<KVLoginUserModel>&) override { return {}; }
    void mailComposeControllerDidFinishWithResult(ui::MailComposeViewController& mc, ui::MailComposeResult result,
                                                  const std::string& error) override;
    void alertViewClickedButtonAtIndex(ui::AlertView& alert, int index) override;

    void crossPromoButtonClicked();
    void sensorShopButtonClicked();
    void userDataWasUpdatedOnServer(const platform::Value& result);
    // The header's text: the user's name, or that nobody is logged in.
    static std::string userNameHeaderText();

private:
    template <class T> std::shared_ptr<T> selfAs() {
        return std::shared_ptr<T>(ui::ViewController::shared_from_this(), static_cast<T*>(this));
    }
    void logoutTapped();
    void inviteFriends();
    void editUserData();

    std::weak_ptr<VESKAppSettingsViewController> viewController_;
};
