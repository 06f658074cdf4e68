/*
 * Runs the "Social" screen: account fields for the microblogging service, a connect button for the
 * social network, and a post mode row for each. The cells are built once in viewDidLoad and kept
 * in a table of sections and rows, which the table methods index directly. An entered account is
 * checked with the service first and goes out as a setting change only when accepted, or unchecked
 * when a field is empty. The connect button follows the connect and disconnect notifications. Post
 * modes are chosen on a pushed screen, whose callback makes this one read the settings again.
 */
#include "app/social/SocialNetworkSettingsTableViewController.h"

#include <algorithm>
#include <cmath>

#include "app/settings/FennowlarkSettings.h"
#include "app/social/SocialNetworkModeTableViewController.h"
#include "app/stylesheet/KVStyleSheet.h"
#include "app/tools/Tools.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkDelegate.h"
#include "framework/core/KVFrameworkSettings.h"
#include "framework/core/KVNotifications.h"
#include "framework/formatter/KVLocalizedText.h"
#include "framework/records/KVUser.h"
#include "framework/server/KVServerCallback.h"
#include "framework/social/FacebookModule.h"
#include "framework/social/TwitterModule.h"
#include "ui/ActivityOverlayView.h"
#include "ui/ControllerRegistry.h"
#include "ui/ImageLibrary.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/TextMeasurer.h"

namespace {

// Section and row numbers are positions in tableCells_ as viewDidLoad fills it; both sections have
// the same three rows, so a change of order there must be made here too.
constexpr int kTwitterSection = 0;
constexpr int kFacebookSection = 1;
constexpr int kPostModeRow = 2;
constexpr float kFieldInset = 10;   // points from the cell's edges
constexpr float kFieldHeight = 31;  // points
constexpr float kButtonHeight = 37;

std::shared_ptr<KVFrameworkSettings> socialSettings() { return KVFramework::sharedKVFramework()->settings(); }

// A value row whose title keeps its whole width: a long mode name is shortened, not "Post mode".
class TitleFirstCell : public ui::TableViewCell {
public:
    TitleFirstCell() : ui::TableViewCell(ui::TableViewCellStyle::Value1, {}) {}
    // Gives the title the width its text needs and the value the rest. With the title at 10, a
    // text 80 wide and the right edge at 290, the title ends at 90 and the value runs from 100 to
    // 290.
    void layoutSubviews() override {
        ui::TableViewCell::layoutSubviews();
        auto* detail = detailTextLabel();
        // A row without a value, such as the two header rows, keeps the base layout.
        if (!detail || detail->text().empty()) return;
        const ui::Rect title = textLabel().frame();
        const ui::Rect value = detail->frame();
        const float right = value.maxX();
        // Rounded up, because a width even a fraction too small could shorten the title.
        const float needed = std::ceil(ui::TextMeasurer::current().width(textLabel().text(), textLabel().font()));
        const float titleWidth = std::min(needed, right - title.x());
        textLabel().setFrame(ui::Rect(title.x(), title.y(), titleWidth, title.height()));
        const float left = title.x() + titleWidth + kFieldInset;
        // A title that fills the whole row would leave the value a width of -10, hence the lower
        // limit of 0.
        detail->setFrame(ui::Rect(left, value.y(), std::max(0.0f, right - left), value.height()));
        detail->setTextAlignment(ui::TextAlignment::Right);
    }
};

std::shared_ptr<ui::TableViewCell> valueCell(const std::string& text) {
    auto cell = std::make_shared<TitleFirstCell>();
    cell->textLabel().setText(text);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    return cell;
}

}  // namespace

// Makes both screens available by name. The post mode row asks for its chooser this way, so the
// name used there has to match the one registered here.
void SocialNetworkSettingsTableViewController::registerLayout() {
    auto& registry = ui::ControllerRegistry::shared();
    registry.add(kClassName, [] { return std::make_shared<SocialNetworkSettingsTableViewController>(); });
    registry.add("SocialNetworkModeTableViewController", [] { return std::make_shared<SocialNetworkModeTableViewController>(); });
}

SocialNetworkSettingsTableViewController::SocialNetworkSettingsTableViewController() : ui::ViewController(kClassName) {}

SocialNetworkSettingsTableViewController::~SocialNetworkSettingsTableViewController() {
    // Nobody is left to take the check's answer: its "Loading ..." must not stay behind.
    if (checkPending_) Tools::hideActivityIndicator();
}

