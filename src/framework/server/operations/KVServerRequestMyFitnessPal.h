#pragma once
// The link between the user's account and the diary service. The authorisation happens in the
// diary service's own application; these requests hand its code to the web service or drop the
// link.
//
// KVServerRequestMyFitnessPalConnect: POST "/ext/mfp/connect" {"authorizationCode"}; hands back
// a KVServerMyFitnessPalResponse, connected when the answer's "statusCode" is 0 (or missing).
// KVServerRequestMyFitnessPalDisconnect: POST "/ext/mfp/disconnect"; hands back true, or false
// for an answer of 400 (which then is no failure).
#include <memory>
#include <string>

#include "framework/server/KVServerOperation.h"

class KVServerMyFitnessPalResponse {
public:
    bool connectSuccess() const { return connectSuccess_; }
    void setConnectSuccess(bool v) { connectSuccess_ = v; }

private:
    bool connectSuccess_ = false;
};

class KVServerRequestMyFitnessPalConnect : public KVServerOperation {
public:
    explicit KVServerRequestMyFitnessPalConnect(const std::string& authorizationCode);
    platform::Value handleResponseStatusCode2xx(int statusCode, const platform::Value& responseData) override;
};

class KVServerRequestMyFitnessPalDisconnect : public KVServerOperation {
public:
    static constexpr int kStatusNotConnected = 400;
    KVServerRequestMyFitnessPalDisconnect() : KVServerOperation("/ext/mfp/disconnect", "POST", {}) {}
    platform::Value handleResponseStatusCode2xx(int, const platform::Value&) override { return true; }
    bool handleResponseStatusCodeOthers(int statusCode, const std::string& responseData) override;
};
