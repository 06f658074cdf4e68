#include "platform/net/HttpCookieJar.h"

#include <curl/curl.h>

namespace platform {

struct HttpCookieJar::Impl {
    CURLSH* share = nullptr;
    std::mutex locks[CURL_LOCK_DATA_LAST];
};

namespace {

void lockData(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<std::mutex*>(user)[data].lock();
}

void unlockData(CURL*, curl_lock_data data, void* user) { static_cast<std::mutex*>(user)[data].unlock(); }

}  // namespace

HttpCookieJar::HttpCookieJar() : impl_(std::make_unique<Impl>()) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    impl_->share = curl_share_init();
    if (!impl_->share) return;
    curl_share_setopt(impl_->share, CURLSHOPT_LOCKFUNC, lockData);
    curl_share_setopt(impl_->share, CURLSHOPT_UNLOCKFUNC, unlockData);
    curl_share_setopt(impl_->share, CURLSHOPT_USERDATA, impl_->locks);
    curl_share_setopt(impl_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
}

HttpCookieJar::~HttpCookieJar() {
    if (impl_->share) curl_share_cleanup(impl_->share);
}

const std::shared_ptr<HttpCookieJar>& HttpCookieJar::shared() {
    static const std::shared_ptr<HttpCookieJar>* jar = new std::shared_ptr<HttpCookieJar>(std::make_shared<HttpCookieJar>());
    return *jar;
}

void HttpCookieJar::attach(void* easyHandle) const {
    if (!impl_->share || !easyHandle) return;
    curl_easy_setopt(static_cast<CURL*>(easyHandle), CURLOPT_SHARE, impl_->share);
    curl_easy_setopt(static_cast<CURL*>(easyHandle), CURLOPT_COOKIEFILE, "");  // the cookie engine, no file
}

void HttpCookieJar::clear() {
    if (!impl_->share) return;
    // Cookies can only be flushed through a handle that uses the share.
    CURL* curl = curl_easy_init();
    if (!curl) return;
    attach(curl);
    curl_easy_setopt(curl, CURLOPT_COOKIELIST, "ALL");
    curl_easy_cleanup(curl);
}

}  // namespace platform
