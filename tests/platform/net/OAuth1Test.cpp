// OAuth 1.0 signing against the examples of RFC 5849, and the web-address helpers it rests on.
#include <gtest/gtest.h>

#include "platform/net/Url.h"
#include "platform/social/OAuth1.h"

using namespace platform;

// Covers the awkward inputs together: a name given twice, a name without a value, text that is
// already percent-encoded, and a plus sign in the form body.
TEST(OAuth1, SignatureBaseStringOfTheRfcExample) {
    // RFC 5849, 3.4.1.1: query and form items decoded, everything encoded again, sorted by name
    // and value, the realm left out.
    const url::QueryItems protocol{{"realm", "Example"},
                                   {"oauth_consumer_key", "9djdj82h48djs9d2"},
                                   {"oauth_token", "kkg2d1bg8f75shh5"},
                                   {"oauth_signature_method", "HMAC-SHA1"},
                                   {"oauth_timestamp", "137131201"},
                                   {"oauth_nonce", "7d8f3e4a"}};
    // Each item is decoded, encoded, and encoded once more as part of the whole. The form's "2+q"
    // becomes "2 q", then "2%20q", then "2%2520q"; the query's "%3D%253D" becomes "=%3D" and ends
    // as "%253D%25253D". Both a3 items are kept, "2 q" ahead of "a" by value, and "c2" without an
    // equals sign counts as having an empty value.
    EXPECT_EQ(oauth1::signatureBaseString("POST", "http://example.com/request?b5=%3D%253D&a3=a&c%40=&a2=r%20b", protocol,
                                          url::parseQuery("c2&a3=2+q")),
              "POST&http%3A%2F%2Fexample.com%2Frequest&a2%3Dr%2520b%26a3%3D2%2520q%26a3%3Da%26b5%3D%253D%25253D%26c%2540%3D%"
              "26c2%3D%26oauth_consumer_key%3D9djdj82h48djs9d2%26oauth_nonce%3D7d8f3e4a%26oauth_signature_method%3DHMAC-"
              "SHA1%26oauth_timestamp%3D137131201%26oauth_token%3Dkkg2d1bg8f75shh5");
}

TEST(OAuth1, BaseStringUriDropsTheDefaultPortQueryAndFragment) {
    // RFC 5849, 3.4.1.2.
    EXPECT_EQ(oauth1::baseStringUri("HTTP://EXAMPLE.COM:80/r%20v/X?id=123"), "http://example.com/r%20v/X");
    // 8080 is not the default for https, so it stays; so does the path of a single slash.
    EXPECT_EQ(oauth1::baseStringUri("https://www.example.net:8080/?q=1"), "https://www.example.net:8080/");
    // 443 is dropped only because the scheme is https, just as 80 is above for http.
    EXPECT_EQ(oauth1::baseStringUri("https://example.net:443/a#f"), "https://example.net/a");
}

