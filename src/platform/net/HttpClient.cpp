#include "platform/net/HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <mutex>

#include "platform/net/HttpCookieJar.h"

namespace platform {

namespace {

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
    const HttpRequest* request;
    HttpResponse* response;
    const HttpCancellation* cancellation;
    bool tooLarge = false;
};

size_t onBody(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t len = size * n;
    const size_t limit = t->request->maxResponseBytes;
    if (limit && t->response->body.size() + len > limit) {
        t->tooLarge = true;
        return 0;  // aborts with CURLE_WRITE_ERROR
    }
    t->response->body.append(data, len);
    return len;
}

size_t onHeader(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t len = size * n;
    std::string_view line(data, len);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
        // A new response (after a redirect or 100-continue): keep only the last one's headers.
        t->response->headers.clear();
        t->response->body.clear();
        return len;
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos) return len;
    std::string_view name = line.substr(0, colon), value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    t->response->headers.emplace_back(std::string(name), std::string(value));
    return len;
}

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

long toMs(double seconds) { return seconds > 0 ? static_cast<long>(seconds * 1000.0 + 0.5) : 0; }

}  // namespace

void HttpRequest::setHeader(std::string name, std::string value) {
    std::erase_if(headers, [&](const auto& h) { return equalsIgnoreCase(h.first, name); });
    headers.emplace_back(std::move(name), std::move(value));
}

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

HttpResponse HttpClient::perform(const HttpRequest& request, const std::shared_ptr<HttpCancellation>& cancellation) {
    if (cancellation && cancellation->isCancelled()) return failure(HttpError::Cancelled, "cancelled before start");
    if (request.url.empty()) return failure(HttpError::InvalidRequest, "empty URL");
    for (const auto& [k, v] : request.headers)
        if (k.empty() || k.find_first_of(":\r\n") != std::string::npos || v.find_first_of("\r\n") != std::string::npos)
            return failure(HttpError::InvalidRequest, "malformed header \"" + k + "\"");
    const std::string& m = request.method;
    if (m.empty() || !std::all_of(m.begin(), m.end(), [](char c) { return std::isupper(static_cast<unsigned char>(c)); }))
        return failure(HttpError::InvalidRequest, "malformed method \"" + m + "\"");

    globalInit();
    CURL* curl = curl_easy_init();
    if (!curl) return failure(HttpError::Network, "cannot create a transfer");

    HttpResponse response;
    Transfer transfer{&request, &response, cancellation.get()};
    char errbuf[CURL_ERROR_SIZE] = {0};
    curl_slist* headers = nullptr;
    for (const auto& [k, v] : request.headers) headers = curl_slist_append(headers, (k + ": " + v).c_str());
    // libcurl adds "Expect: 100-continue" to larger bodies; servers that do not know it stall.
    headers = curl_slist_append(headers, "Expect:");

    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");  // whatever libcurl can decode
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, std::max(1L, toMs(request.connectTimeout)));
    if (request.stallTimeout > 0) {
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, std::max(1L, request.stallBytesPerSecond));
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, std::max(1L, static_cast<long>(request.stallTimeout + 0.5)));
    }
    if (request.totalTimeout > 0) curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, toMs(request.totalTimeout));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    if (request.cookieJar) request.cookieJar->attach(curl);

    if (m == "GET") {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else if (m == "HEAD") {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else {
        if (m != "POST") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, m.c_str());
        if (m == "POST" || !request.body.empty()) {
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
        }
    }

    CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);

    response.status = status;
    if (rc == CURLE_OK) return response;

    HttpError e = HttpError::Network;
    switch (rc) {
        case CURLE_ABORTED_BY_CALLBACK: e = HttpError::Cancelled; break;
        case CURLE_WRITE_ERROR: e = transfer.tooLarge ? HttpError::TooLarge : HttpError::Network; break;
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL: e = HttpError::InvalidRequest; break;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY: e = HttpError::CannotResolveHost; break;
        case CURLE_COULDNT_CONNECT: e = HttpError::CannotConnect; break;
        case CURLE_OPERATION_TIMEDOUT: e = HttpError::TimedOut; break;
        default: break;
    }
    std::string message = errbuf[0] ? errbuf : curl_easy_strerror(rc);
    HttpResponse failed = failure(e, std::move(message));
    failed.status = status;
    return failed;
}

}  // namespace platform
