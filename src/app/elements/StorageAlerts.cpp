/*
 * Builds the alerts that tell the rider why something could not be stored, read, downloaded or
 * deleted, and what state that leaves things in. Each function turns a cause, file name or count
 * into a finished alert with an OK button and returns it; showing it is left to the caller. Causes
 * arrive in the system's words, so the helpers sentence and notStoredMessage fit them into the
 * text. Two patterns recur: notStoredMessage copes with an empty cause, while the "%@." formats
 * need one. The messages promise what was kept or lost, so each alert suits only a caller for
 * which that holds.
 */
#include "app/elements/StorageAlerts.h"

#include <cctype>

#include "framework/formatter/KVLocalizedText.h"
#include "ui/AlertView.h"

// The text says that recording resumes only after a new start, so this alert suits a failure that
// lasts for the whole run.
std::shared_ptr<ui::AlertView> makeCannotRecordAlert(const std::string& reason) {
    std::string why = reason;
    // Makes "disk full" open the message as "Disk full". The cast matters: toupper is undefined
    // for a negative char, which a byte of a non-ASCII letter can be. The format adds the full
    // stop, so the cause should come without one.
    if (!why.empty()) why[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(why[0])));
    return ui::AlertView::make(
        KVLocalizedString("No ride can be recorded", "Alert title when the ride database cannot be written"),
        KVFillFormat(KVLocalizedString("%@.\n\nRides can be recorded again once this is mended and the program "
                                       "is started anew.",
                                       "Alert message when the ride database cannot be written: %@ is the cause"),
                     {why}),
        {}, KVLocalizedString("OK", "OK"));
}

// Worded in the past tense: call it once the damaged file has been set aside under the name in
// keptAs and the new database has been started.
std::shared_ptr<ui::AlertView> makeDamagedDatabaseAlert(const std::string& keptAs) {
    return ui::AlertView::make(
        KVLocalizedString("Ride database damaged", "Alert title when a damaged ride database was set aside"),
        KVFillFormat(KVLocalizedString("The ride database could not be opened. It was set aside with the rides it "
                                       "holds as %@, and a new, empty one was started.",
                                       "Alert message when a damaged ride database was set aside: %@ is its file"),
                     {keptAs}),
        {}, KVLocalizedString("OK", "OK"));
}

// Shares its title with makeDamagedDatabaseAlert but covers the opposite case: the damaged
// database stays in use and no file was moved. Here file names the database in use, not a copy put
// aside.
std::shared_ptr<ui::AlertView> makeDamageMetAlert(const std::string& file) {
    return ui::AlertView::make(
        KVLocalizedString("Ride database damaged", "Alert title when the ride database is damaged"),
        KVFillFormat(KVLocalizedString("Part of the ride database %@ is damaged. What lies in that part cannot be read "
                                       "or changed; the rides stay where they are, and nothing was set aside or "
                                       "deleted.",
                                       "Alert message when damage was found in the ride database in use: %@ is its "
                                       "file"),
                     {file}),
        {}, KVLocalizedString("OK", "OK"));
}

std::shared_ptr<ui::AlertView> makeDeleteFailedAlert(const std::string& reason) {
    // Without a cause the message needs a wording of its own, or it would read "the change: ."
    // with nothing after the colon. With one, the cause stands in mid-sentence, so it is passed as
    // it came, with no capital: "disk full" gives "did not take the change: disk full."
    const std::string message =
        reason.empty()
            ? KVLocalizedString("The ride database did not take the change. The session stays as it was, with all its "
                                "data.",
                                "Alert message when deleting a session failed")
            : KVFillFormat(KVLocalizedString("The ride database did not take the change: %@. The session stays as it "
                                             "was, with all its data.",
                                             "Alert message when deleting a session failed: %@ is the system's reason"),
                           {reason});
    return ui::AlertView::make(
        KVLocalizedString("The session could not be deleted", "Alert title when deleting a session failed"), message,
        {}, KVLocalizedString("OK", "OK"));
}

namespace {
// A cause in the system's words opens a sentence of the alert, which ends it itself: a cause
// that is a whole sentence already ("The request timed out.") loses its own stop.
std::string sentence(std::string cause) {
    // Only the first byte is changed, and in the default C locale only if it is an ASCII letter; a
    // cause that opens with an accented letter in UTF-8 stays as it is.
    if (!cause.empty()) cause[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(cause[0])));
    // Takes off one stop at most: "The request timed out." becomes "The request timed out", and
    // the caller's own stop then closes it. The emptiness check is needed because back() on an
    // empty string is undefined.
    if (!cause.empty() && cause.back() == '.') cause.pop_back();
    return cause;
}

