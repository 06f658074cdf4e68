/*
 * Takes four credential strings from the framework when the module is created and keeps them in
 * its members. The creation hook passes them on to the initializer, which can also be called
 * directly and then replaces all four.
 */
#include "framework/modules/TwitterModule.h"

#include "framework/core/KVFramework.h"

KV_REGISTER_MODULE(TwitterModule)

void TwitterModule::initializeWithConsumerKeyConsumerSecretBitlyApiKeyBitlyApiLogin(std::string consumerKey,
                                                                                   std::string consumerSecret,
                                                                                   std::string bitlyApiKey,
                                                                                   std::string bitlyApiLogin) {
    consumerKey_ = std::move(consumerKey);
    consumerSecret_ = std::move(consumerSecret);
    bitlyApiKey_ = std::move(bitlyApiKey);
    bitlyApiLogin_ = std::move(bitlyApiLogin);
}

// The four arguments are all plain strings, so a swapped order would still compile; keep it equal
// to the initializer's parameter order.
void TwitterModule::didCreateInFramework(KVFramework& framework, const std::shared_ptr<KVFrameworkSettings>&) {
    initializeWithConsumerKeyConsumerSecretBitlyApiKeyBitlyApiLogin(framework.twitterConsumerKey(),
                                                                   framework.twitterConsumerSecret(),
                                                                   framework.bitlyApiKey(), framework.bitlyApiLogin());
}
