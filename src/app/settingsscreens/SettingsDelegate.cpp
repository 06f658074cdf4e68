/*
 * Builds the settings tab and answers what its screen asks for: header and custom row views,
 * button taps, and the replies of the alerts, the mail sheet, the login module and the sport
 * chooser. Taps arrive by key and either act at once or show a tagged alert whose answer comes
 * back to one handler that tells the alerts apart by tag. The screen owns this delegate while the
 * delegate holds the screen weakly, so each use locks the pointer first. Account data is read from
 * the shared managers at each call, not cached here.
 */
#include "app/settingsscreens/SettingsDelegate.h"

#include "app/database/DBModule.h"
#include "app/elements/StorageAlerts.h"
#include "app/framework/FrameworkManager.h"
#include "app/map/offline/KVMapDownloader.h"
#include "app/mail/KVMailComposer.h"
#include "app/promo/CrossPromoViewController.h"
#include "app/settings/FennowlarkSettings.h"
#include "app/settingskit/VESKAppSettingsViewController.h"
#include "app/settingskit/VESKSpecifier.h"
#include "app/settingsscreens/SettingsScreens.h"
#include "app/tools/Tools.h"
#include "framework/core/KVFramework.h"
#include "framework/formatter/KVLocalizedText.h"
#include "framework/records/KVLoginUserModel.h"
#include "framework/records/KVUser.h"
#include "framework/server/KVServerModule.h"
#include "framework/social/FacebookModule.h"
#include "framework/social/TwitterModule.h"
#include "platform/Config.h"
#include "platform/SecretStore.h"
#include "platform/analytics/Analytics.h"
#include "ui/ActivityOverlayView.h"
#include "ui/Application.h"
#include "ui/GraphicsContext.h"
#include "ui/Path.h"

namespace {
// The English text serves both as the lookup key and as the note for translators, so rewording a
// string here also changes the key it is looked up by.
std::string settingsText(const char* s) { return KVLocalizedString(s, s); }

const char* const kShopButtonImage = "shop_button-blue";

// The row's chevron, drawn as the table's own disclosure indicator so the row reads like its
// neighbours; it sits inside the row's button, clear of the label.
class CrossPromoChevron : public ui::View {
public:
    // This fixed size is what the row's layout reads back from the frame to place the chevron, so
    // a new size here moves the label's right edge too.
    CrossPromoChevron() : ui::View(ui::Rect{0, 0, 10, 14}) {
        setBackgroundColor(std::nullopt);
        // The chevron lies above the row's button; with interaction off, a touch on it can reach
        // the button.
        setUserInteractionEnabled(false);
    }
    std::string className() const override { return "CrossPromoChevron"; }
    void draw(ui::GraphicsContext& ctx, const ui::Rect& b) override {
        ctx.setStrokeColor(ui::Color::gray());
        ctx.setLineWidth(3);
        ctx.setLineCap(ui::LineCap::Square);
        ctx.setLineJoin(ui::LineJoin::Miter);
        ui::Path p;
        // In the 10 by 14 view the stroke runs from (2, 2) to the tip (7, 7) and back to (2, 12).
        // The right inset is 3 because the mitred corner of a 3 point line reaches about 2.1
        // points past the tip, to 9.1, still inside the width of 10.
        p.moveTo({b.x() + 2, b.y() + 2});
        p.lineTo({b.maxX() - 3, b.midY()});
        p.lineTo({b.x() + 2, b.maxY() - 2});
        ctx.stroke(p);
    }
};
constexpr float kChevronRightMargin = 14;  // points from the row's right edge
}  // namespace

// ---- rows ----

CrossPromoCell::CrossPromoCell()
    : ui::TableViewCell(ui::TableViewCellStyle::Default, "CrossPromoCell"),
      crossPromoLabel(std::make_shared<ui::Label>()),
      crossPromoButton(ui::Button::make(ui::Button::Type::RoundedRect, {})),
      crossPromoChevron(std::make_shared<CrossPromoChevron>()) {
    crossPromoLabel->setFont(ui::Font::bold(15));
    crossPromoLabel->setBackgroundColor(std::nullopt);
    crossPromoLabel->setTextColor(ui::Color(0.3f, 0.3f, 0.3f, 1));
    // The button goes in first so that the label and chevron are drawn over it; it fills the whole
    // row and takes the tap.
    contentView().addSubview(crossPromoButton);
    contentView().addSubview(crossPromoLabel);
    contentView().addSubview(crossPromoChevron);
}

