#include "platform/net/CurlLibrary.h"

#include <dlfcn.h>

namespace platform::curl {

namespace {

struct Loaded {
    Library lib{};
    bool ok = false;
    std::string why;
};

template <typename F>
bool bind(void* handle, const char* name, F& slot, std::string& why) {
    void* symbol = dlsym(handle, name);
    if (!symbol) {
        if (why.empty()) why = std::string("libcurl lacks ") + name;
        return false;
    }
    slot = reinterpret_cast<F>(symbol);
    return true;
}

bool sanitized() {
    for (const char* runtime : {"__asan_init", "__tsan_init", "__msan_init"})
        if (dlsym(RTLD_DEFAULT, runtime)) return true;
    return false;
}

Loaded load() {
    Loaded l;
    // Local: its symbols stay out of the way of every other library's. Lazy, as a linked library
    // is bound. Deep: its libraries look up each other's symbols first instead of searching the
    // whole program's seventy libraries for each; not under a sanitizer, whose allocator must
    // stay in front of the C library's.
    int flags = RTLD_LAZY | RTLD_LOCAL;
    if (!sanitized()) flags |= RTLD_DEEPBIND;
    void* h = dlopen("libcurl.so.4", flags);
    if (!h) {
        const char* e = dlerror();
        l.why = std::string("libcurl cannot be loaded: ") + (e ? e : "unknown reason");
        return l;
    }
    Library& c = l.lib;
    bool ok = bind(h, "curl_easy_init", c.easy_init, l.why);
    ok &= bind(h, "curl_easy_setopt", c.easy_setopt, l.why);
    ok &= bind(h, "curl_easy_getinfo", c.easy_getinfo, l.why);
    ok &= bind(h, "curl_easy_perform", c.easy_perform, l.why);
    ok &= bind(h, "curl_easy_cleanup", c.easy_cleanup, l.why);
    ok &= bind(h, "curl_easy_strerror", c.easy_strerror, l.why);
    ok &= bind(h, "curl_slist_append", c.slist_append, l.why);
    ok &= bind(h, "curl_slist_free_all", c.slist_free_all, l.why);
    ok &= bind(h, "curl_share_init", c.share_init, l.why);
    ok &= bind(h, "curl_share_setopt", c.share_setopt, l.why);
    ok &= bind(h, "curl_share_cleanup", c.share_cleanup, l.why);
    ok &= bind(h, "curl_url", c.url, l.why);
    ok &= bind(h, "curl_url_set", c.url_set, l.why);
    ok &= bind(h, "curl_url_get", c.url_get, l.why);
    ok &= bind(h, "curl_url_cleanup", c.url_cleanup, l.why);
    ok &= bind(h, "curl_free", c.free, l.why);
    CURLcode (*globalInit)(long) = nullptr;
    ok &= bind(h, "curl_global_init", globalInit, l.why);
    // Never closed: handles and the share live until the process ends.
    if (!ok) return l;
    if (globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        l.why = "libcurl could not be initialised";
        return l;
    }
    l.ok = true;
    return l;
}

}  // namespace

const Library* library(std::string* why) {
    static const Loaded loaded = load();  // thread-safe, once
    if (!loaded.ok) {
        if (why) *why = loaded.why;
        return nullptr;
    }
    return &loaded.lib;
}

}  // namespace platform::curl
