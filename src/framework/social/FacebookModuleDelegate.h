#pragma once
// A listener of the social-network module: logins, token changes and request results. Every
// operation is optional (does nothing unless overridden).
#include <optional>
#include <string>

#include "platform/Value.h"
#include "platform/social/RequestError.h"
#include "platform/social/SocialGraphSession.h"

class FacebookModule;

class FacebookModuleDelegate {
public:
    virtual ~FacebookModuleDelegate() = default;
    virtual void facebookModuleLoginFailed(FacebookModule&) {}
    virtual void facebookModuleLoginDidSucceed(FacebookModule&) {}
    virtual void facebookModuleDidChangeAccessTokenExpirationDate(FacebookModule&, const std::string& /*token*/,
                                                                  std::optional<platform::Date> /*expires*/) {}
    virtual void facebookModuleRequestDidFailWithError(FacebookModule&, platform::social::SocialGraphRequest&,
                                                       const platform::social::RequestError&) {}
    virtual void facebookModuleRequestDidSucceed(FacebookModule&, const platform::Value& /*result*/) {}
};