// The system's reason as the first sentence of a message.
std::string notStoredMessage(const std::string& reason, const std::string& after) {
    // "disk full" and "The session goes on without it." give "Disk full. The session goes on
    // without it."; an empty cause gives the second sentence alone. The parts are joined and not
    // run through a format, so a percent sign in the cause stays plain text.
    return reason.empty() ? after : sentence(reason) + ". " + after;
}

// Common ending of the alerts below that need nothing but a title, a message and OK. The message
// must be complete, as nothing is filled in here.
std::shared_ptr<ui::AlertView> notStoredAlert(const std::string& title, const std::string& message) {
    return ui::AlertView::make(title, message, {}, KVLocalizedString("OK", "OK"));
}

}  // namespace

// Promises that the entries are still there to be saved again, so the caller must keep the form
// filled in after the failure.
std::shared_ptr<ui::AlertView> makeManualSessionNotSavedAlert(const std::string& reason) {
    return notStoredAlert(
        KVLocalizedString("The session could not be saved", "Alert title: a session entered by hand could not be stored"),
        notStoredMessage(reason, KVLocalizedString("Nothing of this session is recorded. What you entered stays here to "
                                                   "be saved again.",
                                                   "Alert message after the reason: a session entered by hand was not "
                                                   "stored")));
}

// Two promises at once: the stored info is unchanged, and the new text is still in its editor.
// Both must hold where this is used.
std::shared_ptr<ui::AlertView> makeAdditionalInfoNotSavedAlert(const std::string& reason) {
    return notStoredAlert(
        KVLocalizedString("The additional info could not be saved", "Alert title: a session's additional info could not be stored"),
        notStoredMessage(reason, KVLocalizedString("The session keeps the info it had. What you entered stays in "
                                                   "Additional Info to be saved again.",
                                                   "Alert message after the reason: a session's additional info was "
                                                   "not stored")));
}

// Speaks of a download that has stopped and of the sessions not saved, so it also fits when some
// sessions were stored before the failure.
std::shared_ptr<ui::AlertView> makeDownloadNotSavedAlert(const std::string& reason) {
    return notStoredAlert(
        KVLocalizedString("The sessions could not be saved", "Alert title: downloaded sessions could not be stored"),
        notStoredMessage(reason, KVLocalizedString("The download stopped. The sessions not saved can be downloaded "
                                                   "again.",
                                                   "Alert message after the reason: downloaded sessions were not "
                                                   "stored")));
}

// For a failure in the middle of a session: the photo is lost, but the recording must be able to
// go on.
std::shared_ptr<ui::AlertView> makePhotoNotSavedAlert(const std::string& reason) {
    return notStoredAlert(
        KVLocalizedString("The photo could not be saved", "Alert title: a photo taken during a session could not be stored"),
        notStoredMessage(reason, KVLocalizedString("The session goes on without it.",
                                                   "Alert message after the reason: a photo taken during a session "
                                                   "was not stored")));
}

// Announces that the question comes again at the next start, so the sessions must still be without
// a user when this is shown.
std::shared_ptr<ui::AlertView> makeOwnershipNotSavedAlert(const std::string& reason) {
    return notStoredAlert(
        KVLocalizedString("The sessions could not be taken over", "Alert title: sessions of no user could not be given to the rider"),
        notStoredMessage(reason, KVLocalizedString("They stay as they were, not bound to any user, and you are asked "
                                                   "again at the next start.",
                                                   "Alert message after the reason: sessions of no user were not given "
                                                   "to the rider")));
}

// The rider must still be logged in when this is shown: a logout that is not stored would be
// undone by the next start, and the message says so.
std::shared_ptr<ui::AlertView> makeLogoutNotSavedAlert(const std::string& reason) {
    return notStoredAlert(
        KVLocalizedString("The logout could not be saved", "Alert title: this device could not forget the logged-in rider"),
        notStoredMessage(reason, KVLocalizedString("You stay logged in: this device would log you in again at its next "
                                                   "start.",
                                                   "Alert message after the reason: the logout was not stored")));
}

