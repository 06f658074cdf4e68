#pragma once
// Safe unpacking of zip archives (minizip). The archive is unpacked into a temporary folder
// beside the destination and its files are moved into place only when every entry came out
// whole, so a bad archive changes nothing. Refused, with nothing written: entries with an
// absolute path, a drive letter, a ".." component, a backslash or a control character in their
// name; symbolic links and other non-regular entries; encrypted entries; a CRC mismatch or a
// truncated archive; more than maxEntries entries or maxTotalBytes unpacked bytes (zip bombs).
// Files of the same name in the destination are replaced; others there stay.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform::zip {

struct UnpackLimits {
    std::size_t maxEntries = 10000;
    std::uint64_t maxTotalBytes = 256ull * 1024 * 1024;
};

struct UnpackResult {
    bool ok = false;
    std::string error;                 // why the archive was refused; empty when ok
    std::vector<std::string> files;    // relative paths written, when ok
};

// Looks at the unpacked files (relative paths, in `folder`) before they go into place: an error
// text refuses the archive as a bad entry does, with nothing written; empty accepts it.
using UnpackCheck = std::function<std::string(const std::string& folder, const std::vector<std::string>& files)>;

// Unpacks `archivePath` into `destination` (created when missing, with its parents).
UnpackResult unpack(const std::string& archivePath, const std::string& destination, UnpackLimits limits = {},
                    const UnpackCheck& check = {});

// Whether an entry name may be written below a folder (see above); folders end in '/'.
bool isSafeEntryName(const std::string& name);

}  // namespace platform::zip
