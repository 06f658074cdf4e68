#pragma once
// The link-shortening service's client: one blocking call that answers the short form of an
// address, or nothing. Runs on the caller's (background) thread.
//
//   LinkShortener s("https://api.example.com", login, apiKey);
//   auto shortLink = s.shorten("http://www.example.com/sport-sessions/42");
#include <optional>
#include <string>

namespace platform::social {

class LinkShortener {
public:
    static constexpr double kTimeoutSeconds = 10.0;  // unless set otherwise
    static constexpr const char* kShortenPath = "/v3/shorten";

    LinkShortener(std::string baseUrl, std::string login, std::string apiKey);

    // GET <base>/v3/shorten?login=..&apiKey=..&longUrl=..&format=txt; the answer's text when it
    // is an http(s) address. Nothing for a failure, another answer, or a base address that would
    // send the key in the clear.
    std::optional<std::string> shorten(const std::string& longUrl) const;

    // The time limit of each call from now on, in seconds (> 0). Set before the client is shared
    // between threads.
    void setTimeoutSeconds(double seconds) {
        if (seconds > 0) timeoutSeconds_ = seconds;
    }
    double timeoutSeconds() const { return timeoutSeconds_; }

private:
    std::string baseUrl_, login_, apiKey_;
    double timeoutSeconds_ = kTimeoutSeconds;
};

}  // namespace platform::social
