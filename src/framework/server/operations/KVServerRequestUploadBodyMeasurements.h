#pragma once
// POST "/users/%lld/bodyMeasurements" with the user's server id: a list of body weights, each
// with its time. Logs in first only for more than 20 entries. Hands back nothing.
#include <cstdint>
#include <vector>

#include "framework/server/KVServerOperation.h"

// One weighing.
struct KVBodyWeightEntry {
    platform::Date date;
    double weightInKg = 0;
};

class KVServerRequestUploadBodyMeasurements : public KVServerOperation {
public:
    static constexpr std::size_t kEntriesWithoutLogin = 20;
    KVServerRequestUploadBodyMeasurements(const std::vector<KVBodyWeightEntry>& entries, std::uint64_t globalUserId);
};
