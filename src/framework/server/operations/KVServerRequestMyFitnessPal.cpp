/*
 * Connects or disconnects the diary account and turns the service's answer into a plain yes or no.
 */
#include "framework/server/operations/KVServerRequestMyFitnessPal.h"

KVServerRequestMyFitnessPalConnect::KVServerRequestMyFitnessPalConnect(const std::string& authorizationCode)
    : KVServerOperation("/ext/mfp/connect", "POST", platform::Dictionary{{"authorizationCode", authorizationCode}}) {}

platform::Value KVServerRequestMyFitnessPalConnect::handleResponseStatusCode2xx(int, const platform::Value& answer) {
    auto response = std::make_shared<KVServerMyFitnessPalResponse>();
    // A 2xx status alone does not mean connected: an answer whose own "statusCode" is 5 gives a
    // response with connectSuccess false.
    response->setConnectSuccess(answer["statusCode"].toInt() == 0);
    return platform::Value::object(response);
}

// Only 400 is handled here; for other codes false is returned and nothing is handed back.
bool KVServerRequestMyFitnessPalDisconnect::handleResponseStatusCodeOthers(int statusCode, const std::string&) {
    if (statusCode != kStatusNotConnected) return false;
    handBack(false);
    return true;
}
