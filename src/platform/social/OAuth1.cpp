/*
 * Signs requests and reads signatures' carriers back. A header is built from the inside out: the
 * protocol parameters are laid down first, then joined with the query and form items into one
 * sorted text, which is folded with method and address into the string that HMAC-SHA1 signs. The
 * signature joins the parameter list only after that, and the list is written out as the header.
 * Nothing here keeps state: nonce and time are passed in, so the same arguments give the same
 * header.
 */
#include "platform/social/OAuth1.h"

#include <algorithm>

#include "platform/Base64.h"
#include "platform/Crypto.h"

namespace platform::oauth1 {

std::string baseStringUri(std::string_view address) {
    auto p = url::parse(address);
    if (!p) return {};
    // A colon inside the host can only be an IPv6 literal, which needs its brackets back or its
    // end would run into the port: host "::1" with port 8080 gives "[::1]:8080".
    std::string out = p->scheme + "://" + (p->host.find(':') != std::string::npos ? "[" + p->host + "]" : p->host);
    const bool defaultPort = p->port < 0 || (p->scheme == "http" && p->port == 80) || (p->scheme == "https" && p->port == 443);
    if (!defaultPort) out += ":" + std::to_string(p->port);
    return out + p->path;
}

std::string normalizedParameters(std::string_view address, const url::QueryItems& protocolParameters,
                                 const url::QueryItems& formItems) {
    std::vector<std::pair<std::string, std::string>> encoded;
    auto add = [&](const url::QueryItems& items) {
        for (const auto& [name, value] : items) {
            // The signature cannot cover itself, and the realm is not part of what is signed.
            // Skipping both here lets a checker pass in the items of a received header as they
            // are.
            if (name == "oauth_signature" || name == "realm") continue;
            encoded.emplace_back(url::percentEncode(name), url::percentEncode(value));
        }
    };
    if (auto p = url::parse(address)) add(url::parseQuery(p->query));
    add(protocolParameters);
    add(formItems);
    // Sorting comes after encoding because the order is defined on the encoded bytes. Values
    // compare as text, so a=10 stands before a=2.
    std::sort(encoded.begin(), encoded.end());
    std::string out;
    for (const auto& [name, value] : encoded) {
        if (!out.empty()) out += '&';
        out += name + "=" + value;
    }
    return out;
}

std::string signatureBaseString(std::string_view method, std::string_view address,
                                const url::QueryItems& protocolParameters, const url::QueryItems& formItems) {
    std::string upper(method);
    // The unsigned char parameter matters: std::toupper is undefined for negative values other
    // than EOF.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper + "&" + url::percentEncode(baseStringUri(address)) + "&" +
           url::percentEncode(normalizedParameters(address, protocolParameters, formItems));
}

std::string hmacSha1Signature(std::string_view baseString, std::string_view consumerSecret,
                              std::string_view tokenSecret) {
    // The "&" stays when there is no token secret yet: consumer secret "abc" alone gives the key
    // "abc&".
    const std::string key = url::percentEncode(consumerSecret) + "&" + url::percentEncode(tokenSecret);
    return base64::encode(crypto::hmacSha1(key, baseString));
}

url::QueryItems protocolParameters(const Credentials& credentials, std::string_view nonce, std::int64_t timestamp) {
    url::QueryItems p{{"oauth_consumer_key", credentials.consumerKey}};
    if (!credentials.token.empty()) p.emplace_back("oauth_token", credentials.token);
    p.emplace_back("oauth_signature_method", "HMAC-SHA1");
    p.emplace_back("oauth_timestamp", std::to_string(timestamp));
    p.emplace_back("oauth_nonce", std::string(nonce));
    p.emplace_back("oauth_version", "1.0");
    return p;
}

std::string authorizationHeader(std::string_view method, std::string_view address, const url::QueryItems& formItems,
                                const Credentials& credentials, std::string_view nonce, std::int64_t timestamp,
                                std::string_view realm) {
    url::QueryItems params = protocolParameters(credentials, nonce, timestamp);
    // The base string is computed from params before the signature is appended to it, so the nonce
    // and timestamp signed are the very ones sent.
    params.emplace_back("oauth_signature",
                        hmacSha1Signature(signatureBaseString(method, address, params, formItems),
                                          credentials.consumerSecret, credentials.tokenSecret));
    std::string out = "OAuth ";
    bool first = true;
    auto add = [&](std::string_view name, std::string_view value) {
        if (!first) out += ", ";
        first = false;
        out += std::string(name) + "=\"" + url::percentEncode(value) + "\"";
    };
    if (!realm.empty()) add("realm", realm);
    for (const auto& [name, value] : params) add(name, value);
    return out;
}

url::QueryItems parseAuthorizationHeader(std::string_view header) {
    url::QueryItems out;
    if (header.substr(0, 6) != "OAuth ") return out;
    std::string_view rest = header.substr(6);
    while (!rest.empty()) {
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == ',')) rest.remove_prefix(1);
        const std::size_t eq = rest.find('=');
        // A pair without an opening or closing quote ends the reading, and the pairs before it are
        // kept. A failed percent-decoding further down discards them all instead.
        if (eq == std::string_view::npos || eq + 1 >= rest.size() || rest[eq + 1] != '"') break;
        const std::size_t close = rest.find('"', eq + 2);
        if (close == std::string_view::npos) break;
        auto name = url::percentDecode(rest.substr(0, eq));
        // The value starts two past "=" to skip the opening quote. For a="xy", eq is 1 and close
        // is 5, so two characters are taken from position 3.
        auto value = url::percentDecode(rest.substr(eq + 2, close - eq - 2));
        if (!name || !value) return {};
        out.emplace_back(std::move(*name), std::move(*value));
        rest.remove_prefix(close + 1);
    }
    return out;
}

std::string makeNonce() { return crypto::hex(crypto::randomBytes(16)); }

}  // namespace platform::oauth1
