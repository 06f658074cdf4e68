/*
 * Asks the shortening service with one blocking GET and passes its plain-text answer on only after
 * checking that it reads as a single web address.
 */
#include "platform/social/LinkShortener.h"

#include "platform/net/HttpClient.h"
#include "platform/net/Url.h"

namespace platform::social {

LinkShortener::LinkShortener(std::string baseUrl, std::string login, std::string apiKey)
    : baseUrl_(std::move(baseUrl)), login_(std::move(login)), apiKey_(std::move(apiKey)) {
    while (!baseUrl_.empty() && baseUrl_.back() == '/') baseUrl_.pop_back();
}

std::optional<std::string> LinkShortener::shorten(const std::string& longUrl) const {
    const std::string address = baseUrl_ + kShortenPath;
    // Checked before the request is built, since the login and key travel in its query string.
    if (!url::isEncryptedOrLoopback(address)) return std::nullopt;
    HttpRequest request;
    request.url = address + "?" +
                  url::formEncode({{"login", login_}, {"apiKey", apiKey_}, {"longUrl", longUrl}, {"format", "txt"}});
    request.connectTimeout = timeoutSeconds_;
    request.stallTimeout = timeoutSeconds_;
    request.totalTimeout = timeoutSeconds_;
    request.maxResponseBytes = 4096;
    request.followRedirects = false;
    HttpResponse response = HttpClient::perform(request);
    if (!response.isSuccess()) return std::nullopt;
    std::string text = response.body;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    auto parts = url::parse(text);
    if (!parts || (parts->scheme != "http" && parts->scheme != "https")) return std::nullopt;
    // After the trim, blanks or line breaks can only be inside the text, so a two-line answer
    // yields nothing.
    if (text.find_first_of(" \t\r\n\"<>") != std::string::npos) return std::nullopt;
    return text;
}

}  // namespace platform::social
