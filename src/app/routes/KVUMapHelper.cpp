/*
 * Maps source numbers to two kinds of names, one for the screen and one for statistics; a new
 * source needs a case in both switches.
 */
#include "app/routes/KVUMapHelper.h"

#include "framework/formatter/KVLocalizedText.h"

std::string KVUMapHelper::localizedStringForMapSourceType(std::int32_t sourceType) {
    switch (sourceType) {
    case 0: return KVLocalizedString("Default Map", "Map type Default");
    case 1: return KVLocalizedString("Satellite", "Map type Satellite");
    case 2: return KVLocalizedString("Hybrid", "Map type Hybrid");
    case 3: return KVLocalizedString("Open Cycle Map", "Map type Open Cycle Map");
    case 4: return KVLocalizedString("Open Street Map", "Map type Open Street Map");
    case 5: return KVLocalizedString("Offline Map", "Map type Offline Map");
    default: return "";
    }
}

// These names are not localized, so counts agree across languages. Source 0 has no case and gets
// its name from the default.
std::string KVUMapHelper::usageNameForMapSourceType(std::int32_t sourceType) {
    switch (sourceType) {
    case 1: return "Satellite";
    case 2: return "Hybrid";
    case 3: return "OCM";
    case 4: return "OSM";
    case 5: return "OfflineMap";
    default: return "DefaultMap";
    }
}
