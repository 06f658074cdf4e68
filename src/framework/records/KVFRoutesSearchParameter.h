#pragma once
// The filter of a route search: the box on the map to search in, which of a route's start,
// passing and end points must lie in it, distance and elevation-gain ranges, sport types and
// the page to fetch. The search request turns it into its body; copied by value. The search
// screen keeps the rider's filter across launches in the user defaults.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "framework/records/KVFRouteProtocol.h"
#include "platform/Value.h"

class KVFRoutesSearchParameter {
public:
    // An upper bound without limit.
    static constexpr std::int32_t kNoUpperLimit = std::numeric_limits<std::int32_t>::max();

    // Corners of the search box (degrees).
    KVFRouteCoordinate nwLocation;
    KVFRouteCoordinate seLocation;
    bool startPoint = true;
    bool throughPoint = false;
    bool endPoint = true;
    // how the three point conditions combine
    std::string junction = "AND";
    std::int32_t page = 1;  // counted from 1
    std::int32_t resultsPerPage = 10;
    std::int32_t minDistance = 0;  // metres
    std::int32_t maxDistance = kNoUpperLimit;
    std::int32_t minElevationGain = 0;  // metres
    std::int32_t maxElevationGain = kNoUpperLimit;
    std::vector<std::int32_t> sportTypes;  // the search request sends the first only

    // The user-defaults key of the kept filter.
    static constexpr const char* kUserDefaultsKey = "kKVFRoutesSearchParameterUserDefaultsKey";

    // The keyed archive: a dictionary under the class's name, one key per field.
    platform::Bytes archivedData() const;
    // Null when the data is not an archive of this class. Missing keys read as 0 (the sport
    // types as an empty list, so that a filter read back can still take sport types).
    static std::optional<KVFRoutesSearchParameter> unarchive(const platform::Bytes& data);

    // Stores the archive under kUserDefaultsKey and writes the user defaults through at once.
    void saveToUserDefaults() const;
    // The kept filter; without one (or with one that does not read back) the defaults, which
    // are stored first so that the key exists afterwards.
    static KVFRoutesSearchParameter loadFromUserDefaults();

    friend bool operator==(const KVFRoutesSearchParameter&, const KVFRoutesSearchParameter&) = default;
};
