#pragma once
// Cookies kept across requests, as the phone's shared cookie storage keeps them: a login's
// session cookie goes along with the requests that follow it. In memory, for the process.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

namespace curl {
struct Library;
}

class HttpCookieJar {
public:
    HttpCookieJar();
    ~HttpCookieJar();
    HttpCookieJar(const HttpCookieJar&) = delete;
    HttpCookieJar& operator=(const HttpCookieJar&) = delete;

    // The jar the web-service requests share.
    static const std::shared_ptr<HttpCookieJar>& shared();

    // Lets a transfer (a CURL easy handle) read and store cookies in this jar.
    void attach(const curl::Library& lib, void* easyHandle) const;
    // Forgets every cookie (logout, tests).
    void clear();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