// Places the parts from the right edge inwards. With a content view 320 wide and 61 high, the
// chevron starts at 320 - 14 - 10 = 296 and at 23.5 from the top, and the label runs from 12 to
// 288, leaving 8 points between them.
void CrossPromoCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    const ui::Rect c = contentView().bounds();
    crossPromoButton->setFrame(c);
    const ui::Rect chevron = crossPromoChevron->frame();
    const float chevronX = c.width() - kChevronRightMargin - chevron.width();
    crossPromoChevron->setFrame({chevronX, (c.height() - chevron.height()) / 2, chevron.width(), chevron.height()});
    crossPromoLabel->setFrame({12, 0, chevronX - 12 - 8, c.height()});
    // The label covers most of the button, so it must let touches through.
    crossPromoLabel->setUserInteractionEnabled(false);
}

SensorShopCell::SensorShopCell()
    : ui::TableViewCell(ui::TableViewCellStyle::Default, "SensorShopCell"),
      sensorShopCellButton(ui::Button::make(ui::Button::Type::Custom, {})),
      sensorShopCellLabel(std::make_shared<ui::Label>()) {
    // Zero lines means no limit: the text wraps within the 70 points that the layout gives it.
    sensorShopCellLabel->setNumberOfLines(0);
    sensorShopCellLabel->setFont(ui::Font::system(14));
    sensorShopCellLabel->setTextAlignment(ui::TextAlignment::Center);
    sensorShopCellLabel->setBackgroundColor(std::nullopt);
    sensorShopCellLabel->setTextColor(ui::Color(0.25f, 0.25f, 0.25f, 1));
    sensorShopCellButton->setTitleColor(ui::Color::white());
    contentView().addSubview(sensorShopCellLabel);
    contentView().addSubview(sensorShopCellButton);
}

// The heights are fixed to suit a row of kCustomRowHeight: the label takes 10 to 80, the button 90
// to 134, which leaves 16 of the 150 points below. Only the widths follow the content view.
void SensorShopCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    const ui::Rect c = contentView().bounds();
    sensorShopCellLabel->setFrame({12, 10, c.width() - 24, 70});
    sensorShopCellButton->setFrame({20, 90, c.width() - 40, 44});
}

// ---- the tab ----

std::shared_ptr<VESKAppSettingsViewController> SettingsDelegate::makeSettingsTab() {
    // Registered before the screen is given its file, so the class names in the specifier files
    // can be resolved by the time a row opens one.
    registerSettingsScreens();
    auto screen = VESKAppSettingsViewController::makeFromNib();
    screen->setFile("Root");
    auto delegate = std::make_shared<SettingsDelegate>(screen);
    // The delegate has just a weak pointer to the screen, so this owning link makes no cycle, and
    // it is what keeps the delegate alive after this function returns.
    screen->setOwnedDelegate(delegate);
    screen->setShowCreditsFooter(false);
    screen->setTitle(settingsText("Settings"));
    return screen;
}

// The leading :: picks the free function; without it the method would call itself without end.
void SettingsDelegate::registerSettingsScreens() { ::registerSettingsScreens(); }

SettingsDelegate::SettingsDelegate(std::weak_ptr<VESKAppSettingsViewController> viewController)
    : viewController_(std::move(viewController)) {}

// One filled name is enough to show the user; a user with both names empty gets the same text as
// no user at all.
std::string SettingsDelegate::userNameHeaderText() {
    auto manager = FrameworkManager::sharedFrameworkManager();
    auto user = manager ? manager->currentUser() : nullptr;
    if (user && (!user->firstname().empty() || !user->lastname().empty()))
        return user->firstname() + " " + user->lastname();
    return settingsText("You are currently not logged in");
}

std::optional<float> SettingsDelegate::tableViewHeightForHeaderForKey(ui::TableView&, const std::string& key) {
    // Other sections get an explicit height of zero, which goes with the null view returned for
    // them below.
    return key == "userName" ? kHeaderHeight : 0.0f;
}

std::shared_ptr<ui::View> SettingsDelegate::tableViewViewForHeaderForKey(ui::TableView&, const std::string& key) {
    if (key != "userName") return nullptr;
    auto header = std::make_shared<ui::View>(ui::Rect{0, 0, 320, kHeaderHeight});
    header->setBackgroundColor(std::nullopt);
    // The label spans 8 to 28 points, inside the header's height of 30.
    auto label = std::make_shared<ui::Label>(ui::Rect{20, 8, 300, 20});
    label->setTextColor(ui::Color(0.3f, 0.3f, 0.3f, 1));
    label->setBackgroundColor(ui::Color::clear());
    label->setFont(ui::Font::bold(15));
    label->setText(userNameHeaderText());
    header->addSubview(label);
    return header;
}