// The interface resource's outlets: the table, the two account fields, the connect button and
// the map switch (whose cell the table does not show).
void SocialNetworkSettingsTableViewController::buildOutlets() {
    // Everything below is sized from the view's current width; of these views only the table is
    // told to follow later changes.
    const float width = view()->bounds().width();
    tableView_ = std::make_shared<ui::TableView>(view()->bounds(), ui::TableViewStyle::Grouped);
    tableView_->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    view()->addSubview(tableView_);

    const float fieldWidth = width - 2 * ui::TableView::kGroupedInset - 2 * kFieldInset;
    twitterCell_ = ui::TableViewCell::make(ui::TableViewCellStyle::Default, "twitterCell");
    twitterCell_->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    twitterCell_->setFrame(ui::Rect(0, 0, width, kTwitterCellHeight));
    twitterUsername_ = std::make_shared<ui::TextField>(ui::Rect(kFieldInset, 8, fieldWidth, kFieldHeight));
    twitterUsername_->setAutocapitalizationType(ui::AutocapitalizationType::None);
    twitterUsername_->setAutocorrectionType(ui::AutocorrectionType::No);
    twitterUsername_->setReturnKeyType(ui::ReturnKeyType::Done);
    // The second field starts 10 points below the first: 8 + 31 + 10 = 49, so it ends at 80.
    twitterPassword_ = std::make_shared<ui::TextField>(ui::Rect(kFieldInset, 8 + kFieldHeight + 10, fieldWidth, kFieldHeight));
    twitterPassword_->setSecureTextEntry(true);
    twitterPassword_->setReturnKeyType(ui::ReturnKeyType::Done);
    twitterCell_->contentView().addSubview(twitterUsername_);
    twitterCell_->contentView().addSubview(twitterPassword_);

    facebookCell_ = ui::TableViewCell::make(ui::TableViewCellStyle::Default, "facebookCell");
    facebookCell_->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    facebookCell_->setFrame(ui::Rect(0, 0, width, kFacebookCellHeight));
    facebookButton_ = ui::Button::make(ui::Button::Type::RoundedRect,
                                       ui::Rect(kFieldInset, (kFacebookCellHeight - kButtonHeight) / 2, fieldWidth, kButtonHeight));
    // Weak, because the screen owns the button and the button owns this handler: a strong pointer
    // would form a cycle and the screen would never be destroyed.
    std::weak_ptr<SocialNetworkSettingsTableViewController> weak =
        std::static_pointer_cast<SocialNetworkSettingsTableViewController>(shared_from_this());
    facebookButton_->addTarget(
        [weak](ui::Control&) {
            if (auto self = weak.lock()) self->facebookButtonClick();
        },
        ui::TouchUpInside);
    facebookCell_->contentView().addSubview(facebookButton_);

    facebookPostMapCell_ = ui::TableViewCell::make(ui::TableViewCellStyle::Default, "facebookPostMapCell");
    facebookPostMapSwitch_ = std::make_shared<ui::Switch>();
    facebookPostMapCell_->setAccessoryView(facebookPostMapSwitch_);
}

void SocialNetworkSettingsTableViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    // Must come first, since the rest of the method uses the outlets without checking them.
    buildOutlets();
    auto self = std::static_pointer_cast<SocialNetworkSettingsTableViewController>(shared_from_this());

    twitterHeaderCell_ = valueCell("Twitter");
    facebookHeaderCell_ = valueCell("Facebook");
    // Created without a title; localizeUI fills it in at the end of loading.
    twitterPostModeCell_ = valueCell({});
    facebookPostModeCell_ = valueCell({});
    facebookHeaderCell_->textLabel().setTextColor(ui::Color::white(0.15f));
    // Takes over the colour a fresh value cell has, so it has to be read from a cell that has not
    // been styled yet.
    twitterHeaderCell_->textLabel().setTextColor(twitterPostModeCell_->textLabel().textColor());
    // These two rows open the chooser, so they get an arrow and undo the "no selection" that
    // valueCell sets.
    for (const auto& cell : {twitterPostModeCell_, facebookPostModeCell_}) {
        cell->setAccessoryType(ui::TableViewCellAccessory::DisclosureIndicator);
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Gray);
        if (auto* detail = cell->detailTextLabel()) detail->setTextColor(ui::Color::white(0.3f));
    }
    // The rows must be in place before the table gets its data source, because the table methods
    // answer from this list.
    tableCells_ = {{twitterHeaderCell_, twitterCell_, twitterPostModeCell_},
                   {facebookHeaderCell_, facebookCell_, facebookPostModeCell_}};
    sectionHeaders_ = {"Twitter", "Facebook"};

    tableView_->setSectionHeaderHeight(0);
    tableView_->setSectionFooterHeight(kSectionFooterHeight);
    twitterUsername_->setBackgroundColor(ui::Color::clear());
    twitterPassword_->setBackgroundColor(ui::Color::clear());
    tableView_->setBackgroundColor(ui::Color::clear());
    tableView_->setBackgroundView(nullptr);
    tableView_->setSeparatorStyle(ui::TableViewSeparatorStyle::None);
    tableView_->setSeparatorColor(ui::Color::clear());
    tableView_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    tableView_->setTableDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    twitterUsername_->setDelegate(std::static_pointer_cast<ui::TextFieldDelegate>(self));
    twitterPassword_->setDelegate(std::static_pointer_cast<ui::TextFieldDelegate>(self));
    const auto background = ui::Color::withPattern(ui::ImageLibrary::shared().image("default_bg.png"));
    // Inside a navigation controller the pattern goes on that controller's view, and this screen's
    // own background is not set here.
    if (auto* nav = navigationController()) nav->view()->setBackgroundColor(background);
    else view()->setBackgroundColor(background);

    // Without settings the fields stay empty and the screen still loads.
    if (auto settings = socialSettings()) {
        twitterUsername_->setText(settings->twitterUsername());
        twitterPassword_->setText(settings->twitterPassword());
        facebookPostMapSwitch_->setOn(settings->showMapInFacebookPosts());
    }
    updatePostModeCells();
    initFacebookConnect();

    auto& center = platform::NotificationCenter::defaultCenter();
    // The handlers hold the screen weakly, so being registered does not keep it alive.
    std::weak_ptr<SocialNetworkSettingsTableViewController> weak = self;
    center.observe(observers_, kNotifyFacebookConnected, nullptr, [weak](const platform::Notification&) {
        if (auto s = weak.lock()) s->fbConnected();
    });
    center.observe(observers_, kNotifyFacebookDisconnected, nullptr, [weak](const platform::Notification&) {
        if (auto s = weak.lock()) s->fbDisconnected();
    });
    localizeUI();
    KVStyleSheet::globalStyleSheet()->styleElementWithStyles(*this, kClassName);
}

// Writes to the cells and fields without checking them, so it can run only after they have been
// built.
void SocialNetworkSettingsTableViewController::localizeUI() {
    const std::string postMode = KVLocalizedString("Post mode", "Post mode");
    twitterPostModeCell_->textLabel().setText(postMode);
    facebookPostModeCell_->textLabel().setText(postMode);
    facebookPostMapCell_->textLabel().setText(KVLocalizedString(
        "Show map in posts", "Label for switch to choose if map should be included in facebook posts or not."));
    twitterUsername_->setPlaceholder(KVLocalizedString("Username", "Username"));
    twitterPassword_->setPlaceholder(KVLocalizedString("Password", "Password"));
    setTitle(KVLocalizedString("Social", "Social"));
}

// Runs at load and again after each choice in the chooser. Both texts are read afresh from the
// settings, so it need not know which network changed. A mode without a text shows as an empty
// value.
void SocialNetworkSettingsTableViewController::updatePostModeCells() {
    auto settings = socialSettings();
    if (!settings) return;
    if (auto* d = twitterPostModeCell_ ? twitterPostModeCell_->detailTextLabel() : nullptr)
        d->setText(SocialNetworkModeTableViewController::stringForSocialNetworkMode(settings->twitterPostMode()).value_or(""));
    if (auto* d = facebookPostModeCell_ ? facebookPostModeCell_->detailTextLabel() : nullptr)
        d->setText(SocialNetworkModeTableViewController::stringForSocialNetworkMode(settings->facebookPostMode()).value_or(""));
    if (tableView_) tableView_->reloadData();
}

// ---- the microblogging account

