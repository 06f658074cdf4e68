#pragma once
// What the rider is told when the ride database fails them: at the start of the program, and
// again when they try to start a ride that could not be saved.
#include <memory>
#include <string>

namespace ui {
class AlertView;
}

// "No ride can be recorded", with why (DBModule::cannotWriteReason) and what mends it.
std::shared_ptr<ui::AlertView> makeCannotRecordAlert(const std::string& reason);
// A damaged database was set aside (DBModule::damagedFileKeptAs): where it lies, with the
// rides it held.
std::shared_ptr<ui::AlertView> makeDamagedDatabaseAlert(const std::string& keptAs);
// Damage met inside the database in use (DBModule::damageMet): nothing was set aside.
std::shared_ptr<ui::AlertView> makeDamageMetAlert(const std::string& file);
// A ride the rider deleted is still there, whole: why (DBModule::lastWriteFailureReason).
std::shared_ptr<ui::AlertView> makeDeleteFailedAlert(const std::string& reason);
// A write the rider asked for that was not stored, told with the system's reason
// (DBModule::lastWriteFailureReason) and what became of it: a session entered by hand (what was
// entered stays on the screen), a session's additional info (what was entered stays in the
// editor), sessions downloaded from the service, a photo taken during a session.
std::shared_ptr<ui::AlertView> makeManualSessionNotSavedAlert(const std::string& reason);
std::shared_ptr<ui::AlertView> makeAdditionalInfoNotSavedAlert(const std::string& reason);
std::shared_ptr<ui::AlertView> makeDownloadNotSavedAlert(const std::string& reason);
std::shared_ptr<ui::AlertView> makePhotoNotSavedAlert(const std::string& reason);
// The web service accepted a login or a new account, but this device could not keep it: why
// (the system's words). The rider is not logged in here.
std::shared_ptr<ui::AlertView> makeAccountNotKeptAlert(const std::string& reason);
// Rides of no account that the logged-in rider took over are still of no account: why
// (DBModule::lastWriteFailureReason). The question comes again at the next start.
std::shared_ptr<ui::AlertView> makeOwnershipNotSavedAlert(const std::string& reason);
// The device could not forget the logged-in rider (the ride database's mark of the current
// account): why. The rider stays logged in, since the next start would log them in again.
std::shared_ptr<ui::AlertView> makeLogoutNotSavedAlert(const std::string& reason);
// The rider accepted the terms of service, but the device could not keep it: why. They are
// asked again at the next start.
std::shared_ptr<ui::AlertView> makeTermsNotSavedAlert(const std::string& reason);
// The same at a login or sign-up the device kept: the rider is logged in all the same, and asked
// again only when going on without an account.
std::shared_ptr<ui::AlertView> makeTermsNotSavedAtLoginAlert(const std::string& reason);
// The rider's own data (name, birthday, weight, height) could not be saved: why. It stays as it was.
std::shared_ptr<ui::AlertView> makeUserDataNotSavedAlert(const std::string& reason);
// A setting the rider changed could not be saved: why. It stays as it was.
std::shared_ptr<ui::AlertView> makeSettingNotSavedAlert(const std::string& reason);
// The grid's layout the rider arranged could not be saved: why. The grid shows the layout kept.
std::shared_ptr<ui::AlertView> makeGridLayoutNotSavedAlert(const std::string& reason);
// The sensor pairings could not be forgotten: why. The sensors stay paired and connected.
std::shared_ptr<ui::AlertView> makeUnpairNotSavedAlert(const std::string& reason);
// The social network accounts kept on this device could not be forgotten: why. Nothing was
// logged out.
std::shared_ptr<ui::AlertView> makeSocialLogoutNotSavedAlert(const std::string& reason);
// A voice pack could not be downloaded or unpacked: why. Nothing of it is kept.
std::shared_ptr<ui::AlertView> makeVoiceNotDownloadedAlert(const std::string& voice, const std::string& reason);
// The voices could not be read from the ride database: why.
std::shared_ptr<ui::AlertView> makeVoicesUnreadableAlert(const std::string& reason);
// Map tiles a download fetched could not be stored (`failed` of the area's `total`), with why.
std::shared_ptr<ui::AlertView> makeMapNotStoredAlert(int failed, int total, const std::string& reason);
// A route could not be stored (KVStorageDelegate::routeWriteFailureCount), with why.
std::shared_ptr<ui::AlertView> makeRouteNotStoredAlert(const std::string& reason);
// The offline maps the rider asked to delete are still there: why (the system's words).
std::shared_ptr<ui::AlertView> makeOfflineMapsNotDeletedAlert(const std::string& reason);
// The rider's "Delete" of a ride left open by an earlier run was refused by the ride database: why
// (the system's words). The ride stays open as it was stored and is offered again at the next start.
std::shared_ptr<ui::AlertView> makeOpenRideNotDeletedAlert(const std::string& reason);
