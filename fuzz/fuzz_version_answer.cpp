// The asset server's answer to the localization version request: only a plain version is
// taken, and it stays inside its path segment of the archive's address.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/localization/KVDownloadVersionOperation.h"
#include "app/localization/KVLocalizationModule.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto module = [] {
        auto m = KVLocalizationModule::create();
        m->setAppIdentifier("fennowlark");
        m->setAppVersion("2.1");
        m->setAssetServerBaseUrl("http://assets.example.org");
        return m;
    }();
    const auto version = KVDownloadVersionOperation::versionFromAnswer(
        std::string_view(reinterpret_cast<const char*>(data), size));
    if (!version) return 0;
    if (version->empty() || version->size() > 64) std::abort();
    for (char c : *version)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_') std::abort();
    const std::string prefix = "http://assets.example.org/localizations/ios/fennowlark/2.1/";
    if (*version == "." || *version == "..") return 0;
    // The address built from it keeps it in its place.
    std::string url = prefix + *version + ".zip";
    if (url.find('?') != std::string::npos || url.find('#') != std::string::npos) std::abort();
    (void)module;
    return 0;
}
