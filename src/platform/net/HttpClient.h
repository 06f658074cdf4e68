#pragma once
// Blocking HTTP(S) over libcurl, meant to run on a serial or operation queue, never on the main
// thread. Every request has a connect timeout and a stall timeout (aborted when fewer than
// stallBytesPerSecond arrive for stallTimeout seconds), optionally a total timeout. Only http and
// https are spoken, also across redirects. Failures are values (HttpResponse::error).
//
// Credentials: headers set with setAuthenticationHeader, and Authorization, Proxy-Authorization
// and Cookie, are sent only over https (or plain http to this machine: url::isEncryptedOrLoopback)
// and only to the host first asked; a request that would send them over plain http elsewhere is
// refused. A redirect from https to http is refused, so is one from plain http to another host,
// and a 307 or 308 that would send the body on to another origin.
#include <cstdint>
#include <functional>
#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

class HttpCookieJar;

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    HttpHeaders headers;
    std::string body;
    double connectTimeout = 15.0;    // seconds to establish the connection
    double stallTimeout = 20.0;      // seconds below stallBytesPerSecond before giving up
    long stallBytesPerSecond = 1;
    double totalTimeout = 0;         // seconds for the whole exchange; 0: no limit beyond the above
    std::size_t maxResponseBytes = 0;  // 0: no limit; a larger body (once decoded) fails with TooLarge
    bool followRedirects = true;     // at most 5, http and https only, never from https to http

    // Streaming, for large bodies: when set, the final answer's body goes here chunk by chunk
    // instead of into HttpResponse::body. onBodyStart learns the status and the announced length
    // (-1 when none) before the first chunk; either answering false aborts the transfer
    // (HttpError::Cancelled). An answer without a body calls neither.
    std::function<bool(long status, std::int64_t length)> onBodyStart;
    std::function<bool(std::string_view chunk)> onBodyChunk;
    std::shared_ptr<HttpCookieJar> cookieJar;  // cookies sent and stored; null: none

    // Sets a header, replacing one of the same name (case-insensitive).
    void setHeader(std::string name, std::string value);
    // Sets a header that carries a credential (see above).
    void setAuthenticationHeader(std::string name, std::string value);
    bool isAuthenticationHeader(std::string_view name) const;

    std::vector<std::string> authenticationHeaders;  // names, besides the standard ones
};

enum class HttpError {
    None,
    Cancelled,          // cancelled before or during the transfer
    InvalidRequest,     // malformed URL, unsupported scheme or method
    CannotResolveHost,
    CannotConnect,
    TimedOut,           // connect, stall or total timeout
    TooLarge,           // the body exceeded maxResponseBytes
    Network,            // any other transfer failure
};

const char* httpErrorName(HttpError e);

// What a rider reads of a failure: the platform's own plain sentence ("The request timed out."),
// never the transfer library's text, which stays in HttpResponse::errorMessage for the log.
std::string httpErrorDescription(HttpError e);
// The same for an answer whose status is no success (outside 200 to 299).
std::string httpStatusDescription(long status);

struct HttpResponse {
    HttpError error = HttpError::None;
    std::string errorMessage;  // empty without error
    long status = 0;           // the last response's status; 0 when none arrived
    HttpHeaders headers;       // of the last response, in order received
    std::string body;

    bool ok() const { return error == HttpError::None; }             // a response arrived
    bool isSuccess() const { return ok() && status >= 200 && status < 300; }
    // The failure's plain words, else those of a status that is no success; empty on success.
    std::string description() const;
    // First header of that name (case-insensitive), or empty.
    std::string header(std::string_view name) const;
};

// Shared between the caller and the transfer: cancel() from any thread. A request whose token
// is already cancelled is not sent; a running one is aborted at the next progress check.
class HttpCancellation {
public:
    void cancel() { cancelled_ = true; }
    bool isCancelled() const { return cancelled_; }

private:
    std::atomic<bool> cancelled_{false};
};

class HttpClient {
public:
    static HttpResponse perform(const HttpRequest& request,
                                const std::shared_ptr<HttpCancellation>& cancellation = nullptr);

    // One header line of an answer as name and value (surrounding blanks trimmed); nothing for a
    // line that is no header (a status line, a name that is no token).
    static std::optional<std::pair<std::string, std::string>> parseHeaderLine(std::string_view line);
    // Why a redirect from `from` to `to` is not followed, or empty when it may be.
    static std::string refusedRedirect(const std::string& from, const std::string& to);
    // Whether two addresses name the same scheme, host and port.
    static bool sameOrigin(const std::string& a, const std::string& b);
    // Whether a request first sent to `origin` may carry credentials to `url`.
    static bool mayCarryCredentials(const std::string& origin, const std::string& url);

private:
    // One exchange without following redirects; `redirect` gets the address to follow, if any.
    static HttpResponse performOnce(const HttpRequest& request, const std::string& url, const std::string& method,
                                    bool withBody, bool withCredentials, double totalTimeout,
                                    const HttpCancellation* cancellation, std::string* redirect);
};

}  // namespace platform