void SocialNetworkSettingsTableViewController::checkTwitterCredentials() {
    const std::string& user = twitterUsername_->text();
    const std::string& password = twitterPassword_->text();
    // An incomplete account cannot be checked, so it is passed on as it stands. This is also how
    // the rider removes an account: emptying a field sends the empty text as the new setting.
    if (user.empty() || password.empty()) {
        settingsChanged();
        return;
    }
    auto twitter = TwitterModule::sharedTwitterModule();
    // Left before the counter and the indicator are touched, so there is nothing to undo.
    if (!twitter) return;
    // Counted, and the indicator shown, before the request starts, so that even an immediate
    // answer finds both to take back. The destructor uses the count to tell whether an indicator
    // is still owed.
    ++checkPending_;
    Tools::showLoadingFor(*this);
    twitter->checkUserCredentialsForUsernameAndPasswordAndNotfiyTargetWithSelector(
        user, password,
        KVServerCallback::make(std::static_pointer_cast<SocialNetworkSettingsTableViewController>(shared_from_this()),
                               &SocialNetworkSettingsTableViewController::twitterCredentialCheckFinishedWithSuccess));
}

// Ends one check. The indicator goes away whatever the answer; after that a refusal only shows an
// error and leaves the stored account as it was, while a success sends the setting change and then
// tells the delegate.
void SocialNetworkSettingsTableViewController::twitterCredentialCheckFinishedWithSuccess(const platform::Value& success) {
    // The test keeps the count from going below zero if an answer arrives that was not counted.
    if (checkPending_ > 0) --checkPending_;
    Tools::hideActivityIndicator();
    // Left before the check answered (Back): a verdict has no screen to be shown on.
    const bool shown = isVisible();
    // The message is laid over the navigation controller's view where there is one, otherwise over
    // this screen.
    ui::View& host = navigationController() ? *navigationController()->view() : *view();
    // No setting change goes out on this path, and the delegate is not called either: it hears of
    // successes only.
    if (!success.toBool()) {
        if (!shown) return;
        // A refusal says the credentials are wrong; any other failure says what went wrong.
        const std::string reason = TwitterModule::failureReasonOfAnswer(success);
        ui::ActivityOverlayView::showError(host, reason.empty() ? KVLocalizedString("Credentials Wrong", "Credentials Wrong") : reason);
        return;
    }
    // Sent before the visibility test, so an accepted account is kept even if the rider has
    // already left the screen.
    settingsChanged();
    if (!shown) return;
    ui::ActivityOverlayView::showDone(host, KVLocalizedString("Credentials Ok", "Credentials Ok"));
    if (auto d = finishDelegate()) d->socialNetworkSettingsTableViewControllerDidFinishWithSuccess(*this, true);
}

// Sends both fields together, so that the user name and password change as a pair. This screen
// does not write to the settings itself.
void SocialNetworkSettingsTableViewController::settingsChanged() {
    platform::NotificationCenter::defaultCenter().post(
        FennowlarkSettings::kAppSettingChanged, this,
        platform::Dictionary{{"twitterUsername", twitterUsername_->text()}, {"twitterPassword", twitterPassword_->text()}});
}

// ---- the social-network connection

void SocialNetworkSettingsTableViewController::initFacebookConnect() {
    auto delegate = KVFramework::sharedKVFramework()->delegate();
    auto user = delegate ? delegate->currentUser() : nullptr;
    // A rider whose account is itself a Facebook one gets no connect button. With no delegate or
    // no current user the button is shown.
    if (user && user->isFacebookUser()) {
        facebookButton_->setHidden(true);
        return;
    }
    auto facebook = FacebookModule::sharedFacebookModule();
    // Logout is offered only once posting is permitted. A missing module or a missing permission
    // both lead to "Connect".
    showFacebookButton(facebook && facebook->postPermissionsGranted() ? kFacebookButtonLogout : kFacebookButtonConnect);
    facebookButton_->setHidden(false);
}

// Title and tag have to change together: the tag is what facebookButtonClick goes by, so a title
// set alone would promise the wrong action.
void SocialNetworkSettingsTableViewController::showFacebookButton(int tag) {
    facebookButton_->setTitle(tag == kFacebookButtonLogout ? KVLocalizedString("Logout from Facebook", "Logout from Facebook")
                                                           : KVLocalizedString("Connect to Facebook", "Connect to Facebook"));
    facebookButton_->setTag(tag);
}

// Also shows the button where initFacebookConnect had hidden it; fbDisconnected does the same.
void SocialNetworkSettingsTableViewController::fbConnected() {
    facebookButton_->setHidden(false);
    showFacebookButton(kFacebookButtonLogout);
}

void SocialNetworkSettingsTableViewController::fbDisconnected() {
    facebookButton_->setHidden(false);
    showFacebookButton(kFacebookButtonConnect);
}

