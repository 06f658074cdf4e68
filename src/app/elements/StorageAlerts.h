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
// A ride the rider deleted is still there, whole.
std::shared_ptr<ui::AlertView> makeDeleteFailedAlert();
// Map tiles a download fetched could not be stored (`failed` of the area's `total`), with why.
std::shared_ptr<ui::AlertView> makeMapNotStoredAlert(int failed, int total, const std::string& reason);
// A route could not be stored (KVStorageDelegate::routeWriteFailureCount), with why.
std::shared_ptr<ui::AlertView> makeRouteNotStoredAlert(const std::string& reason);
