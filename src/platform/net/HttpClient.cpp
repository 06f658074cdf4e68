/*
 * Sends one HTTP request through libcurl on the calling thread and returns when the answer or a
 * failure is complete. perform() checks the request, then loops over redirects itself; each hop is
 * one performOnce() with its own curl handle, whose callbacks fill the response through a shared
 * Transfer. Between hops it decides whether the next address is acceptable, which method and body
 * go there and whether credentials may go along. Failures come back as an error kind with a
 * message, and the total time limit covers all hops together.
 */
#include "platform/net/HttpClient.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <optional>

#include "platform/net/CurlLibrary.h"
#include "platform/net/HttpCookieJar.h"
#include "platform/net/Url.h"

namespace platform {

namespace {

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// What the callbacks of one hop share. The pointers refer to objects of performOnce() and its
// callers, which outlive the blocking transfer.
struct Transfer {
    const HttpRequest* request;
    HttpResponse* response;
    const HttpCancellation* cancellation;
    const curl::Library* lib = nullptr;
    CURL* curl = nullptr;
    bool redirecting = false;  // a redirect we follow: its body is no answer
    bool streaming = false;    // the body goes to the request's receivers
    bool refused = false;      // a receiver answered false
    bool tooLarge = false;
    std::int64_t received = 0;
};

bool isRedirect(long status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

size_t onBody(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t len = size * n;
    // The first bytes of a body settle where it goes, since the status is known by then. An answer
    // with an empty body does not get here, so neither receiver is called for it.
    if (t->received == 0) {
        long status = 0;
        t->lib->easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
        t->redirecting = t->request->followRedirects && isRedirect(status);
        t->streaming = !t->redirecting && t->request->onBodyChunk != nullptr;
        if (t->streaming && t->request->onBodyStart) {
            // Stays -1 when the server gives no length, so onBodyStart must accept that.
            curl_off_t length = -1;
            t->lib->easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
            if (!t->request->onBodyStart(status, length)) {
                t->refused = true;
                // Returning fewer bytes than were handed over makes libcurl stop with
                // CURLE_WRITE_ERROR; the flag lets errorOf() tell a refusal from a network fault.
                return 0;
            }
        }
    }
    // A followed redirect's body is counted but not kept, and returns before the size limit is
    // applied.
    t->received += static_cast<std::int64_t>(len);
    if (t->redirecting) return len;
    // Zero means no limit. The bytes are counted after decoding, so a small compressed answer can
    // still exceed it. With a limit of 1000 and 600 received, a block of 500 makes 1100 and is
    // rejected whole.
    const size_t limit = t->request->maxResponseBytes;
    if (limit && static_cast<size_t>(t->received) > limit) {
        t->tooLarge = true;
        return 0;  // aborts with CURLE_WRITE_ERROR
    }
    if (t->streaming) {
        if (!t->request->onBodyChunk(std::string_view(data, len))) {
            t->refused = true;
            return 0;
        }
        return len;
    }
    t->response->body.append(data, len);
    return len;
}

// libcurl calls this once for each complete header line, the status line and the closing blank
// line included. The blank line has no colon, so parseHeaderLine() drops it.
size_t onHeader(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t len = size * n;
    std::string_view line(data, len);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
        // A new response (after 100-continue): keep only the last one's headers.
        t->response->headers.clear();
        t->response->body.clear();
        // Back to zero so that onBody() decides anew, with the status of this response.
        t->received = 0;
        return len;
    }
    if (auto header = HttpClient::parseHeaderLine(line)) t->response->headers.push_back(std::move(*header));
    return len;
}

// libcurl calls this regularly, also while no data arrives, so a cancellation is noticed during a
// silent wait. A non-zero answer ends the transfer with CURLE_ABORTED_BY_CALLBACK.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    return t->cancellation && t->cancellation->isCancelled() ? 1 : 0;
}

HttpResponse failure(HttpError e, std::string message) {
    HttpResponse r;
    r.error = e;
    r.errorMessage = std::move(message);
    return r;
}

// Rounds to the nearest millisecond: 0.0126 s gives 13. Negative values and NaN give 0, which
// libcurl does not take as "at once" but as its default or no limit; hence the minimum of 1 where
// the options are set.
long toMs(double seconds) { return seconds > 0 ? static_cast<long>(seconds * 1000.0 + 0.5) : 0; }

struct UrlParts {
    std::string scheme, host, port;
};

// The pieces of an address in a form that can be compared with ==. An address libcurl cannot
// parse, or one without a scheme, gives nullopt, which the callers treat as a refusal.
std::optional<UrlParts> partsOf(const std::string& url) {
    const curl::Library* c = curl::library();
    if (!c) return std::nullopt;  // nothing known of the address: no redirect, no credentials
    CURLU* u = c->url();
    if (!u) return std::nullopt;
    std::optional<UrlParts> parts;
    if (c->url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        auto get = [&](CURLUPart what, unsigned flags) {
            char* v = nullptr;
            std::string out;
            if (c->url_get(u, what, &v, flags) == CURLUE_OK && v) out = v;
            // The string belongs to libcurl and is copied before this; freeing null is allowed.
            c->free(v);
            return out;
        };
        // The default port is filled in, so an https address without a port equals the same one
        // with 443 written out.
        UrlParts p{get(CURLUPART_SCHEME, 0), get(CURLUPART_HOST, 0), get(CURLUPART_PORT, CURLU_DEFAULT_PORT)};
        for (auto* text : {&p.scheme, &p.host})
            for (char& c : *text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        parts = std::move(p);
    }
    c->url_cleanup(u);
    return parts;
}

bool isStandardCredential(std::string_view name) {
    return equalsIgnoreCase(name, "Authorization") || equalsIgnoreCase(name, "Proxy-Authorization") ||
           equalsIgnoreCase(name, "Cookie");
}

// A write error has three causes that libcurl cannot tell apart: our size limit, a receiver's
// refusal or a real fault. The flags set in onBody() decide.
HttpError errorOf(CURLcode rc, const Transfer& transfer) {
    switch (rc) {
        case CURLE_ABORTED_BY_CALLBACK: return HttpError::Cancelled;
        case CURLE_WRITE_ERROR:
            return transfer.tooLarge ? HttpError::TooLarge : transfer.refused ? HttpError::Cancelled : HttpError::Network;
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL: return HttpError::InvalidRequest;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY: return HttpError::CannotResolveHost;
        case CURLE_COULDNT_CONNECT: return HttpError::CannotConnect;
        case CURLE_OPERATION_TIMEDOUT: return HttpError::TimedOut;
        default: return HttpError::Network;
    }
}

}  // namespace

void HttpRequest::setHeader(std::string name, std::string value) {
    // Replaces all headers of that name whatever their case, so "accept" removes "Accept". The
    // erasing must come before name is moved from.
    std::erase_if(headers, [&](const auto& h) { return equalsIgnoreCase(h.first, name); });
    headers.emplace_back(std::move(name), std::move(value));
}

void HttpRequest::setAuthenticationHeader(std::string name, std::string value) {
    // Remembers the name, so that a custom header such as an API key is withheld like the standard
    // ones. The check keeps a name from being listed twice; name is copied here because it is
    // moved below.
    if (!isAuthenticationHeader(name)) authenticationHeaders.push_back(name);
    setHeader(std::move(name), std::move(value));
}

bool HttpRequest::isAuthenticationHeader(std::string_view name) const {
    if (isStandardCredential(name)) return true;
    return std::any_of(authenticationHeaders.begin(), authenticationHeaders.end(),
                       [&](const std::string& h) { return equalsIgnoreCase(h, name); });
}

std::optional<std::pair<std::string, std::string>> HttpClient::parseHeaderLine(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    const auto colon = line.find(':');
    // Splits at the first colon, so a value may hold more of them: "Host: a:80" gives "a:80". A
    // line without a name is rejected, but an empty value is kept.
    if (colon == 0 || colon == std::string_view::npos) return std::nullopt;
    const std::string_view name = line.substr(0, colon);
    // A name is a token (RFC 9110): anything else is no header we could look up, only noise.
    const bool token = std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
    });
    // This also rejects a blank before the colon, as in "Name : x".
    if (!token) return std::nullopt;
    std::string_view value = line.substr(colon + 1);
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!value.empty() && blank(value.front())) value.remove_prefix(1);
    while (!value.empty() && blank(value.back())) value.remove_suffix(1);
    return std::make_pair(std::string(name), std::string(value));
}

