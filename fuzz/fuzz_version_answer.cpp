// The asset server's answer to the localization version request: a text that is no UTF-8 is
// refused; any other is taken as the server sent it, and the archive's address built from it
// keeps it, percent-encoded, inside its one path segment.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/localization/KVDownloadVersionOperation.h"
#include "app/localization/KVLocalizationModule.h"
#include "app/localization/URLCoding.h"
#include "platform/Text.h"

namespace {

bool onlyUnreservedAndEscapes(const std::string& segment) {
    for (std::size_t i = 0; i < segment.size(); ++i) {
        const auto c = static_cast<unsigned char>(segment[i]);
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') continue;
        if (c != '%' || i + 2 >= segment.size() || !std::isxdigit(static_cast<unsigned char>(segment[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(segment[i + 2])))
            return false;
        i += 2;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto module = [] {
        auto m = KVLocalizationModule::create();
        m->setAppIdentifier("fennowlark");
        m->setAppVersion("2.1");
        m->setAssetServerBaseUrl("http://assets.example.org");
        return m;
    }();
    static const auto request = std::make_shared<KVDownloadVersionOperation>(module->localizationVersionURL());
    const std::string text(reinterpret_cast<const char*>(data), size);
    // The request hands on only an answer that is UTF-8 text as it stands.
    if (platform::validUtf8(text) != text) return 0;
    module->downloadVersionOperationDidDownloadVersionString(*request, text);
    if (module->remoteVersion() != text) std::abort();

    const std::string url = module->localizationFileDownloadURL();
    if (text.empty()) {
        if (!url.empty()) std::abort();
        return 0;
    }
    const std::string prefix = "http://assets.example.org/localizations/ios/fennowlark/2.1/";
    const std::string suffix = ".zip";
    if (url.size() < prefix.size() + suffix.size() || url.compare(0, prefix.size(), prefix) != 0 ||
        url.compare(url.size() - suffix.size(), suffix.size(), suffix) != 0)
        std::abort();
    const std::string segment = url.substr(prefix.size(), url.size() - prefix.size() - suffix.size());
    if (!onlyUnreservedAndEscapes(segment)) std::abort();
    // "." and ".." would name another folder: they stand as "_" and "__".
    if (text == "." || text == "..") {
        if (segment != std::string(text.size(), '_')) std::abort();
    } else if (urlDecodedString(segment) != text) {
        std::abort();
    }
    return 0;
}
