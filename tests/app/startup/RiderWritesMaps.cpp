// Rows of the rider's writes: routes kept for use, offline maps.
#include "RiderWrites.h"

namespace riderwrites {

std::vector<Case> mapCases() { return {}; }

}  // namespace riderwrites