// Answers the reason for a refusal, or an empty string when the redirect may be followed. From
// https, another https host is accepted; from plain http, only the same host is, with either
// scheme.
std::string HttpClient::refusedRedirect(const std::string& from, const std::string& to) {
    const auto a = partsOf(from), b = partsOf(to);
    if (!b || (b->scheme != "http" && b->scheme != "https")) return "a redirect to something other than http or https";
    if (a && a->scheme == "https" && b->scheme == "http") return "a redirect from https to plain http";
    // Nobody vouches for a plain-http answer: it may not send the request on elsewhere.
    if (!a || (a->scheme == "http" && a->host != b->host))
        return "a redirect to another host from plain http";
    return {};
}

// Scheme, host and port must all match. Two addresses that cannot be parsed are not the same, nor
// are two without a host.
bool HttpClient::sameOrigin(const std::string& a, const std::string& b) {
    const auto x = partsOf(a), y = partsOf(b);
    return x && y && !x->host.empty() && x->scheme == y->scheme && x->host == y->host && x->port == y->port;
}

// The origin is the address first asked, not the previous hop, so a chain that leads back to the
// first host carries credentials there again. Given the same address twice, as perform() does at
// its start, this comes down to whether that address is encrypted or loopback.
bool HttpClient::mayCarryCredentials(const std::string& origin, const std::string& url) {
    const auto a = partsOf(origin), b = partsOf(url);
    if (!a || !b || a->host != b->host || a->port != b->port) return false;
    // Plain http only to this machine itself (stand-in servers): nothing leaves it.
    return (b->scheme == "https" || b->scheme == "http") && url::isEncryptedOrLoopback(url);
}