// For an acceptance given without a login, where the question returns at the next start.
// makeTermsNotSavedAtLoginAlert has the same title for the other case.
std::shared_ptr<ui::AlertView> makeTermsNotSavedAlert(const std::string& reason) {
    return notStoredAlert(
        KVLocalizedString("Your acceptance could not be saved", "Alert title: the accepted terms of service could not be stored"),
        notStoredMessage(reason, KVLocalizedString("You are asked to accept the Terms of Service again at the next start.",
                                                   "Alert message after the reason: the accepted terms of service were "
                                                   "not stored")));
}

// Here the login itself succeeded, so the question returns only if the rider later goes on without
// an account. Keep the two messages apart, as each names a different moment.
std::shared_ptr<ui::AlertView> makeTermsNotSavedAtLoginAlert(const std::string& reason) {
    return notStoredAlert(
        KVLocalizedString("Your acceptance could not be saved", "Alert title: the accepted terms of service could not be stored"),
        notStoredMessage(reason, KVLocalizedString("You are logged in. Should you go on without an account later, you "
                                                   "are asked to accept the Terms of Service again.",
                                                   "Alert message after the reason: the terms of service accepted with "
                                                   "a login were not stored")));
}

// Needs a cause that is not empty, since the format puts its stop and a blank line straight after
// it. "disk full." opens the message as "Disk full.", with one stop, because sentence removes the
// first.
std::shared_ptr<ui::AlertView> makeAccountNotKeptAlert(const std::string& reason) {
    return ui::AlertView::make(
        KVLocalizedString("Your account could not be saved", "Alert title when a login could not be kept on the device"),
        KVFillFormat(KVLocalizedString("%@.\n\nYou are not logged in on this device. Log in again once this is mended.",
                                       "Alert message when a login could not be kept on the device: %@ is the cause"),
                     {sentence(reason)}),
        {}, KVLocalizedString("OK", "OK"));
}

// Like the other "%@." formats, it has no wording for a missing cause. The stored data must be
// unchanged and the entries still on screen for the message to be true.
std::shared_ptr<ui::AlertView> makeUserDataNotSavedAlert(const std::string& reason) {
    return ui::AlertView::make(
        KVLocalizedString("Your data could not be saved", "Alert title when the rider's own data could not be saved"),
        KVFillFormat(KVLocalizedString("%@.\n\nYour data stays as it was; what you entered is still here to save again.",
                                       "Alert message when the rider's own data could not be saved: %@ is the cause"),
                     {sentence(reason)}),
        {}, KVLocalizedString("OK", "OK"));
}

// Says that the old value still applies, so the caller has to leave the setting, and whatever
// shows it, at that value.
std::shared_ptr<ui::AlertView> makeSettingNotSavedAlert(const std::string& reason) {
    return ui::AlertView::make(
        KVLocalizedString("The setting could not be saved", "Alert title when a setting could not be saved"),
        KVFillFormat(KVLocalizedString("%@.\n\nThe setting stays as it was.",
                                       "Alert message when a setting could not be saved: %@ is the cause"),
                     {sentence(reason)}),
        {}, KVLocalizedString("OK", "OK"));
}

// The grid must be back at its former values by the time this is read. notStoredAlert takes the
// message already filled in, so the cause is placed here.
std::shared_ptr<ui::AlertView> makeGridLayoutNotSavedAlert(const std::string& reason) {
    return notStoredAlert(
        KVLocalizedString("The layout could not be saved", "Alert title when the grid's layout could not be saved"),
        KVFillFormat(KVLocalizedString("%@.\n\nThe grid shows the values it showed before.",
                                       "Alert message when the grid's layout could not be saved: %@ is the cause"),
                     {sentence(reason)}));
}

// All sensors are said to stay paired, so this does not fit a case where some pairings were
// already forgotten.
std::shared_ptr<ui::AlertView> makeUnpairNotSavedAlert(const std::string& reason) {
    return notStoredAlert(
        KVLocalizedString("The sensors could not be unpaired", "Alert title when the sensor pairings could not be forgotten"),
        KVFillFormat(KVLocalizedString("%@.\n\nThe sensors stay paired.",
                                       "Alert message when the sensor pairings could not be forgotten: %@ is the cause"),
                     {sentence(reason)}));
}

