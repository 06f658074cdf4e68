#pragma once
// A ride due north at a steady pace, as a receiver's track: `count` fixes `spacing` seconds
// apart from `start` (seconds since 1970), `metres` apart, at 500 m above the sea.
#include "platform/location/Track.h"

namespace ridetrack {

inline platform::Track northbound(int count, double spacing, double metres, double start, double latitude = 48.0,
                                  double longitude = 11.0) {
    platform::Track track;
    for (int i = 0; i < count; ++i) {
        platform::TrackPoint p;
        p.latitude = latitude + i * metres / 111'195.0;
        p.longitude = longitude;
        p.elevation = 500;
        p.time = start + i * spacing;
        track.points.push_back(p);
    }
    return track;
}

}  // namespace ridetrack