// The first match wins when a header is repeated. An absent header and an empty one both give an
// empty string.
std::string HttpResponse::header(std::string_view name) const {
    for (const auto& [k, v] : headers)
        if (equalsIgnoreCase(k, name)) return v;
    return {};
}

const char* httpErrorName(HttpError e) {
    switch (e) {
        case HttpError::None: return "none";
        case HttpError::Cancelled: return "cancelled";
        case HttpError::InvalidRequest: return "invalid request";
        case HttpError::CannotResolveHost: return "cannot resolve host";
        case HttpError::CannotConnect: return "cannot connect";
        case HttpError::TimedOut: return "timed out";
        case HttpError::TooLarge: return "response too large";
        case HttpError::Network: return "network error";
    }
    return "unknown";
}

std::string httpErrorDescription(HttpError e) {
    switch (e) {
        case HttpError::None: return {};
        case HttpError::Cancelled: return "The request was cancelled.";
        case HttpError::InvalidRequest: return "The request could not be sent.";
        case HttpError::CannotResolveHost: return "The server could not be found.";
        case HttpError::CannotConnect: return "Could not connect to the server.";
        case HttpError::TimedOut: return "The request timed out.";
        case HttpError::TooLarge: return "The server's answer was too large.";
        case HttpError::Network: return "The network connection was lost.";
    }
    return "The request failed.";
}

std::string httpStatusDescription(long status) {
    return "The server answered with an error (" + std::to_string(status) + ").";
}

