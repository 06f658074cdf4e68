#include "platform/net/HttpCookieJar.h"

#include "platform/net/CurlLibrary.h"

namespace platform {

struct HttpCookieJar::Impl {
    // Made at the first transfer, so that a jar costs nothing where nothing is sent.
    std::mutex made;
    const curl::Library* lib = nullptr;
    CURLSH* share = nullptr;
    std::mutex locks[CURL_LOCK_DATA_LAST];
};

namespace {

void lockData(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<std::mutex*>(user)[data].lock();
}

void unlockData(CURL*, curl_lock_data data, void* user) { static_cast<std::mutex*>(user)[data].unlock(); }

}  // namespace

HttpCookieJar::HttpCookieJar() : impl_(std::make_unique<Impl>()) {}

HttpCookieJar::~HttpCookieJar() {
    if (impl_->share) impl_->lib->share_cleanup(impl_->share);
}

const std::shared_ptr<HttpCookieJar>& HttpCookieJar::shared() {
    static const std::shared_ptr<HttpCookieJar>* jar = new std::shared_ptr<HttpCookieJar>(std::make_shared<HttpCookieJar>());
    return *jar;
}

void HttpCookieJar::attach(const curl::Library& lib, void* easyHandle) const {
    if (!easyHandle) return;
    Impl& d = *impl_;
    CURLSH* share = nullptr;
    {
        std::lock_guard lock(d.made);
        if (!d.share && (d.share = lib.share_init())) {
            lib.share_setopt(d.share, CURLSHOPT_LOCKFUNC, lockData);
            lib.share_setopt(d.share, CURLSHOPT_UNLOCKFUNC, unlockData);
            lib.share_setopt(d.share, CURLSHOPT_USERDATA, d.locks);
            lib.share_setopt(d.share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
            d.lib = &lib;
        }
        share = d.share;
    }
    if (!share) return;
    lib.easy_setopt(static_cast<CURL*>(easyHandle), CURLOPT_SHARE, share);
    lib.easy_setopt(static_cast<CURL*>(easyHandle), CURLOPT_COOKIEFILE, "");  // the cookie engine, no file
}

void HttpCookieJar::clear() {
    const curl::Library* lib = nullptr;
    {
        std::lock_guard lock(impl_->made);
        lib = impl_->lib;
    }
    if (!lib) return;  // no transfer has used the jar: it holds nothing
    // Cookies can only be flushed through a handle that uses the share.
    CURL* curl = lib->easy_init();
    if (!curl) return;
    attach(*lib, curl);
    lib->easy_setopt(curl, CURLOPT_COOKIELIST, "ALL");
    lib->easy_cleanup(curl);
}

}  // namespace platform
