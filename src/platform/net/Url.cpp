#include "platform/net/Url.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

namespace platform::url {

namespace {

bool urlUnreserved(unsigned char c) { return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~'; }

int urlHexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string urlLower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// "%XX" decoded where it is well formed, anything else kept, as a lenient mail program reads it.
std::string leniently(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int hi = text[i] == '%' && i + 2 < text.size() ? urlHexValue(text[i + 1]) : -1;
        const int lo = hi >= 0 ? urlHexValue(text[i + 2]) : -1;
        if (lo < 0) {
            out += text[i];
            continue;
        }
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

// More rounds of encoding than any address of ours has: a mail program may decode once more than
// the address says, and text encoded deeper than this is refused.
constexpr int kMaxDecodings = 4;

// The length of the blank or control character at `i` (0 where there is none): ASCII's and
// "+" (a blank in a query), and in UTF-8 the C1 controls and Unicode's spaces and invisible
// formatting characters.
std::size_t blankOrControlAt(std::string_view s, std::size_t i) {
    const auto at = [&](std::size_t k) { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0u; };
    const unsigned c = at(i), c1 = at(i + 1), c2 = at(i + 2);
    if (c <= 0x20 || c == 0x7f || c == '+') return 1;
    if (c == 0xc2 && ((c1 >= 0x80 && c1 <= 0xa0) || c1 == 0xad)) return 2;  // C1, no-break space, soft hyphen
    const bool wide = (c == 0xe1 && ((c1 == 0x9a && c2 == 0x80) || (c1 == 0xa0 && c2 == 0x8e))) ||
                      (c == 0xe2 && c1 == 0x80 && ((c2 >= 0x80 && c2 <= 0x8f) || (c2 >= 0xa8 && c2 <= 0xaf))) ||
                      (c == 0xe2 && c1 == 0x81 && c2 >= 0x9f && c2 <= 0xaf) || (c == 0xe3 && c1 == 0x80 && c2 == 0x80) ||
                      (c == 0xef && c1 == 0xbb && c2 == 0xbf);
    return wide ? 3 : 0;
}

}  // namespace

std::string percentEncode(std::string_view text) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (urlUnreserved(c)) {
            out += ch;
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 0x0F];
        }
    }
    return out;
}

std::optional<std::string> percentDecode(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            const int hi = i + 1 < text.size() ? urlHexValue(text[i + 1]) : -1;
            const int lo = i + 2 < text.size() ? urlHexValue(text[i + 2]) : -1;
            if (hi < 0 || lo < 0) return std::nullopt;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<Parts> parse(std::string_view address) {
    const std::size_t colon = address.find("://");
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    Parts p;
    p.scheme = urlLower(std::string(address.substr(0, colon)));
    for (const char c : p.scheme)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return std::nullopt;
    std::string_view rest = address.substr(colon + 3);
    if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
        p.fragment = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    if (const std::size_t q = rest.find('?'); q != std::string_view::npos) {
        p.query = std::string(rest.substr(q + 1));
        rest = rest.substr(0, q);
    }
    const std::size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    p.path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
    if (authority.find('@') != std::string_view::npos) return std::nullopt;  // no credentials in addresses
    std::string_view portText;
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        p.host = std::string(authority.substr(1, close - 1));
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return std::nullopt;
            portText = after.substr(1);
        }
    } else {
        const std::size_t c = authority.rfind(':');
        p.host = std::string(authority.substr(0, c));
        if (c != std::string_view::npos) portText = authority.substr(c + 1);
    }
    if (p.host.empty()) return std::nullopt;
    p.host = urlLower(p.host);
    if (!portText.empty()) {
        if (portText.size() > 5 || !std::all_of(portText.begin(), portText.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        p.port = std::stoi(std::string(portText));
        if (p.port > 65535) return std::nullopt;
    }
    return p;
}

QueryItems parseQuery(std::string_view query) {
    QueryItems items;
    std::size_t from = 0;
    while (from <= query.size()) {
        std::size_t to = query.find('&', from);
        if (to == std::string_view::npos) to = query.size();
        std::string_view item = query.substr(from, to - from);
        if (!item.empty()) {
            const std::size_t eq = item.find('=');
            auto name = percentDecode(item.substr(0, eq), true);
            auto value = percentDecode(eq == std::string_view::npos ? std::string_view() : item.substr(eq + 1), true);
            if (name && value && !name->empty()) items.emplace_back(std::move(*name), std::move(*value));
        }
        from = to + 1;
    }
    return items;
}

std::optional<std::string> queryValue(const QueryItems& items, std::string_view name) {
    for (const auto& [n, v] : items)
        if (n == name) return v;
    return std::nullopt;
}

std::string formEncode(const QueryItems& items) {
    std::string out;
    for (const auto& [name, value] : items) {
        if (!out.empty()) out += '&';
        out += percentEncode(name);
        out += '=';
        out += percentEncode(value);
    }
    return out;
}

bool mayOpenOnDesktop(std::string_view address) {
    const std::size_t colon = address.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    const std::string scheme = urlLower(std::string(address.substr(0, colon)));
    if (scheme == "http" || scheme == "https") return true;
    if (scheme != "mailto") return false;
    std::string text(address.substr(colon + 1));
    for (int round = 0;; ++round) {
        std::string decoded = leniently(text);
        if (decoded == text) break;
        if (round == kMaxDecodings) return false;
        text = std::move(decoded);
    }
    // The name before every "=", from the item separator before it: blanks, controls and NUL
    // are left out of it (a mail program may read a name up to a NUL, or trim or drop blanks),
    // and it is refused when it holds "attach" or "insert" anywhere: some mail programs attach
    // the file the one names and put the file the other names into the body. A value never hides
    // the next item's name this way, nor does a line break or comma that a lenient mail program
    // splits items at.
    std::string name;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '=') {
            if (name.find("attach") != std::string::npos || name.find("insert") != std::string::npos) return false;
            name.clear();
        } else if (c == '?' || c == '&' || c == ';' || c == '#') {
            name.clear();
        } else if (const std::size_t n = blankOrControlAt(text, i)) {
            i += n - 1;
        } else {
            name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return true;
}

bool isEncryptedOrLoopback(std::string_view address) {
    auto p = parse(address);
    if (!p) return false;
    if (p->scheme == "https") return true;
    if (p->scheme != "http") return false;
    if (p->host == "localhost" || p->host == "::1") return true;
    in_addr v4{};
    return inet_pton(AF_INET, p->host.c_str(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127;
}

}  // namespace platform::url
