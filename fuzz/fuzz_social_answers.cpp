// What the outside services of the social, microblogging and weather modules hand the program:
// the address a login answer opens the program with, OAuth headers and form answers, the
// weather service's and the geocoder's JSON, live-tracking answers with their cheerings. The
// first byte chooses the reader; garbage gives nothing, never a crash or an overread.
#include <cstdint>
#include <string>

#include "framework/server/KVWeatherModule.h"
#include "platform/Json.h"
#include "platform/location/ReverseGeocoder.h"
#include "platform/net/Url.h"
#include "platform/social/OAuth1.h"
#include "platform/social/SocialGraphSession.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 5) {
        case 0: {
            static auto session = platform::social::SocialGraphSession::make({"4711", "fennowlark", "https://d.example", "https://g.example"}, {});
            session->authorize({"email"});  // a login in progress, so the answer is read
            (void)session->handleOpenURL(text);
            break;
        }
        case 1: {
            (void)platform::oauth1::parseAuthorizationHeader(text);
            (void)platform::url::parseQuery(text);
            (void)platform::url::percentDecode(text, true);
            (void)platform::oauth1::baseStringUri(text);
            break;
        }
        case 2:
            if (auto answer = platform::json::parse(text)) (void)KVWeatherModule::parseJsonResponseDict(*answer, {});
            break;
        case 3:
            (void)platform::HttpReverseGeocoder::placemarkFromAnswer(text);
            break;
        default:
            (void)platform::url::parse(text);
            (void)platform::url::isEncryptedOrLoopback(text);
            break;
    }
    return 0;
}
