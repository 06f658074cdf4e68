// Rows of the rider's writes: log-in, sign-up, user data, zones, wheel size, voice packs.
#include "RiderWrites.h"

namespace riderwrites {

std::vector<Case> accountCases() { return {}; }

}  // namespace riderwrites
