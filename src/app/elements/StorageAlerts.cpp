#include "app/elements/StorageAlerts.h"

#include <cctype>

#include "framework/formatter/KVLocalizedText.h"
#include "ui/AlertView.h"

std::shared_ptr<ui::AlertView> makeCannotRecordAlert(const std::string& reason) {
    std::string why = reason;
    if (!why.empty()) why[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(why[0])));
    return ui::AlertView::make(
        KVLocalizedString("No ride can be recorded", "Alert title when the ride database cannot be written"),
        KVFillFormat(KVLocalizedString("%@.\n\nRides can be recorded again once this is mended and the program "
                                       "is started anew.",
                                       "Alert message when the ride database cannot be written: %@ is the cause"),
                     {why}),
        {}, KVLocalizedString("OK", "OK"));
}

std::shared_ptr<ui::AlertView> makeDamagedDatabaseAlert(const std::string& keptAs) {
    return ui::AlertView::make(
        KVLocalizedString("Ride database damaged", "Alert title when a damaged ride database was set aside"),
        KVFillFormat(KVLocalizedString("The ride database could not be opened. It was set aside with the rides it "
                                       "holds as %@, and a new, empty one was started.",
                                       "Alert message when a damaged ride database was set aside: %@ is its file"),
                     {keptAs}),
        {}, KVLocalizedString("OK", "OK"));
}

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

std::shared_ptr<ui::AlertView> makeDeleteFailedAlert() {
    return ui::AlertView::make(
        KVLocalizedString("The session could not be deleted", "Alert title when deleting a session failed"),
        KVLocalizedString("The ride database did not take the change. The session stays as it was, with all its data.",
                          "Alert message when deleting a session failed"),
        {}, KVLocalizedString("OK", "OK"));
}

std::shared_ptr<ui::AlertView> makeMapNotStoredAlert(int failed, int total, const std::string& reason) {
    return ui::AlertView::make(
        KVLocalizedString("The map could not be stored", "Alert title when downloaded map tiles could not be stored"),
        KVFillFormat(KVLocalizedString("%d of %d map tiles could not be stored: %@. The area can be downloaded "
                                       "again once this is mended.",
                                       "Alert message when map tiles could not be stored: the counts and the cause"),
                     {static_cast<long long>(failed), static_cast<long long>(total), reason}),
        {}, KVLocalizedString("OK", "OK"));
}

std::shared_ptr<ui::AlertView> makeRouteNotStoredAlert(const std::string& reason) {
    std::string why = reason;
    if (!why.empty()) why[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(why[0])));
    return ui::AlertView::make(
        KVLocalizedString("The route could not be stored", "Alert title when a route could not be stored"),
        KVFillFormat(KVLocalizedString("%@.\n\nWhat the Routes tab shows of it now may be gone when the program "
                                       "starts again.",
                                       "Alert message when a route could not be stored: %@ is the cause"),
                     {why}),
        {}, KVLocalizedString("OK", "OK"));
}
