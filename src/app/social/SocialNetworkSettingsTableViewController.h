#pragma once
// The "Social" settings screen: the microblogging account (checked with the service when the
// rider finishes typing), the social-network connection (connect or log out), and the post
// mode of each network, chosen on a pushed chooser. Changes go out as "kAppSettingChanged";
// the password travels only that way, into the settings' secret store.
//
// Built by class name (ui::ControllerRegistry) for the settings tab; the share actions push it
// when their network is not set up.
#include <memory>
#include <string>
#include <vector>

#include "app/social/SocialNetworkSettingsDelegate.h"
#include "platform/NotificationCenter.h"
#include "platform/Value.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Switch.h"
#include "ui/TableView.h"
#include "ui/TextField.h"
#include "ui/ViewController.h"

class SocialNetworkSettingsTableViewController : public ui::ViewController,
                                                 public ui::TableViewDataSource,
                                                 public ui::TableViewDelegate,
                                                 public ui::TextFieldDelegate {
public:
    static constexpr const char* kClassName = "SocialNetworkSettingsTableViewController";
    static constexpr int kFacebookButtonLogout = 1;
    static constexpr int kFacebookButtonConnect = 2;
    static constexpr float kHeadRowHeight = 30;     // points: head and "Post mode" rows
    static constexpr float kTwitterCellHeight = 88;  // points: the two fields
    static constexpr float kFacebookCellHeight = 54;
    static constexpr float kSectionFooterHeight = 10;

    // Registers the screen and its chooser under their class names.
    static void registerLayout();

    SocialNetworkSettingsTableViewController();
    ~SocialNetworkSettingsTableViewController() override;
    std::string className() const override { return kClassName; }

    std::shared_ptr<SocialNetworkSettingsDelegate> finishDelegate() const { return finishDelegate_.lock(); }
    void setFinishDelegate(std::weak_ptr<SocialNetworkSettingsDelegate> d) { finishDelegate_ = std::move(d); }

    void viewDidLoad() override;

    void updatePostModeCells();
    void checkTwitterCredentials();
    // The service's answer to the check: a value read as a boolean; a failure other than a
    // refusal carries its reason (TwitterModule::failureReasonOfAnswer).
    void twitterCredentialCheckFinishedWithSuccess(const platform::Value& success);
    void settingsChanged();
    void initFacebookConnect();
    void fbConnected();
    void fbDisconnected();
    void facebookButtonClick();

    // Outlets.
    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    const std::shared_ptr<ui::TextField>& twitterUsername() const { return twitterUsername_; }
    const std::shared_ptr<ui::TextField>& twitterPassword() const { return twitterPassword_; }
    const std::shared_ptr<ui::Button>& facebookButton() const { return facebookButton_; }
    const std::shared_ptr<ui::Switch>& facebookPostMapSwitch() const { return facebookPostMapSwitch_; }
    const std::shared_ptr<ui::TableViewCell>& twitterPostModeCell() const { return twitterPostModeCell_; }
    const std::shared_ptr<ui::TableViewCell>& facebookPostModeCell() const { return facebookPostModeCell_; }
    const std::vector<std::vector<std::shared_ptr<ui::TableViewCell>>>& tableCells() const { return tableCells_; }

    // Table.
    int numberOfSectionsInTableView(ui::TableView& tv) override;
    int tableViewNumberOfRowsInSection(ui::TableView& tv, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) override;
    float tableViewHeightForRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) override;
    std::optional<ui::IndexPath> tableViewWillSelectRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) override;

    // Text fields.
    void textFieldDidBeginEditing(ui::TextField& tf) override;
    bool textFieldShouldReturn(ui::TextField& tf) override;

private:
    void buildOutlets();
    void localizeUI();
    void showFacebookButton(int tag);

    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<ui::TableViewCell> twitterCell_, facebookCell_, facebookPostMapCell_;
    std::shared_ptr<ui::TextField> twitterUsername_, twitterPassword_;
    std::shared_ptr<ui::Button> facebookButton_;
    std::shared_ptr<ui::Switch> facebookPostMapSwitch_;
    std::shared_ptr<ui::TableViewCell> twitterHeaderCell_, facebookHeaderCell_, twitterPostModeCell_, facebookPostModeCell_;
    std::vector<std::vector<std::shared_ptr<ui::TableViewCell>>> tableCells_;
    std::vector<std::string> sectionHeaders_;
    std::weak_ptr<SocialNetworkSettingsDelegate> finishDelegate_;
    int checkPending_ = 0;  // credential checks asked and not yet answered
    platform::ObserverBag observers_;
};
