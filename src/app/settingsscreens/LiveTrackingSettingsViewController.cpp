/*
 * Lets the user choose how rides are tracked live, and passes on every change at once instead of
 * waiting for a save button. The three controls share one handler, saveSettings, which reads them
 * all and posts their values together, so a change to one carries the current values of the
 * others. Stored settings flow the other way through reloadSettings when the view loads. If live
 * tracking and sharing are both on without permission to post, an alert asks, and its answer comes
 * back through alertViewClickedButtonAtIndex.
 */
#include "app/settingsscreens/LiveTrackingSettingsViewController.h"

#include "app/settings/FennowlarkSettings.h"
#include "app/stylesheet/KVStyleSheet.h"
#include "app/tools/Tools.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkSettings.h"
#include "framework/formatter/KVLocalizedText.h"
#include "framework/social/FacebookModule.h"
#include "platform/Config.h"

namespace {
// Used for the mode control and for the screen behind the white panel, so that the two match.
const ui::Color kLiveTrackingTint = ui::Color::rgb255(65, 46, 34);

std::shared_ptr<ui::Label> makeLiveTrackingLabel(ui::Rect frame, ui::Font font, int lines) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setFont(font);
    label->setNumberOfLines(lines);
    label->setBackgroundColor(std::nullopt);
    label->setTextColor(ui::Color(0.2f, 0.2f, 0.2f, 1));
    return label;
}

// Replaces the first "%@" and leaves later ones: "cheer on %@ now" with "abc" gives "cheer on abc
// now". A translation without the placeholder comes back unchanged.
std::string fillFirstPlaceholder(std::string format, const std::string& value) {
    if (auto at = format.find("%@"); at != std::string::npos) format.replace(at, 2, value);
    return format;
}
}  // namespace

void LiveTrackingSettingsViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, 320, 416});
    backgroundImageView_ = std::make_shared<ui::ImageView>(root->bounds());
    backgroundImageView_->setImage(ui::Image::named("background_settings.png"));
    // Faint on purpose of the layering: the tint that viewDidLoad gives the root shows through the
    // picture.
    backgroundImageView_->setAlpha(0.15f);
    root->addSubview(backgroundImageView_);
    contentView_ = std::make_shared<ui::View>(ui::Rect{10, 12, 300, 300});
    contentView_->setBackgroundColor(ui::Color::white());
    root->addSubview(contentView_);
    // The segments start without titles; localizeUI fills them, and needs exactly these three to
    // exist.
    modeControl_ = std::make_shared<ui::SegmentedControl>(std::vector<std::string>{"", "", ""});
    modeControl_->setFrame({10, 12, 280, 34});
    contentView_->addSubview(modeControl_);
    settingsView_ = std::make_shared<ui::View>(ui::Rect{0, 56, 300, 270});
    settingsView_->setBackgroundColor(std::nullopt);
    contentView_->addSubview(settingsView_);
    cheeringTitle_ = makeLiveTrackingLabel({10, 8, 190, 27}, ui::Font::bold(16), 1);
    // Starts at 211 and is 79 wide, so it ends at 290 and leaves the same 10-point margin as the
    // title has on the left.
    cheeringSwitch_ = std::make_shared<ui::Switch>(ui::Rect{211, 8, 79, 27});
    cheeringDescription_ = makeLiveTrackingLabel({10, 40, 280, 80}, ui::Font::system(13), 0);
    socialTitle_ = makeLiveTrackingLabel({10, 135, 190, 27}, ui::Font::bold(16), 1);
    socialSwitch_ = std::make_shared<ui::Switch>(ui::Rect{211, 135, 79, 27});
    socialDescription_ = makeLiveTrackingLabel({10, 167, 280, 60}, ui::Font::system(13), 0);
    // The element type is spelled out because labels and switches have different pointer types,
    // from which a plain braced list could not deduce one.
    for (const std::shared_ptr<ui::View>& v :
         std::initializer_list<std::shared_ptr<ui::View>>{cheeringTitle_, cheeringSwitch_, cheeringDescription_, socialTitle_,
                                                          socialSwitch_, socialDescription_})
        settingsView_->addSubview(v);
    // The sender is passed on because saveSettings must know which control changed before it may
    // ask for permission.
    for (ui::Control* c : {static_cast<ui::Control*>(modeControl_.get()), static_cast<ui::Control*>(cheeringSwitch_.get()),
                           static_cast<ui::Control*>(socialSwitch_.get())})
        c->addTarget([this](ui::Control& sender) { saveSettings(&sender); }, ui::ValueChanged);
    setView(root);
}

void LiveTrackingSettingsViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    reloadSettings();
    settingsView_->setHidden(false);
    modeControl_->setTintColor(kLiveTrackingTint);
    view()->setBackgroundColor(kLiveTrackingTint);
    contentView_->setCornerRadius(kCornerRadius);
    localizeUI();
    // Runs last, so where the style sheet sets the same properties, its values replace those given
    // above.
    if (auto sheet = KVStyleSheet::globalStyleSheet()) sheet->styleElementWithStyles(*this, "LiveTrackingSettingsViewController");
}

// Without a framework or settings the controls keep what they show.
void LiveTrackingSettingsViewController::reloadSettings() {
    auto framework = KVFramework::sharedKVFramework();
    auto settings = framework ? framework->settings() : nullptr;
    if (!settings) return;
    cheeringSwitch_->setOn(settings->liveTrackingCheeringEnabled());
    socialSwitch_->setOn(settings->liveTrackingShareToSocialNetworks());
    setSegmentedControlIndex(int(settings->liveTrackingMode()));
}

void LiveTrackingSettingsViewController::setSegmentedControlIndex(int index) { modeControl_->setSelectedSegmentIndex(index); }

void LiveTrackingSettingsViewController::localizeUI() {
    // The position is the stored mode: 0 off, 1 on, 2 ask. Reordering these titles would change
    // the meaning of settings already saved.
    const char* segments[] = {"Off", "On", "Ask"};
    for (int i = 0; i < 3; ++i) modeControl_->setTitleForSegmentAtIndex(KVLocalizedString(segments[i], segments[i]), i);
    cheeringTitle_->setText(KVLocalizedString("Allow Cheering", "Allow cheering title"));
    cheeringDescription_->setText(fillFirstPlaceholder(
        KVLocalizedString("Friends following your ride live can cheer you on: a like of your live post on Facebook or a "
                          "cheer on %@ reaches you during the ride.",
                          "Allow cheering description"),
        platform::Config::shared().value("productHomepageText")));
    socialTitle_->setText(KVLocalizedString("Social Sharing", "Social Sharing"));
    socialDescription_->setText(KVLocalizedString("Enable this if you want to post live tracking session starts to social networks",
                                                  "Share live tracking session on social networks setting description"));
    setTitle(KVLocalizedString("Live Tracking", "Live Tracking"));
}

// Posts first and asks afterwards, so the chosen values go out whatever the user answers. Nothing
// is written to the settings here; that is left to those who observe the notification.
void LiveTrackingSettingsViewController::saveSettings(ui::Control* sender) {
    if (!sender) return;
    const int mode = modeControl_->selectedSegmentIndex();
    const bool social = socialSwitch_->isOn();
    auto facebook = FacebookModule::sharedFacebookModule();
    const bool permitted = facebook && facebook->postPermissionsGranted();
    // With no segment selected the index is negative and is sent as 0, off. Cast directly, -1
    // would become 18446744073709551615.
    platform::NotificationCenter::defaultCenter().post(
        FennowlarkSettings::kAppSettingChanged, this,
        platform::Dictionary{{"liveTrackingMode", std::uint64_t(mode < 0 ? 0 : mode)},
                             {"liveTrackingCheeringEnabled", cheeringSwitch_->isOn()},
                             {"liveTrackingShareToSocialNetworks", social}});
    // The question follows a change of mode or sharing, not of cheering: with mode 1, sharing on
    // and no permission, moving the cheering switch saves silently, while moving the sharing
    // switch asks. Mode 2 does not ask here. A missing Facebook module counts as no permission.
    const bool askingControl = sender == socialSwitch_.get() || sender == modeControl_.get();
    if (askingControl && mode == 1 && social && !permitted) {
        // The delegate pointer shares ownership with the controller but points at its
        // AlertViewDelegate part, so the controller must itself be held by a shared_ptr.
        auto alert = ui::AlertView::make(
            KVLocalizedString("Permissions Required", "Permissions Required"),
            fillFirstPlaceholder(KVLocalizedString("Please allow %@ to post your live tracking session starts to Facebook.",
                                           "Please allow %@ to post your live tracking session starts to Facebook."),
                         Tools::bundleDisplayName()),
            std::shared_ptr<ui::AlertViewDelegate>(ui::ViewController::shared_from_this(), this),
            KVLocalizedString("Don't Allow", "Don't Allow"), {KVLocalizedString("Allow", "Allow")});
        alert->setTag(kPermissionAlertTag);
        alert->show();
    }
}

// The tag ties the answer to the permission question, and the cancel button, "Don't Allow", ends
// it without a request.
void LiveTrackingSettingsViewController::alertViewClickedButtonAtIndex(ui::AlertView& alert, int index) {
    if (alert.tag() != kPermissionAlertTag || index == alert.cancelButtonIndex()) return;
    if (auto facebook = FacebookModule::sharedFacebookModule()) facebook->requestPostPermissions();
}
