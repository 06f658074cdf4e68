#pragma once
// What the login and password-reset screens hear from their requests.
#include <cstdint>
#include <string>

#include "platform/Value.h"

class KVServerLoginDelegate {
public:
    virtual ~KVServerLoginDelegate() = default;
    // On the request's worker thread, as soon as the service accepted the login.
    virtual void userLoggedInUsingFacebookAsGlobalUserWithId(std::uint64_t globalUserId) = 0;
    virtual void userLoggedInWithEmailAndPasswordAsGlobalUserWithId(const std::string& email,
                                                                    const std::string& password,
                                                                    std::uint64_t globalUserId) = 0;
    // On the main thread: {"success": bool} with "reason" or "message" on failure; also when the
    // login got no answer at all ("message": why).
    virtual void loginFinished(const platform::Value& result) = 0;
};

class KVServerResetPasswordDelegate {
public:
    virtual ~KVServerResetPasswordDelegate() = default;
    // Both on the main thread.
    virtual void resetPasswordRequestDidFailForEmailStatusCode(const std::string& email, int statusCode) = 0;
    virtual void resetPasswordRequestDidSucceedForEmail(const std::string& email) = 0;
    // On the main thread, when the request ended without any answer (no connection, no answer
    // within the time limit, dropped for another request's failure), with what the rider is told.
    virtual void resetPasswordRequestGotNoAnswerForEmail(const std::string&, const std::string& /*reason*/) {}
};
