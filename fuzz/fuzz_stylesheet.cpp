// Style-sheet YAML: unreadable files, alias bombs and deep nesting are refused, never a crash.
#include <cstdint>
#include <string>

#include "app/stylesheet/KVStyleSheetLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    KVStyleSheetLoader loader;
    (void)loader.loadYamlString(text);
    return 0;
}
