// Stored user defaults and the cloud key-value store's file (the same reader): whatever the
// file holds, reading it never crashes, and a file that is not taken is kept aside.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ScratchFolder.h"
#include "platform/Files.h"
#include "platform/KeyValueStore.h"
#include "platform/UserDefaults.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const ScratchFolder scratch("/dev/shm/fuzz-defaults-XXXXXX");  // memory: a file per input
    const std::string& dir = scratch.path();
    const std::string path = dir + "/UserDefaults.json";
    platform::files::remove(path + ".damaged");
    if (!platform::files::writeAtomically(path, std::string(reinterpret_cast<const char*>(data), size))) std::abort();
    {
        platform::UserDefaults defaults(path);
        for (const auto& [key, value] : defaults.storedValues()) (void)defaults.objectForKey(key).toString();
        const bool taken = platform::files::exists(path);
        if (taken == !defaults.lastError().empty()) std::abort();  // refused exactly when an error is told
    }
    if (platform::files::exists(path)) {
        platform::KeyValueStore store(path);
        (void)store.dictionaryRepresentation().size();
    }
    return 0;
}
