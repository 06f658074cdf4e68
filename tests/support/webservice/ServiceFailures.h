#pragma once
// The ways a road to the web service fails, for tables of cases: no network (a closed port; a
// host name that cannot be looked up, its first label longer than the 63 characters a name may
// have, which the resolver refuses without asking any name server), a service that accepts and
// never answers, and one that answers 500. The first two move the framework's service address
// (every request fails from then on); the last two fail one path of the stand-in.
#include <string>
#include <vector>

#include "framework/core/KVFramework.h"
#include "support/webservice/FakeWebService.h"

namespace testsupport {

enum class ServiceFailure { ClosedPort, UnknownHost, NeverAnswers, ServerError };

inline const std::vector<ServiceFailure>& everyServiceFailure() {
    static const std::vector<ServiceFailure> all{ServiceFailure::ClosedPort, ServiceFailure::UnknownHost,
                                                 ServiceFailure::NeverAnswers, ServiceFailure::ServerError};
    return all;
}

inline const char* nameOf(ServiceFailure f) {
    switch (f) {
        case ServiceFailure::ClosedPort: return "no network: closed port";
        case ServiceFailure::UnknownHost: return "no network: unknown host";
        case ServiceFailure::NeverAnswers: return "accepts and never answers";
        case ServiceFailure::ServerError: return "answers 500";
    }
    return "";
}

inline bool isNoNetwork(ServiceFailure f) { return f == ServiceFailure::ClosedPort || f == ServiceFailure::UnknownHost; }

// "METHOD /path" below the service's base, as FakeWebService::failPath takes it.
inline void failService(ServiceFailure f, FakeWebService& service, const std::string& methodAndPath) {
    auto framework = KVFramework::sharedKVFramework();
    switch (f) {
        case ServiceFailure::ClosedPort:
            framework->setServerBaseUrl(std::string("http://127.0.0.1:9") + FakeWebService::kBasePath);
            break;
        case ServiceFailure::UnknownHost:
            // Encrypted, as the client sends its requests to any other machine.
            framework->setServerBaseUrl("https://" + std::string(64, 'a') + ".invalid" + FakeWebService::kBasePath);
            break;
        case ServiceFailure::NeverAnswers:
            service.failPath(methodAndPath, FakeWebService::PathFailure::NeverAnswers);
            break;
        case ServiceFailure::ServerError:
            service.failPath(methodAndPath, FakeWebService::PathFailure::ServerError);
            break;
    }
}

// The service as it was: every path answers again at its own address.
inline void mendService(FakeWebService& service, const std::string& methodAndPath) {
    KVFramework::sharedKVFramework()->setServerBaseUrl(service.baseUrl());
    service.failPath(methodAndPath, FakeWebService::PathFailure::None);
}

}  // namespace testsupport
