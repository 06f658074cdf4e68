/*
 * Tracks one rating occasion in the user defaults and decides when to show the rating dialog. Each
 * event updates the dates, version and count, then asks the owner's condition, which may lead to
 * the presenter being shown. The presenter reports the chosen button back, and the answer is
 * stored for later conditions. Keys ending in the identifier belong to one occasion, while the
 * bare keys behind the thank-you view are shared by all.
 */
#include "framework/rate/KVKudomat.h"

#include "platform/Bundle.h"
#include "platform/UserDefaults.h"

namespace {

// The function-local static is built on first use, so an opener can be installed even during
// static initialization.
std::function<bool(const std::string&)>& kudomat_urlOpener() {
    static std::function<bool(const std::string&)> opener;
    return opener;
}

void kudomat_write(const std::string& key, platform::Value value) {
    auto& d = platform::UserDefaults::standard();
    d.setObject(key, std::move(value));
    d.synchronize();
}

}  // namespace

void KVKudomat::setURLOpener(std::function<bool(const std::string&)> opener) { kudomat_urlOpener() = std::move(opener); }

KVKudomat::KVKudomat(std::string identifier, std::shared_ptr<KVRateViewPresenter> presenter, platform::Dictionary info)
    : identifier_(std::move(identifier)), rateViewPresenter_(std::move(presenter)), bundleInfoDictionary_(std::move(info)) {}

// Registration happens here and not in the constructor because the presenter is given a shared
// pointer to the object, which exists only once construction is complete.
std::shared_ptr<KVKudomat> KVKudomat::kudomatWithIdentifier(const std::string& identifier,
                                                            std::shared_ptr<KVRateViewPresenter> presenter,
                                                            platform::Dictionary info) {
    auto k = std::make_shared<KVKudomat>(identifier, presenter, std::move(info));
    if (presenter) presenter->addRateViewPresenterDelegate(k);
    return k;
}

std::shared_ptr<KVKudomat> KVKudomat::kudomatWithIdentifier(const std::string& identifier,
                                                            std::shared_ptr<KVRateViewPresenter> presenter) {
    const platform::Value version = platform::Bundle::main().infoValue("CFBundleShortVersionString");
    platform::Dictionary info;
    // Without a version in the bundle the dictionary stays empty, the local version reads as an
    // empty string and no update is ever detected.
    if (!version.isNull()) info["CFBundleShortVersionString"] = version;
    return kudomatWithIdentifier(identifier, std::move(presenter), std::move(info));
}

// Reads only the shared keys, so a rating given on any occasion counts. With a limit of 60, a
// rating 45 seconds old brings the thank-you and one 90 seconds old does not. The mark written
// afterwards makes later calls return false.
bool KVKudomat::presentThankYouForRatingViewIfUserReturnedToAppAfterTimeoutInSeconds(double seconds) {
    auto& d = platform::UserDefaults::standard();
    const platform::Value rated = d.objectForKey(kDateUserClickedRate);
    const platform::Date* when = rated.asDate();
    if (!d.boolForKey(kUserClickedRate) || d.boolForKey(kPresentedThankYou) || !when) return false;
    if (platform::Date::now().secondsSince1970 - when->secondsSince1970 > seconds) return false;
    KVRateViewPresenter::presentThankYouForRatingView();
    kudomat_write(kPresentedThankYou, platform::Value(true));
    return true;
}

std::optional<platform::Date> KVKudomat::dateFor(const char* prefix) const {
    const platform::Value v = platform::UserDefaults::standard().objectForKey(key(prefix));
    if (const platform::Date* d = v.asDate()) return *d;
    return std::nullopt;
}

bool KVKudomat::flag(const char* prefix) const { return platform::UserDefaults::standard().boolForKey(key(prefix)); }

void KVKudomat::store(const char* prefix, platform::Value value) { kudomat_write(key(prefix), std::move(value)); }

unsigned int KVKudomat::eventsCount() const {
    const auto n = platform::UserDefaults::standard().integerForKey(key(kNumberOfEvents));
    // A negative stored number counts as 0, so the conversion to unsigned cannot wrap.
    return n > 0 ? static_cast<unsigned int>(n) : 0u;
}