std::optional<float> SettingsDelegate::tableViewHeightForSpecifier(ui::TableView&, VESKSpecifier& specifier) {
    return specifier.key() == "CrossPromo" ? kCrossPromoRowHeight : kCustomRowHeight;
}

// Makes or reuses the cell for the two custom rows this delegate knows and answers null for any
// other key. Texts and images are set on each call, also for a reused cell.
std::shared_ptr<ui::TableViewCell> SettingsDelegate::tableViewCellForSpecifier(ui::TableView& tv, VESKSpecifier& specifier) {
    const std::string key = specifier.key();
    if (key == "CrossPromo") {
        // The identifier must match the one given in the cell's constructor. An empty queue yields
        // null, and so does a cell of another type, because of the cast; both lead to a new cell.
        auto cell = std::dynamic_pointer_cast<CrossPromoCell>(tv.dequeueReusableCellWithIdentifier("CrossPromoCell"));
        if (!cell) {
            cell = std::make_shared<CrossPromoCell>();
            // The target is added just once, when the cell is made. Adding it on reuse as well
            // would run the handler several times for one tap.
            cell->crossPromoButton->addTarget([this](ui::Control&) { crossPromoButtonClicked(); }, ui::TouchUpInside);
        }
        cell->setBackgroundView(std::make_shared<ui::View>());
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        cell->crossPromoLabel->setText(settingsText("More Ambrevold apps"));
        return cell;
    }
    if (key == "SensorShop") {
        auto cell = std::dynamic_pointer_cast<SensorShopCell>(tv.dequeueReusableCellWithIdentifier("SensorShopCell"));
        if (!cell) {
            cell = std::make_shared<SensorShopCell>();
            cell->sensorShopCellButton->addTarget([this](ui::Control&) { sensorShopButtonClicked(); }, ui::TouchUpInside);
        }
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        // The caps keep 10 points at each edge unstretched, so the corners hold their shape while
        // the middle grows to the button's width.
        cell->sensorShopCellButton->setBackgroundImage(ui::Image::named(kShopButtonImage).resizable(
            {kShopButtonCap, kShopButtonCap, kShopButtonCap, kShopButtonCap}));
        cell->sensorShopCellButton->setTitle(settingsText("Ambrevold Shop"));
        cell->sensorShopCellLabel->setText(
            settingsText("All Ambrevold bike products are available at selected retailers or in the Ambrevold online shop!"));
        return cell;
    }
    return nullptr;
}

void SettingsDelegate::crossPromoButtonClicked() {
    if (auto screen = viewController()) screen->presentViewController(std::make_shared<CrossPromoViewController>(), true);
}

void SettingsDelegate::sensorShopButtonClicked() {
    ui::Application::shared().openURL(Tools::shopUrlWithUTMContent("settings_sensor"));
}

// ---- buttons ----

void SettingsDelegate::settingsViewControllerButtonTappedForKey(VESKAppSettingsViewController&, const std::string& key) {
    if (key == "LogoutButton") {
        logoutTapped();
    } else if (key == "RateUsButton") {
        ui::Application::shared().openURL(Tools::rateAppURLString());
    } else if (key == "InviteFriendsButton") {
        inviteFriends();
    } else if (key == "UserDataButton") {
        editUserData();
    } else if (key == "DeleteOfflineMaps") {
        auto alert = ui::AlertView::make(settingsText("Delete all offline map data?"), "", selfAs<ui::AlertViewDelegate>(),
                                         settingsText("Cancel"), {settingsText("Delete")});
        // The tag is the only thing that tells the answer handler which question was asked, so it
        // is set before the alert is shown.
        alert->setTag(kDeleteOfflineMapsAlert);
        alert->show();
    }
}

// Logs out directly unless a social account needs a question first. Facebook counts when it is
// connected and the user did not sign in through it; Twitter counts whenever it is available. So a
// Facebook user without Twitter is logged out with no alert, while a user of another kind with
// Facebook connected is asked.
void SettingsDelegate::logoutTapped() {
    auto manager = FrameworkManager::sharedFrameworkManager();
    auto user = manager ? manager->currentUser() : nullptr;
    auto facebook = FacebookModule::sharedFacebookModule();
    auto twitter = TwitterModule::sharedTwitterModule();
    const bool socialAccounts = (facebook && facebook->isConnected() && !(user && user->isFacebookUser())) ||
                                (twitter && twitter->isTwitterAvailable());
    if (!socialAccounts) {
        if (manager) manager->logout();
        return;
    }
    auto alert = ui::AlertView::make(KVLocalizedString("Logout?", "Settings view logout alert title"),
                                     KVLocalizedString("Also logout social community accounts?",
                                                       "Settings view logout alert message"),
                                     selfAs<ui::AlertViewDelegate>(), settingsText("Cancel"), {settingsText("Yes"), settingsText("No")});
    alert->setTag(kLogoutAlert);
    alert->show();
}

