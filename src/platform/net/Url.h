#pragma once
// Web addresses as text: RFC 3986 percent-encoding, the parts of an address, form-encoded query
// items, and the rule for where secrets may travel.
//
//   url::percentEncode("a b&c")                       // "a%20b%26c"
//   url::parse("https://h:8443/p?q=1#f")->host         // "h"
//   url::parseQuery("a=1&b=x+y")                      // {{"a","1"},{"b","x y"}}
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::url {

using QueryItems = std::vector<std::pair<std::string, std::string>>;

// Every byte but the unreserved ones (letters, digits, "-._~") as "%XX" with upper-case digits.
std::string percentEncode(std::string_view text);
// "%XX" back to bytes ("+" to a space when asked); nullopt for a "%" without two hex digits.
std::optional<std::string> percentDecode(std::string_view text, bool plusIsSpace = false);

struct Parts {
    std::string scheme;    // lower-case
    std::string host;      // lower-case, without brackets
    int port = -1;         // -1 when the address names none
    std::string path;      // "/" when empty
    std::string query;     // after "?", still encoded
    std::string fragment;  // after "#", still encoded
};
// Nullopt for text that is no absolute address with a scheme and a host (or with credentials).
std::optional<Parts> parse(std::string_view address);

// "a=1&b=2" (also after "#"): names and values decoded, "+" as space; malformed items skipped.
QueryItems parseQuery(std::string_view query);
// The first value of name, or nullopt.
std::optional<std::string> queryValue(const QueryItems& items, std::string_view name);
// Items percent-encoded and joined with "&" (names and values in the given order).
std::string formEncode(const QueryItems& items);

// Whether an address may go to the desktop's browser or mail program: http, https and mailto
// only, and a mailto with no item that asks for a file to be attached or put into the message
// ("attach", "attachment", "insert" and the like, in any letter case or percent-encoding,
// whatever sets it apart: "?&;#", a line break, a comma, a space): some mail programs read the
// file it names.
bool mayOpenOnDesktop(std::string_view address);

// True for https, and for plain http to this machine only (127.0.0.0/8, "localhost", ::1):
// passwords, tokens and signed requests never travel unencrypted anywhere else.
bool isEncryptedOrLoopback(std::string_view address);

}  // namespace platform::url