void KVKudomat::incrementEventsCount() { store(kNumberOfEvents, platform::Value(std::int64_t(eventsCount()) + 1)); }

std::string KVKudomat::lastVersionNumber() const { return platform::UserDefaults::standard().stringForKey(key(kVersionNumber)); }

std::string KVKudomat::localVersionNumber() const {
    const auto it = bundleInfoDictionary_.find("CFBundleShortVersionString");
    return it == bundleInfoDictionary_.end() ? std::string() : it->second.toString();
}

bool KVKudomat::didVersionChange() const {
    const std::string local = localVersionNumber(), stored = lastVersionNumber();
    // Any difference counts, a downgrade included; an unknown version on either side does not.
    return !local.empty() && !stored.empty() && local != stored;
}

void KVKudomat::performActionsAfterAppUpdate() {
    if (resetRateOnUpdate_) store(kUserClickedRate, platform::Value(false));
    if (resetCancelOnUpdate_) store(kUserClickedCancel, platform::Value(false));
    if (resetRemindMeLaterOnUpdate_) store(kUserClickedRemindMeLater, platform::Value(false));
    if (resetEventCountOnUpdate_) store(kNumberOfEvents, platform::Value(std::int64_t(0)));
}

void KVKudomat::eventHappended() {
    const platform::Date now = platform::Date::now();
    // Storing the version along with the very first event keeps that event from being taken for an
    // update.
    if (!firstEventHappendedDate()) {
        setFirstEventHappendedDate(now);
        setLastVersionNumber(localVersionNumber());
    }
    if (!currentVersionFirstEventHappendedDate()) setCurrentVersionFirstEventHappendedDate(now);
    // The update is handled before counting, so the event that reveals it is the first of the new
    // version: with the count reset on, a stored 7 becomes 0 and the condition then sees 1.
    if (didVersionChange()) {
        performActionsAfterAppUpdate();
        setCurrentVersionFirstEventHappendedDate(now);
        setLastVersionNumber(localVersionNumber());
    }
    incrementEventsCount();
    // Without a condition the dialog never comes from an event. The reminder date passed is that
    // of the previous dialog, since a new one is written only when presenting.
    if (conditionCheckBlock_ &&
        conditionCheckBlock_(firstEventHappendedDate(), currentVersionFirstEventHappendedDate(), lastReminderDate(),
                             userClickedCancel(), userClickedRemindMeLater(), userClickedRate(), eventsCount()))
        presentRateDialog();
}

void KVKudomat::presentRateDialog() {
    // Recorded even when there is no presenter to show anything.
    setLastReminderDate(platform::Date::now());
    if (rateViewPresenter_) rateViewPresenter_->presentRateView();
}

// Leaves the object's configuration and the shared date and thank-you mark in place.
void KVKudomat::reset() {
    auto& d = platform::UserDefaults::standard();
    for (const char* prefix : {kFirstEventDate, kCurrentVersionFirstEventDate, kLastReminder, kVersionNumber, kNumberOfEvents,
                               kUserClickedRate, kUserClickedCancel, kUserClickedRemindMeLater})
        d.remove(key(prefix));
    d.synchronize();
}

// Answers add up: an earlier remind-me-later or cancel stays set when the user rates later, so a
// condition may see several flags true at once.
void KVKudomat::rateViewPresenterDidDismissWithButton(KVRateViewPresenter&, int button) {
    switch (button) {
    case KVRateViewPresenter::kButtonRemindMeLater: store(kUserClickedRemindMeLater, platform::Value(true)); break;
    case KVRateViewPresenter::kButtonRate:
        store(kUserClickedRate, platform::Value(true));
        // The same answer goes under the bare key too, with its date, because the thank-you check
        // knows no identifier.
        kudomat_write(kUserClickedRate, platform::Value(true));
        kudomat_write(kDateUserClickedRate, platform::Value(platform::Date::now()));
        if (rateURLString_ && kudomat_urlOpener()) kudomat_urlOpener()(*rateURLString_);
        break;
    // Every other button code counts as declining.
    default: store(kUserClickedCancel, platform::Value(true)); break;
    }
}