// Starts the logout or the permission request according to the tag. The button is not relabelled
// here but when the matching notification arrives, so a request that brings no connection leaves
// it as it is.
void SocialNetworkSettingsTableViewController::facebookButtonClick() {
    // Ends typing in both fields first, since either may still have the keyboard open.
    twitterUsername_->endEditing(true);
    twitterPassword_->endEditing(true);
    auto facebook = FacebookModule::sharedFacebookModule();
    if (!facebook) return;
    if (facebookButton_->tag() == kFacebookButtonLogout) facebook->clearLocalAccessToken();
    else if (facebookButton_->tag() == kFacebookButtonConnect) facebook->requestPostPermissions();
}

// ---- the table

int SocialNetworkSettingsTableViewController::numberOfSectionsInTableView(ui::TableView&) {
    return static_cast<int>(tableCells_.size());
}

// An unknown section has no rows, while the cell method below throws for a position outside the
// list.
int SocialNetworkSettingsTableViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
    return section >= 0 && section < static_cast<int>(tableCells_.size())
               ? static_cast<int>(tableCells_[static_cast<std::size_t>(section)].size())
               : 0;
}

std::shared_ptr<ui::TableViewCell> SocialNetworkSettingsTableViewController::tableViewCellForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath& ip) {
    // Each position has its own lasting cell, so nothing is reused and the account fields keep
    // their text while the table reloads.
    auto cell = tableCells_.at(static_cast<std::size_t>(ip.section)).at(static_cast<std::size_t>(ip.row));
    KVStyleSheet::globalStyleSheet()->styleElementWithStyles(
        *cell, ip.row % 2 == 0 ? "General.tableView.cell" : "General.tableView.cell General.tableView.cell2");
    return cell;
}

float SocialNetworkSettingsTableViewController::tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& ip) {
    // Row 1 holds the account controls in both sections; headers and post mode rows share one
    // height.
    if (ip.row == 1) return ip.section == kTwitterSection ? kTwitterCellHeight : kFacebookCellHeight;
    return kHeadRowHeight;
}

std::optional<ui::IndexPath> SocialNetworkSettingsTableViewController::tableViewWillSelectRowAtIndexPath(
    ui::TableView&, const ui::IndexPath& ip) {
    // Returning nothing refuses the selection, so header and account rows do not react to a tap.
    if (ip.row == kPostModeRow) return ip;
    return std::nullopt;
}

void SocialNetworkSettingsTableViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) {
    // Done at once, so the row is not still highlighted when the rider comes back from the
    // chooser.
    tv.deselectRowAtIndexPath(ip, true);
    // Checked again, because this method does not depend on the selection having been filtered
    // before.
    if (ip.row != kPostModeRow) return;
    auto chooser = std::dynamic_pointer_cast<SocialNetworkModeTableViewController>(
        ui::ControllerRegistry::shared().make("SocialNetworkModeTableViewController"));
    // The registry gives nothing usable if the name is not registered or makes another type; the
    // chooser is then created directly.
    if (!chooser) chooser = std::make_shared<SocialNetworkModeTableViewController>();
    // Set before the push, because the chooser reads its network when it draws the rows and places
    // the checkmark.
    chooser->setSocialNetworkMode(ip.section == kFacebookSection ? SocialNetworkModeTableViewController::kFacebook
                                                                 : SocialNetworkModeTableViewController::kTwitter);
    std::weak_ptr<SocialNetworkSettingsTableViewController> weak =
        std::static_pointer_cast<SocialNetworkSettingsTableViewController>(shared_from_this());
    // The chooser calls this after posting the new mode, so the row here shows the new text by the
    // time the screen is back.
    chooser->onModeChangedNotifyTargetWithSelector([weak] {
        if (auto self = weak.lock()) self->updatePostModeCells();
    });
    // Without a navigation controller nothing is shown and the chooser is dropped on return.
    if (auto* nav = navigationController()) nav->pushViewController(chooser, true);
}

// ---- the text fields

void SocialNetworkSettingsTableViewController::textFieldDidBeginEditing(ui::TextField&) {
    // The back button is hidden while the rider types and returns in textFieldShouldReturn, which
    // also starts the check.
    navigationItem().setHidesBackButton(true, true);
}

bool SocialNetworkSettingsTableViewController::textFieldShouldReturn(ui::TextField& tf) {
    tf.endEditing(true);
    navigationItem().setHidesBackButton(false, true);
    // Return in either field checks the whole account. After the user name alone the password is
    // still empty, so that first pass sends the setting without asking the service.
    if (&tf == twitterUsername_.get() || &tf == twitterPassword_.get()) checkTwitterCredentials();
    return true;
}
