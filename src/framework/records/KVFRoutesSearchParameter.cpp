/*
 * Turns the search filter into bytes and back, and keeps one copy in the user defaults. Writing
 * goes from the fields to a dictionary, then to tagged JSON text, then to bytes; reading takes the
 * same steps backwards and gives up when the bytes are not such an archive. The two directions are
 * tied together only by the key names, so a new field needs a line in both archivedData() and
 * unarchive(), spelled alike.
 */
#include "framework/records/KVFRoutesSearchParameter.h"

#include "platform/Json.h"
#include "platform/UserDefaults.h"

namespace {

constexpr const char* kArchiveClassKey = "$class";
// Written into the archive and compared on reading, so changing this text makes kept filters
// unreadable, and the next load replaces them with the defaults.
constexpr const char* kArchiveClass = "KVFRoutesSearchParameter";

// A missing key gives 0, not the member's default: without maxDistance the bound reads 0 rather
// than kNoUpperLimit.
std::int32_t intIn(const platform::Value& archive, const char* key) {
    return static_cast<std::int32_t>(archive[key].toInt(0));
}

}  // namespace

// Integers are widened to 64 bits, and the three point flags are written as 1 or 0, which
// unarchive() turns back with != 0.
platform::Bytes KVFRoutesSearchParameter::archivedData() const {
    platform::Array types;
    for (std::int32_t t : sportTypes) types.emplace_back(static_cast<std::int64_t>(t));
    const platform::Value archive = platform::Dictionary{
        {kArchiveClassKey, kArchiveClass},
        {"nwLatitude", nwLocation.latitude},
        {"nwLongitude", nwLocation.longitude},
        {"seLatitude", seLocation.latitude},
        {"seLongitude", seLocation.longitude},
        {"minDistance", static_cast<std::int64_t>(minDistance)},
        {"maxDistance", static_cast<std::int64_t>(maxDistance)},
        {"minElevationGain", static_cast<std::int64_t>(minElevationGain)},
        {"maxElevationGain", static_cast<std::int64_t>(maxElevationGain)},
        {"sportTypes", types},
        {"page", static_cast<std::int64_t>(page)},
        {"resultsPerPage", static_cast<std::int64_t>(resultsPerPage)},
        {"startPoint", static_cast<std::int64_t>(startPoint)},
        {"throughPoint", static_cast<std::int64_t>(throughPoint)},
        {"endPoint", static_cast<std::int64_t>(endPoint)},
        {"junction", junction},
    };
    // Tagged, so that doubles keep every digit and read back as doubles.
    const std::string text = platform::json::toTaggedJson(archive).dump();
    return platform::Bytes(text.begin(), text.end());
}

std::optional<KVFRoutesSearchParameter> KVFRoutesSearchParameter::unarchive(const platform::Bytes& data) {
    auto document = platform::json::parseDocument(std::string(data.begin(), data.end()));
    // Turns away text that does not parse as well as valid JSON of another shape, such as a bare
    // list or number.
    if (!document || !document->is_object()) return std::nullopt;
    const platform::Value archive = platform::json::fromTaggedJson(*document);
    // Checked before any field is read: since missing keys are tolerated, a foreign dictionary
    // would otherwise pass as a filter full of zeros.
    if (archive[kArchiveClassKey].toString() != kArchiveClass) return std::nullopt;
    KVFRoutesSearchParameter p;
    p.nwLocation = {archive["nwLatitude"].toDouble(), archive["nwLongitude"].toDouble()};
    p.seLocation = {archive["seLatitude"].toDouble(), archive["seLongitude"].toDouble()};
    p.minDistance = intIn(archive, "minDistance");
    p.maxDistance = intIn(archive, "maxDistance");
    p.minElevationGain = intIn(archive, "minElevationGain");
    p.maxElevationGain = intIn(archive, "maxElevationGain");
    p.sportTypes.clear();
    // Without a list under this key sportTypes stays empty, and the other fields are still read.
    if (const platform::Array* types = archive["sportTypes"].asArray())
        for (const auto& t : *types) p.sportTypes.push_back(static_cast<std::int32_t>(t.toInt()));
    p.page = intIn(archive, "page");
    p.resultsPerPage = intIn(archive, "resultsPerPage");
    p.startPoint = intIn(archive, "startPoint") != 0;
    p.throughPoint = intIn(archive, "throughPoint") != 0;
    p.endPoint = intIn(archive, "endPoint") != 0;
    p.junction = archive["junction"].toString();
    return p;
}

void KVFRoutesSearchParameter::saveToUserDefaults() const {
    auto& defaults = platform::UserDefaults::standard();
    defaults.setObject(kUserDefaultsKey, platform::Value(archivedData()));
    defaults.synchronize();
}

KVFRoutesSearchParameter KVFRoutesSearchParameter::loadFromUserDefaults() {
    const platform::Value stored = platform::UserDefaults::standard().objectForKey(kUserDefaultsKey);
    // Two cases fall through to the defaults: the stored value is not bytes, or the bytes do not
    // read back as a filter.
    if (const platform::Bytes* data = stored.asBytes())
        if (auto p = unarchive(*data)) return *p;
    KVFRoutesSearchParameter defaults;
    // Overwrites whatever stood under the key, including an archive that did not read back, so the
    // next load finds a readable one.
    defaults.saveToUserDefaults();
    return defaults;
}
