#pragma once
// OAuth 1.0 request signing with HMAC-SHA1 (RFC 5849): the signature base string of a request,
// its signature and the "Authorization: OAuth ..." header that carries the protocol parameters.
// The microblogging client signs every call with it; the stand-in service checks the same way.
//
//   oauth1::Credentials c{consumerKey, consumerSecret, token, tokenSecret};
//   request.setHeader("Authorization", oauth1::authorizationHeader("POST", url, form, c, nonce, timestamp));
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/net/Url.h"

namespace platform::oauth1 {

struct Credentials {
    std::string consumerKey;
    std::string consumerSecret;
    std::string token;        // empty before the client holds an access token
    std::string tokenSecret;
};

// Scheme and host in lower case, the port only when it is not the scheme's own, the path;
// without query and fragment (3.4.1.2).
std::string baseStringUri(std::string_view address);

// The query's items, the protocol parameters and the form body's items, each name and value
// encoded, sorted by name then value, joined as name=value with "&" (3.4.1.3). "oauth_signature"
// and "realm" are left out.
std::string normalizedParameters(std::string_view address, const url::QueryItems& protocolParameters,
                                 const url::QueryItems& formItems);

// METHOD&encoded(base string URI)&encoded(normalized parameters) (3.4.1.1).
std::string signatureBaseString(std::string_view method, std::string_view address,
                                const url::QueryItems& protocolParameters, const url::QueryItems& formItems);

// base64 of HMAC-SHA1 keyed with encoded(consumer secret)&encoded(token secret) (3.4.2).
std::string hmacSha1Signature(std::string_view baseString, std::string_view consumerSecret,
                              std::string_view tokenSecret);

// The protocol parameters of a request: consumer key, token (when there is one), signature
// method, timestamp, nonce and version "1.0", in that order.
url::QueryItems protocolParameters(const Credentials& credentials, std::string_view nonce, std::int64_t timestamp);

// "OAuth " followed by realm (when given) and every protocol parameter with its signature, each
// as name="encoded value", separated by ", ".
std::string authorizationHeader(std::string_view method, std::string_view address, const url::QueryItems& formItems,
                                const Credentials& credentials, std::string_view nonce, std::int64_t timestamp,
                                std::string_view realm = {});

// The header's parameters back (names and values decoded); empty when it is no OAuth header.
url::QueryItems parseAuthorizationHeader(std::string_view header);

// A fresh nonce: 16 random bytes as hex.
std::string makeNonce();

}  // namespace platform::oauth1