// Covers the rider's login and the social accounts together: it tells the rider that neither was
// logged out, so a logout that fails here must stop before it drops either.
std::shared_ptr<ui::AlertView> makeSocialLogoutNotSavedAlert(const std::string& reason) {
    return notStoredAlert(
        KVLocalizedString("The social accounts could not be logged out",
                          "Alert title when the social network accounts could not be forgotten at a logout"),
        KVFillFormat(KVLocalizedString("%@.\n\nNothing was logged out: you stay logged in, and so do your social "
                                       "network accounts.",
                                       "Alert message when the social network accounts could not be forgotten at a "
                                       "logout: %@ is the cause"),
                     {sentence(reason)}));
}

// The title is a format too and takes the voice's name. The message is the cause alone, made into
// a sentence, so an empty cause would leave nothing but a full stop.
std::shared_ptr<ui::AlertView> makeVoiceNotDownloadedAlert(const std::string& voice, const std::string& reason) {
    return ui::AlertView::make(
        KVFillFormat(KVLocalizedString("%@ could not be downloaded",
                                       "Alert title when a voice pack could not be downloaded: %@ is the voice"),
                     {voice}),
        KVFillFormat(KVLocalizedString("%@.", "Alert message when a voice pack could not be downloaded: %@ is the cause"),
                     {sentence(reason)}),
        {}, KVLocalizedString("OK", "OK"));
}

// As with makeVoiceNotDownloadedAlert, the cause is the whole message and must not be empty.
std::shared_ptr<ui::AlertView> makeVoicesUnreadableAlert(const std::string& reason) {
    return ui::AlertView::make(
        KVLocalizedString("The voices could not be read", "Alert title when the voice list could not be read"),
        KVFillFormat(KVLocalizedString("%@.", "Alert message when the voice list could not be read: %@ is the cause"),
                     {sentence(reason)}),
        {}, KVLocalizedString("OK", "OK"));
}

// The values follow the order of the marks in the English text: 3, 120 and "disk full" read "3 of
// 120 map tiles could not be stored: disk full." The cause comes after a colon, so it does not go
// through sentence and should have no stop of its own.
std::shared_ptr<ui::AlertView> makeMapNotStoredAlert(int failed, int total, const std::string& reason) {
    return ui::AlertView::make(
        KVLocalizedString("The map could not be stored", "Alert title when downloaded map tiles could not be stored"),
        KVFillFormat(KVLocalizedString("%d of %d map tiles could not be stored: %@. The area can be downloaded "
                                       "again once this is mended.",
                                       "Alert message when map tiles could not be stored: the counts and the cause"),
                     {static_cast<long long>(failed), static_cast<long long>(total), reason}),
        {}, KVLocalizedString("OK", "OK"));
}

// Allows for a route that is still visible but not on disk: the tab may show it until the program
// ends, and the message warns that it can be gone afterwards.
std::shared_ptr<ui::AlertView> makeRouteNotStoredAlert(const std::string& reason) {
    return notStoredAlert(
        KVLocalizedString("The route could not be stored", "Alert title when a route could not be stored"),
        KVFillFormat(KVLocalizedString("%@.\n\nWhat the Routes tab shows of it now may be gone when the program "
                                       "starts again.",
                                       "Alert message when a route could not be stored: %@ is the cause"),
                     {sentence(reason)}));
}

// States that the maps are as they were, so it is meant for a deletion that removed nothing, not
// for one that failed halfway.
std::shared_ptr<ui::AlertView> makeOfflineMapsNotDeletedAlert(const std::string& reason) {
    return notStoredAlert(
        KVLocalizedString("The offline maps could not be deleted", "Alert title when the offline maps could not be deleted"),
        KVFillFormat(KVLocalizedString("%@.\n\nThe offline maps stay on this device as they were.",
                                       "Alert message when the offline maps could not be deleted: %@ is the cause"),
                     {sentence(reason)}));
}

// Same title as makeDeleteFailedAlert, but for a session left open by an earlier run, which will
// be offered again at the next start. An empty cause needs no second wording here, because
// notStoredMessage then leaves the first sentence out.
std::shared_ptr<ui::AlertView> makeOpenRideNotDeletedAlert(const std::string& reason) {
    return notStoredAlert(
        KVLocalizedString("The session could not be deleted", "Alert title when deleting a session failed"),
        notStoredMessage(reason, KVLocalizedString("The session stays as it was, with all its data, and is offered "
                                                   "again at the next start.",
                                                   "Alert message after the reason: a session left open by an earlier "
                                                   "run was not deleted")));
}
