/*
 * Sends a ride's heart rate apart from the ride itself. The constructor passes no body, and
 * setRequestHTTPBody fills one in from the ride whenever it is called with a null body.
 */
#include "framework/server/operations/KVServerRequestUploadHeartrateTrace.h"

#include "framework/records/KVSession.h"
#include "framework/server/KVFTraceConverter.h"
#include "framework/server/operations/KVServerRequestBodies.h"
#include "platform/Json.h"

// The base class is initialised first, so the path reads the ride's id before the move empties the
// parameter. The path is fixed from then on.
KVServerRequestUploadHeartrateTrace::KVServerRequestUploadHeartrateTrace(std::shared_ptr<KVSession> session)
    : KVServerOperation(kvserver::format("/runsessions/%llu/heartrate",
                                         static_cast<unsigned long long>(session ? session->globalSessionID() : -1)),
                        "POST", {}),
      sessionObject_(std::move(session)) {}

void KVServerRequestUploadHeartrateTrace::setRequestHTTPBody(platform::HttpRequest& request,
                                                            const platform::Value& httpBody) {
    if (!httpBody.isNull() || !sessionObject_) {  // the login's body
        KVServerOperation::setRequestHTTPBody(request, httpBody);
        return;
    }
    platform::Value body = platform::Dictionary{};
    // The points are packed to bytes, then to base64 text. An empty text leaves the key out, while
    // the average and maximum are set either way.
    const std::string trace =
        KVFTraceConverter::base64StringForData(KVFTraceConverter::dataForHeartRateTrace(sessionObject_->heartrateArray()));
    if (!trace.empty()) body.set("heartRateTrace", trace);
    body.set("avgHeartRate", sessionObject_->avgHeartRate());
    body.set("maxHeartRate", sessionObject_->maxHeartRate());
    request.body = platform::json::dump(body);
    request.setHeader("content-type", "application/json");
}