TEST(OAuth1, HmacSha1SignaturesOfTheRfcWalkThrough) {
    // RFC 5849, 1.2: the three requests of the printing service, each with its secrets.
    struct Case {
        const char* method;
        const char* address;
        // Nonce and timestamp are fixed, so the signature depends on nothing but the table and can
        // be compared exactly.
        url::QueryItems protocol;
        // Empty for the first request, which is made before there is a token. The signing key is
        // then the consumer secret followed by a bare "&".
        const char* tokenSecret;
        // Plain Base64 of the 20-byte digest, not yet percent-encoded for use in a header.
        const char* signature;
    };
    const Case cases[] = {
        {"POST",
         "https://photos.example.net/initiate",
         {{"oauth_consumer_key", "dpx95u4j0o4d8s18"},
          {"oauth_signature_method", "HMAC-SHA1"},
          {"oauth_timestamp", "137131200"},
          {"oauth_nonce", "wIjqoS"},
          {"oauth_callback", "http://printer.example.com/ready"}},
         "",
         "74KNZJeDHnMBp0EMJ9ZHt/XKycU="},
        {"POST",
         "https://photos.example.net/token",
         {{"oauth_consumer_key", "dpx95u4j0o4d8s18"},
          {"oauth_token", "hh8y41x9cueuliin"},
          {"oauth_signature_method", "HMAC-SHA1"},
          {"oauth_timestamp", "137131201"},
          {"oauth_nonce", "walatlh"},
          {"oauth_verifier", "hfdp7dh39dks9884"}},
         "hdhd0244k9j7ao03",
         "gKgrFCywp7rO0OXSjdot/IHF7IU="},
        {"GET",
         "http://photos.example.net/photos?file=vacation.jpg&size=original",
         {{"oauth_consumer_key", "dpx95u4j0o4d8s18"},
          {"oauth_token", "nnpp935s01sl7vtp"},
          {"oauth_signature_method", "HMAC-SHA1"},
          {"oauth_timestamp", "137131202"},
          {"oauth_nonce", "chapoH"}},
         "pfsferu6ol9j7j98",
         "MdpQcU8iPSUjWoN/UDMsK2sui9I="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        // The empty last argument stands for the form items. The query of the photos request is
        // not passed separately; it has to be taken from the address.
        EXPECT_EQ(oauth1::hmacSha1Signature(oauth1::signatureBaseString(c.method, c.address, c.protocol, {}),
                                            "kd24iq12o263ja94", c.tokenSecret),
                  c.signature);
    }
}

TEST(OAuth1, AuthorizationHeaderCarriesEveryParameterAndReadsBack) {
    // The order is consumer key, consumer secret, token, token secret. All four are strings, so
    // swapping two would still compile and only show as a wrong signature.
    const oauth1::Credentials credentials{"dpx95u4j0o4d8s18", "kd24iq12o263ja94", "nnpp935s01sl7vtp", "pfsferu6ol9j7j98"};
    const std::string header =
        oauth1::authorizationHeader("POST", "https://api.example.com/1.1/statuses/update.json",
                                    {{"status", "Rode 42 km & back"}}, credentials, "n0nce", 1300000000, "Photos");
    // rfind with position 0 can match only at the start, which makes this a prefix test. The realm
    // comes first in the header.
    ASSERT_EQ(header.rfind("OAuth realm=\"Photos\", oauth_consumer_key=\"dpx95u4j0o4d8s18\"", 0), 0u) << header;
    // Parsing also undoes the percent-encoding, so the Base64 signature read back can be compared
    // directly with a computed one.
    const url::QueryItems back = oauth1::parseAuthorizationHeader(header);
    EXPECT_EQ(url::queryValue(back, "oauth_token"), "nnpp935s01sl7vtp");
    EXPECT_EQ(url::queryValue(back, "oauth_version"), "1.0");
    // The signature in the header is the one the parameters give.
    url::QueryItems protocol = oauth1::protocolParameters(credentials, "n0nce", 1300000000);
    // Computed again without the realm, which the header carries but the signature does not cover.
    // The status text has to go in as a form item, since it is signed too.
    EXPECT_EQ(url::queryValue(back, "oauth_signature"),
              oauth1::hmacSha1Signature(oauth1::signatureBaseString("POST", "https://api.example.com/1.1/statuses/update.json",
                                                                    protocol, {{"status", "Rode 42 km & back"}}),
                                        credentials.consumerSecret, credentials.tokenSecret));
    // A header of another scheme yields an empty list, not an error.
    EXPECT_TRUE(oauth1::parseAuthorizationHeader("Basic abc").empty());
}

TEST(WebAddress, PartsPercentCodingAndWhereSecretsMayGo) {
    // The letter ü is two bytes in UTF-8 and is encoded byte by byte as %C3%BC; the tilde is an
    // unreserved character and stays as it is.
    EXPECT_EQ(url::percentEncode("a b&c/ü~"), "a%20b%26c%2F%C3%BC~");
    // The second argument makes a plus sign stand for a space, as in queries and form bodies.
    EXPECT_EQ(url::percentDecode("a%20b+c", true), "a b c");
    // An escape that is cut short or not hexadecimal gives no result at all, rather than a partly
    // decoded string.
    EXPECT_EQ(url::percentDecode("%4"), std::nullopt);
    EXPECT_EQ(url::percentDecode("%zz"), std::nullopt);

    // A login answer comes back under the app's own scheme, with the token in the fragment. The
    // fragment has the same name=value form as a query, so parseQuery reads it.
    auto p = url::parse("fb123fennowlark://authorize#access_token=t&state=s");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->scheme, "fb123fennowlark");
    EXPECT_EQ(p->host, "authorize");
    EXPECT_EQ(url::queryValue(url::parseQuery(p->fragment), "access_token"), "t");
    EXPECT_FALSE(url::parse("https://user:pw@example.com/"));  // no credentials in addresses
    EXPECT_FALSE(url::parse("no address"));

    struct Case {
        const char* address;
        bool allowed;
    };
    // The host must be loopback itself: "127.0.0.1.example.com" only begins like it. Loopback does
    // not excuse another scheme, so ftp is refused there, and an empty address is refused too.
    for (const Case& c : {Case{"https://api.example.com/x", true}, Case{"http://127.0.0.1:8080/x", true},
                          Case{"http://localhost/x", true}, Case{"http://[::1]:9/x", true},
                          Case{"http://api.example.com/x", false}, Case{"http://127.0.0.1.example.com/x", false},
                          Case{"ftp://127.0.0.1/x", false}, Case{"", false}})
        EXPECT_EQ(url::isEncryptedOrLoopback(c.address), c.allowed) << c.address;
}
