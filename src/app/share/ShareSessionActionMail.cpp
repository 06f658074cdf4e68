/*
 * Builds an HTML challenge mail from the ride, the rider and the product's site, and opens it in
 * the system's mail sheet. runAction() gathers subject and body and passes this action as the
 * sheet's delegate, so the result comes back to mailComposeControllerDidFinishWithResult(). The
 * row's state is not touched on the way: neither opening nor sending the mail marks it working or
 * done.
 */
#include "app/share/ShareSessionActionMail.h"

#include <cinttypes>
#include <cstdio>

#include "app/tools/Tools.h"
#include "framework/common/KVSportTypesHelper.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkDelegate.h"
#include "framework/core/KVFrameworkSettings.h"
#include "framework/formatter/KVLocalizedText.h"
#include "framework/common/KVUnitConverter.h"
#include "framework/records/KVSession.h"
#include "framework/records/KVUser.h"
#include "platform/analytics/Analytics.h"
#include "ui/ViewController.h"

namespace {

std::string anchor(const std::string& address) { return "<a href='" + address + "'>" + address + "</a>"; }

// The format must hold exactly one 64-bit conversion, as PRId64 gives. The longer of the two paths
// needs at most 16 characters, 20 for the number and the closing zero, so 64 bytes are enough.
std::string siteAddress(const char* format, std::int64_t id) {
    char path[64];
    std::snprintf(path, sizeof path, format, id);
    return KVFramework::sharedKVFramework()->productHomepageUrl() + path;
}

// Ids of -1 and 0 stand for "none".
bool hasServerId(std::int64_t id) { return id != -1 && id != 0; }

}  // namespace

ShareSessionActionMail::ShareSessionActionMail(std::shared_ptr<KVSession> session) : ShareSessionAction(std::move(session)) {
    setTitle(KVLocalizedString("Mail", "Mail"));
    setIconNamed("share_email.png");
}

std::string ShareSessionActionMail::mailSubject() const {
    return KVLocalizedString("You have been challenged ...", "Subject share by mail");
}

// Without a ride the body is empty. The text uses HTML breaks and links, so a changed or
// translated string has to stay valid HTML.
std::string ShareSessionActionMail::mailBody() const {
    const auto& ride = session();
    if (!ride) return {};
    auto settings = KVFramework::sharedKVFramework()->settings();
    char distance[64];
    // Kilometers are also the choice when there are no settings. A ride of 12300 m becomes 12300 /
    // 1000.0 and reads "12.30 km".
    if (!settings || settings->isMetric())
        std::snprintf(distance, sizeof distance, "%.2f %s", ride->distanceInMeter() / 1000.0,
                      KVLocalizedString("km", "unit km (kilometer)").c_str());
    else
        std::snprintf(distance, sizeof distance, "%.2f %s", static_cast<double>(KVUnitConverter::meterToMiles(ride->distanceInMeter())),
                      KVLocalizedString("mi", "unit mi (miles)").c_str());
    // Each line stays empty when its server id is missing, because a link needs one. The empty
    // string is still passed below, so the later arguments keep their places.
    std::string sessionLine, profileLine;
    if (hasServerId(ride->globalSessionID()))
        sessionLine = KVFillFormat(KVLocalizedString("View my session at %@.", "Format string text to view session on Ambrevold"),
                                   {anchor(siteAddress("/sport-sessions/%" PRId64, ride->globalSessionID()))});
    auto delegate = KVFramework::sharedKVFramework()->delegate();
    auto user = delegate ? delegate->currentUser() : nullptr;
    if (user && hasServerId(static_cast<std::int64_t>(user->globalId())))
        profileLine = KVFillFormat(KVLocalizedString("To see what I've worked out in the past go to %@.", "Format string, text to profile page"),
                                   {anchor(siteAddress("/users/%" PRId64, static_cast<std::int64_t>(user->globalId())))});
    const std::string name = Tools::bundleDisplayName();
    const std::string site = KVFramework::sharedKVFramework()->productHomepageUrl();
    // The ten arguments stand in the order of the ten placeholders. The name appears twice, and
    // the site is given once as link target and once as link text. Duration and start are held in
    // milliseconds and divided by 1000 first: 3725000 becomes 3725 seconds.
    return KVFillFormat(
        KVLocalizedString("I just finished a workout with %@ iPhone app and challenge you to beat my time.<br /><br />Sport: "
                          "%@<br />Distance: %@<br />Duration: %@<br />At: %@<br /><br />%@<br />%@<br /><br /><br />Get "
                          "the %@ iPhone App for free <a href='%@'>%@</a>.",
                          "share mail body"),
        {name, KVSportTypesHelper::stringForSportType(ride->sportType()), std::string(distance),
         KVUnitConverter::largeStringForTimeInSeconds(ride->durationInMilliseconds() / 1000),
         KVUnitConverter::getShortDateAndTimeStringFromUnixTimestampSeconds(
             ride->startUnixTimeStampInMilliseconds() / 1000),
         sessionLine, profileLine, name, site, site});
}

void ShareSessionActionMail::runAction() {
    // No recipient is given, so the rider picks one in the sheet.
    Tools::showSendMailDialogWithRecipientSubjectBodyViewControllerDelegate(
        std::nullopt, mailSubject(), mailBody(), viewcontroller().get(),
        std::static_pointer_cast<ShareSessionActionMail>(shared_from_this()));
    platform::Analytics::shared().logEvent("Share.Mail.Opened");
}

void ShareSessionActionMail::mailComposeControllerDidFinishWithResult(ui::MailComposeViewController& mc,
                                                                      ui::MailComposeResult result, const std::string&) {
    // Only a sent mail is counted, but the sheet is closed for every result, a cancelled one
    // included.
    if (result == ui::MailComposeResult::Sent) platform::Analytics::shared().logEvent("Share.Mail.Sent");
    // The sheet itself: a second answer (Send tapped twice) must not take the dialog under it.
    mc.dismissViewController(true);
}
