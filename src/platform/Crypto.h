#pragma once
// SHA-1, HMAC-SHA1, random bytes and UUID text (libcrypto underneath).
#include <string>
#include <string_view>

namespace platform::crypto {

std::string sha1(std::string_view data);                             // 20 raw bytes
std::string sha1Hex(std::string_view data);                          // 40 lower-case hex digits
std::string hmacSha1(std::string_view key, std::string_view data);   // 20 raw bytes
std::string randomBytes(std::size_t n);                              // from the system's CSPRNG
std::string uuidString();  // random (version 4), upper-case: "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"
std::string hex(std::string_view bytes);                             // lower-case

}  // namespace platform::crypto
