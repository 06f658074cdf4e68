#pragma once
// The main loop's wall clock running faster than real time: a track replayed in the window at
// N times runs the program's clock at N times, so durations, timers and the fixes' timestamps
// stay those of the track. The virtual clock is not affected.
#include <cstdint>

namespace platform {

// From now on the wall clock advances `rate` times as fast as real time, going on from the time
// it shows now (no jump). 1 is real time; a rate that is not a positive number means 1.
void setWallClockRate(double rate);
double wallClockRate();

// The wall clock's time in microseconds since 1970, and the real microseconds that `clockUs`
// of that clock take.
std::int64_t wallClockUs();
std::int64_t realUs(std::int64_t clockUs);

}  // namespace platform
