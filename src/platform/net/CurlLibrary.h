#pragma once
// libcurl, opened at the first transfer rather than linked: its TLS, Kerberos, LDAP and SSH
// libraries cost every start of the program about ten milliseconds, and a run that sends
// nothing never needs them.
#include <curl/curl.h>

#include <string>

namespace platform::curl {

struct Library {
    CURL* (*easy_init)();
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
    CURLcode (*easy_perform)(CURL*);
    void (*easy_cleanup)(CURL*);
    const char* (*easy_strerror)(CURLcode);
    curl_slist* (*slist_append)(curl_slist*, const char*);
    void (*slist_free_all)(curl_slist*);
    CURLSH* (*share_init)();
    CURLSHcode (*share_setopt)(CURLSH*, CURLSHoption, ...);
    CURLSHcode (*share_cleanup)(CURLSH*);
    CURLU* (*url)();
    CURLUcode (*url_set)(CURLU*, CURLUPart, const char*, unsigned int);
    CURLUcode (*url_get)(const CURLU*, CURLUPart, char**, unsigned int);
    void (*url_cleanup)(CURLU*);
    void (*free)(void*);
};

// The library, loaded and initialised once for the process; null when it cannot be, with the
// reason in *why.
const Library* library(std::string* why = nullptr);

}  // namespace platform::curl
