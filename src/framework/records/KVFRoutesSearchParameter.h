#pragma once
// The filter of a route search: the box on the map to search in, which of a route's start,
// passing and end points must lie in it, distance and elevation-gain ranges, sport types and
// the page to fetch. The search request turns it into its body; copied by value.
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "framework/records/KVFRouteProtocol.h"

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
    std::vector<std::int32_t> sportTypes;
};