// Transport errors come first, as a failed transfer may still carry a status such as 200.
std::string HttpResponse::description() const {
    if (!ok()) return httpErrorDescription(error);
    if (isSuccess()) return {};
    return httpStatusDescription(status);
}

HttpResponse HttpClient::perform(const HttpRequest& request, const std::shared_ptr<HttpCancellation>& cancellation) {
    if (cancellation && cancellation->isCancelled()) return failure(HttpError::Cancelled, "cancelled before start");
    if (request.url.empty()) return failure(HttpError::InvalidRequest, "empty URL");
    // A line break inside a name or value would start another header line in the request, so it is
    // refused before anything is sent.
    for (const auto& [k, v] : request.headers)
        if (k.empty() || k.find_first_of(":\r\n") != std::string::npos || v.find_first_of("\r\n") != std::string::npos)
            return failure(HttpError::InvalidRequest, "malformed header \"" + k + "\"");
    const std::string& m = request.method;
    if (m.empty() || !std::all_of(m.begin(), m.end(), [](char c) { return std::isupper(static_cast<unsigned char>(c)); }))
        return failure(HttpError::InvalidRequest, "malformed method \"" + m + "\"");

    const bool credentials = std::any_of(request.headers.begin(), request.headers.end(),
                                         [&](const auto& h) { return request.isAuthenticationHeader(h.first); });
    if (credentials && !mayCarryCredentials(request.url, request.url))
        return failure(HttpError::InvalidRequest, "credentials are never sent over plain http");

    // Redirects are followed here, not by libcurl, so that every hop is checked: no https to
    // http, and credentials only to the host first asked.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(toMs(request.totalTimeout));
    std::string url = request.url, method = request.method;
    bool withBody = true;
    for (int hop = 0;; ++hop) {
        double total = 0;
        if (request.totalTimeout > 0) {
            total = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
            if (total <= 0) return failure(HttpError::TimedOut, "the whole exchange took too long");
        }
        std::string next;
        HttpResponse response = performOnce(request, url, method, withBody, mayCarryCredentials(request.url, url),
                                            total, cancellation.get(), &next);
        if (!response.ok() || next.empty()) return response;
        // hop counts from 0, so five redirects are followed and the sixth answer may not be
        // another one.
        if (hop == 5) return failure(HttpError::Network, "more than 5 redirects");
        // Judged from the address just asked, not the first one, so each step of a chain must be
        // acceptable by itself.
        if (std::string why = refusedRedirect(url, next); !why.empty()) {
            HttpResponse refused = failure(HttpError::InvalidRequest, "refused " + why);
            // The status is kept so that the caller can see it was a redirect that was refused.
            refused.status = response.status;
            return refused;
        }
        // 307 and 308 send the body again: a login's must not reach another host.
        const bool keepsBody = withBody && !request.body.empty() && (response.status == 307 || response.status == 308);
        if (keepsBody && !sameOrigin(url, next)) {
            HttpResponse refused = failure(HttpError::InvalidRequest, "refused to send the body on to another host");
            refused.status = response.status;
            return refused;
        }
        // As browsers do: 303 always, 301 and 302 after a POST, continue with a GET.
        if (response.status == 303 || ((response.status == 301 || response.status == 302) && method == "POST")) {
            if (method != "HEAD") method = "GET";
            // Stays false for the remaining hops: a later 307 does not bring the body back. A HEAD
            // stays a HEAD, as a GET would fetch a body nobody asked for.
            withBody = false;
        }
        url = std::move(next);
    }
}

