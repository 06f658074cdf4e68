// Links opened into the application ("<scheme>://localization?version=..&download-url=.."):
// the query parser and the asset-server check never crash, and only an archive on the
// configured asset server is taken.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/localization/KVLocalizationModule.h"
#include "platform/net/HttpClient.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto module = [] {
        auto m = KVLocalizationModule::create();
        m->setAssetServerBaseUrl("http://assets.example.org");
        return m;
    }();
    const std::string scheme = "com.fennowlark.app";
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const std::string& url : {text, scheme + "://" + text, scheme + "://localization?" + text}) {
        const auto link = KVLocalizationModule::parseLink(url, scheme);
        if (!link || !link->downloadURL) continue;
        if (module->isOnAssetServer(*link->downloadURL) &&
            !platform::HttpClient::sameOrigin("http://assets.example.org/", *link->downloadURL))
            std::abort();
    }
    return 0;
}
