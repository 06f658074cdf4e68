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