HttpResponse HttpClient::performOnce(const HttpRequest& request, const std::string& url, const std::string& m,
                                     bool withBody, bool withCredentials, double totalTimeout,
                                     const HttpCancellation* cancellation, std::string* redirect) {
    std::string why;
    const curl::Library* c = curl::library(&why);
    if (!c) return failure(HttpError::Network, why);
    CURL* curl = c->easy_init();
    if (!curl) return failure(HttpError::Network, "cannot create a transfer");

    HttpResponse response;
    Transfer transfer{&request, &response, cancellation, c};
    transfer.curl = curl;
    // libcurl writes here during the transfer, so the buffer must live until the handle is cleaned
    // up.
    char errbuf[CURL_ERROR_SIZE] = {0};
    curl_slist* headers = nullptr;
    for (const auto& [k, v] : request.headers)
        if (withCredentials || !request.isAuthenticationHeader(k)) headers = c->slist_append(headers, (k + ": " + v).c_str());
    // libcurl adds "Expect: 100-continue" to larger bodies; servers that do not know it stall.
    headers = c->slist_append(headers, "Expect:");

    c->easy_setopt(curl, CURLOPT_URL, url.c_str());
    c->easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Left to perform(); libcurl then still works out the target, which is read below as
    // CURLINFO_REDIRECT_URL.
    c->easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for its timeouts, which would be unsound in a program with
    // several threads.
    c->easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    c->easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
    c->easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    c->easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");  // whatever libcurl can decode
    c->easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, std::max(1L, toMs(request.connectTimeout)));
    // Ends a transfer that stays below the given speed for this long, reported as TimedOut.
    // libcurl takes whole seconds: 2.5 becomes 3, and 0.3 is raised to 1, since 0 would switch the
    // check off.
    if (request.stallTimeout > 0) {
        c->easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, std::max(1L, request.stallBytesPerSecond));
        c->easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, std::max(1L, static_cast<long>(request.stallTimeout + 0.5)));
    }
    if (totalTimeout > 0) c->easy_setopt(curl, CURLOPT_TIMEOUT_MS, std::max(1L, toMs(totalTimeout)));
    c->easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    c->easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    c->easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
    c->easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    // Without this libcurl does not call onProgress(), and a running transfer could not be
    // cancelled.
    c->easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    c->easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    c->easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    if (request.cookieJar) request.cookieJar->attach(*c, curl);

    if (m == "GET") {
        c->easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else if (m == "HEAD") {
        // Tells libcurl that no body follows; with only the method's name changed it would wait
        // for the announced length.
        c->easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else {
        // Replaces just the word in the request line. With a body, the options below turn the
        // transfer into a POST that bears this name; without one it is sent like a GET.
        if (m != "POST") c->easy_setopt(curl, CURLOPT_CUSTOMREQUEST, m.c_str());
        if (withBody && (m == "POST" || !request.body.empty())) {
            // The size is given because libcurl would otherwise measure the body up to its first
            // zero byte. The body is not copied, so the request must stay unchanged until the
            // transfer ends. A POST with an empty body passes here too and sends length 0.
            c->easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
            c->easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
        }
    }

    CURLcode rc = c->easy_perform(curl);
    long status = 0;
    c->easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (rc == CURLE_OK && request.followRedirects && isRedirect(status)) {
        char* location = nullptr;
        // Already an absolute address, even if the server sent a relative one. The text belongs to
        // the handle, so it is copied before the cleanup.
        if (c->easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location) *redirect = location;
    }
    // The list is used by the handle during the transfer and can be freed only now.
    c->slist_free_all(headers);
    c->easy_cleanup(curl);

    response.status = status;
    if (rc == CURLE_OK) return response;
    // The buffer holds the more precise text, but libcurl does not fill it for every error.
    std::string message = errbuf[0] ? errbuf : c->easy_strerror(rc);
    if (transfer.refused) message = "refused by the receiver";
    // A fresh response, so a partly received body and its headers are not handed out; only the
    // status is carried over, 0 when no answer came.
    HttpResponse failed = failure(errorOf(rc, transfer), std::move(message));
    failed.status = status;
    return failed;
}

}  // namespace platform
