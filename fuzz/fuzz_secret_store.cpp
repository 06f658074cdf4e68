// The secret store's file: read whatever it holds without crashing; a damaged file is set aside
// and a new secret can still be kept.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ScratchFolder.h"
#include "platform/Files.h"
#include "platform/SecretStore.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const ScratchFolder scratch("/dev/shm/fuzz-secrets-XXXXXX");  // memory: a file (and a sync) per input
    const std::string& dir = scratch.path();
    const std::string path = dir + "/secrets.json";
    platform::files::remove(path + ".damaged");
    if (!platform::files::writeAtomically(path, std::string(reinterpret_cast<const char*>(data), size), nullptr, 0600))
        std::abort();
    platform::SecretStore store(path);
    (void)store.get("twitterPassword");
    if (!store.set("k", "v") || store.get("k") != std::optional<std::string>("v")) std::abort();
    return 0;
}