void SettingsDelegate::alertViewClickedButtonAtIndex(ui::AlertView& alert, int index) {
    // Cancel leaves everything as it was, for both alerts.
    if (index == alert.cancelButtonIndex()) return;
    auto manager = FrameworkManager::sharedFrameworkManager();
    if (alert.tag() == kLogoutAlert) {
        // Index 1 is Yes, the first button after Cancel. No skips this block and goes straight to
        // the app's own logout below.
        if (index == 1) {
            // The social accounts forgotten on disk before anything is logged out, their secrets
            // in one write: a half-done logout would leave one account kept while the rider saw
            // both go. A logged-out account keeps no credential in any file: not its name, its
            // password, nor the microblogging service's token.
            std::vector<std::string> tokens{FacebookModule::kAccessTokenKey, FacebookModule::kExpirationDateKey};
            for (auto& key : TwitterModule::accessTokenSecretKeys()) tokens.push_back(std::move(key));
            auto framework = KVFramework::sharedKVFramework();
            // A missing framework and settings of another type both give null here, and both take
            // the fallback that works on the secret store directly.
            auto* settings = dynamic_cast<FennowlarkSettings*>(framework ? framework->settings().get() : nullptr);
            std::string why;
            bool forgotten = false;
            if (settings) {
                forgotten = settings->forgetTwitterAccount(tokens, &why);
            } else {
                // With no settings object to do it, the Twitter password's key joins the list
                // here, so a single removeKeys call covers the tokens and the password.
                tokens.push_back(FennowlarkSettings::kTwitterPasswordSecret);
                forgotten = platform::SecretStore::standard().removeKeys(tokens, &why);
            }
            // Returning here keeps the rider logged in, and the modules keep their tokens in
            // memory, in step with what is still stored.
            if (!forgotten) {
                makeSocialLogoutNotSavedAlert(why.empty() ? "the secret store could not be written" : why)->show();
                return;
            }
            // Reached only once the stored secrets are gone: the settings are saved, then the live
            // modules drop their copies of the tokens.
            if (settings) settings->saveToUserDefaults();
            if (auto twitter = TwitterModule::sharedTwitterModule()) twitter->forgetAccessToken();
            if (auto facebook = FacebookModule::sharedFacebookModule()) facebook->clearLocalAccessToken();
        }
        if (manager) manager->logout();
    } else if (alert.tag() == kDeleteOfflineMapsAlert) {
        std::string why;
        // A failure comes in two kinds, told apart by the reason: a filled one is a refusal by the
        // system, an empty one means a running download or nothing left to delete.
        if (!KVMapDownloader::deleteAllOfflineMaps(&why)) {
            // The system refused: its reason, and the maps are said to stay, never to be deleted already.
            if (!why.empty()) {
                makeOfflineMapsNotDeletedAlert(why)->show();
                return;
            }
            auto failed = ui::AlertView::make(
                settingsText("Cannot delete offline map data, because downloading is in progress or data already deleted."), "",
                {}, settingsText("OK"), {});
            failed->show();
        }
    }
}

void SettingsDelegate::inviteFriends() {
    platform::Analytics::shared().logEvent("Settings.InviteFriends");
    const std::string name = Tools::bundleDisplayName();
    std::string subject = KVLocalizedString("A friend invited you to the %@ community", "Subject for invite a friend mail");
    std::string body = KVLocalizedString(
        "I am using the %@ iPhone app to track my sport activities. It is available in the App Store %@\n\nJoin the %@ "
        "community now and get to know new people - %@",
        "Body for invite a friend mail");
    // Replaces each %@ from left to right. The search resumes after the inserted text, so a %@
    // inside an argument is not filled again: in "the %@ app %@" with "Ride" first, the match is
    // at 4 and the next search starts at 8. Arguments left over are dropped, and placeholders left
    // over stay in the text.
    auto fill = [](std::string format, const std::vector<std::string>& args) {
        std::size_t at = 0;
        for (const auto& a : args) {
            at = format.find("%@", at);
            if (at == std::string::npos) break;
            format.replace(at, 2, a);
            at += a.size();
        }
        return format;
    };
    subject = fill(subject, {name});
    // The arguments are matched by position, so a translated body has to keep this order: app
    // name, store address, app name, home page.
    body = fill(body, {name, Tools::appStoreURLString(), name, platform::Config::shared().value("productHomepageUrl")});
    auto screen = viewController();
    KVMailComposer::showSendMailDialogWithRecipientSubjectBodyViewControllerDelegate(
        std::nullopt, subject, body, screen.get(), selfAs<ui::MailComposeDelegate>());
}

