/*
 * Packs weighings into one nested JSON list, with a group for each entry, and lets the number of
 * entries decide whether a login comes first.
 */
#include "framework/server/operations/KVServerRequestUploadBodyMeasurements.h"

#include "framework/server/operations/KVServerRequestBodies.h"

namespace {

// An empty list still gives "measureGroups", as an empty array. A weight of 72.456 is sent as the
// text "72.46".
platform::Value bodyMeasurementsBody(const std::vector<KVBodyWeightEntry>& entries) {
    platform::Value groups = platform::Array{};
    for (const auto& e : entries)
        groups.append(platform::Dictionary{{"date", kvserver::millisecondsText(e.date)},
                                           {"measures", platform::Dictionary{{"weight", kvserver::format("%.2f", e.weightInKg)}}}});
    return platform::Dictionary{{"measureGroups", groups}};
}

}  // namespace

KVServerRequestUploadBodyMeasurements::KVServerRequestUploadBodyMeasurements(const std::vector<KVBodyWeightEntry>& entries,
                                                                             std::uint64_t globalUserId)
    : KVServerOperation(kvserver::format("/users/%lld/bodyMeasurements", static_cast<long long>(globalUserId)), "POST",
                        bodyMeasurementsBody(entries)) {
    // The comparison is strict: 20 entries do not force a login, 21 do.
    setAlwaysPerformLoginFirst(entries.size() > kEntriesWithoutLogin);
}
