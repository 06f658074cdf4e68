#pragma once
// POST "/runsessions/%llu/heartrate" with the ride's server id: the ride's heart-rate trace on
// its own, with its average and maximum. The body is made at each try, uncompressed, without
// "Accept-Encoding". Hands back nothing.
#include <memory>

#include "framework/server/KVServerOperation.h"

class KVSession;

class KVServerRequestUploadHeartrateTrace : public KVServerOperation {
public:
    explicit KVServerRequestUploadHeartrateTrace(std::shared_ptr<KVSession> session);
    const std::shared_ptr<KVSession>& sessionObject() const { return sessionObject_; }
    void setRequestHTTPBody(platform::HttpRequest& request, const platform::Value& httpBody) override;

private:
    std::shared_ptr<KVSession> sessionObject_;
};
