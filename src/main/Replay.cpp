#include "main/Replay.h"

#include <ostream>

namespace fennowlark {

int runReplay(const ReplayOptions& options, std::ostream&, std::ostream& err) {
    err << "fennowlark: replay of " << options.file << " is not available yet\n";
    return 1;
}

}  // namespace fennowlark