void SettingsDelegate::mailComposeControllerDidFinishWithResult(ui::MailComposeViewController& mc, ui::MailComposeResult,
                                                                const std::string&) {
    mc.dismissViewController(true);
}

void SettingsDelegate::editUserData() {
    auto screen = viewController();
    if (!screen) return;
    auto login = std::make_shared<KVLoginModuleViewController>();
    login->setLoginDelegate(selfAs<KVLoginModuleViewControllerDelegate>());
    // The form starts from the current user's stored data, or from an empty model when there is no
    // database. The unit system is then taken from the app's settings, if there are any.
    auto model = DBModule::globalDBModule() ? DBModule::globalDBModule()->userModelFromCurrentUser()
                                            : std::make_shared<KVLoginUserModel>();
    auto framework = KVFramework::sharedKVFramework();
    if (auto settings = framework ? framework->settings() : nullptr) model->setIsMetric(settings->isMetric());
    login->setUserModel(model);
    login->setLoginModuleType(1);
    login->setCustomRegisterViewControllers({});
    login->setShowTermsOfServiceAtLastStep(false);
    login->setHideRemindMeLaterButton(false);
    screen->presentViewController(login, false);
}

std::string SettingsDelegate::loginModuleViewControllerSaveUserModel(KVLoginModuleViewController&,
                                                                   const std::shared_ptr<KVLoginUserModel>& model) {
    auto manager = FrameworkManager::sharedFrameworkManager();
    auto user = manager ? manager->currentUser() : nullptr;
    auto db = DBModule::globalDBModule();
    if (!model || !user || !db) return {};
    // The setters below change the shared current user in place, so a full copy is kept to put
    // back if the write fails.
    const KVUser before = *user;
    user->setFirstname(model->firstName());
    user->setLastname(model->lastName());
    // Gender 0 is stored as male, any other value as not male.
    user->setGenderIsMale(model->gender() == 0);
    user->setBirthday(model->birthday());
    user->setWeightInKg(model->weight());
    user->setHeightInCm(model->height());
    std::string why;
    if (db->updateUserData(user, &why)) return {};
    // Not stored: the rider and the program go on with the data as it is stored.
    *user = before;
    // An empty answer means success, so a failure without a reason of its own still needs some
    // text.
    return why.empty() ? "the ride database did not take the change" : why;
}

void SettingsDelegate::loginModuleViewControllerDidFinishWithUserModel(KVLoginModuleViewController&,
                                                                       const std::shared_ptr<KVLoginUserModel>& model) {
    auto manager = FrameworkManager::sharedFrameworkManager();
    auto user = manager ? manager->currentUser() : nullptr;
    // The data was stored when the module asked to save it.
    if (model && user) {
        // Local users are not sent to the server. For others the request is started and its reply
        // arrives in userDataWasUpdatedOnServer; the form is dismissed below without waiting for
        // it.
        if (!user->isLocal())
            if (auto server = KVServerModule::sharedKVServerModule())
                server->requestUpdateUserInfoWithTargetSelector(
                    user, KVServerCallback::make(std::static_pointer_cast<SettingsDelegate>(ui::ViewController::shared_from_this()),
                                                 &SettingsDelegate::userDataWasUpdatedOnServer));
    }
    if (auto screen = viewController()) screen->dismissViewController(true);
}

void SettingsDelegate::userDataWasUpdatedOnServer(const platform::Value&) {
    // The reply may come after the screen has gone or before its view exists; then no confirmation
    // is shown, and the check avoids using the view before it is loaded.
    if (auto screen = viewController(); screen && screen->isViewLoaded())
        ui::ActivityOverlayView::showDone(*screen->view(), settingsText("User data saved!"));
}

// ---- the default sport type ----

void SettingsDelegate::sportTypeTableViewDidFinishWithSportType(SportTypeTableViewController&, std::int32_t type) {
    // The choice is announced as a changed setting under "lastSportType", with this delegate as
    // the sender; nothing is stored here.
    platform::NotificationCenter::defaultCenter().post(FennowlarkSettings::kAppSettingChanged, this,
                                                       platform::Dictionary{{"lastSportType", type}});
}
