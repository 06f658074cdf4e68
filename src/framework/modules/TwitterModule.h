#pragma once
// The microblogging module. The framework hands it the client's consumer keys and the
// link-shortener account right after creating it.
#include <string>

#include "framework/core/KVModule.h"

class TwitterModule : public KVModule {
    KV_MODULE(TwitterModule)
public:
    void initializeWithConsumerKeyConsumerSecretBitlyApiKeyBitlyApiLogin(std::string consumerKey,
                                                                        std::string consumerSecret,
                                                                        std::string bitlyApiKey,
                                                                        std::string bitlyApiLogin);
    void didCreateInFramework(KVFramework& framework, const std::shared_ptr<KVFrameworkSettings>& settings) override;

    const std::string& consumerKey() const { return consumerKey_; }
    const std::string& bitlyApiLogin() const { return bitlyApiLogin_; }
    bool hasCredentials() const { return !consumerKey_.empty() && !consumerSecret_.empty(); }

private:
    // Held in memory only, never logged.
    std::string consumerKey_;
    std::string consumerSecret_;
    std::string bitlyApiKey_;
    std::string bitlyApiLogin_;
};
