/*
 * Keeps an in-memory log of ad requests and a table of scripted answers, shared by the whole
 * process. Each access takes the one mutex, and the lists are returned as copies, so a caller can
 * walk them while others record. Recording a request does not consult the table; the caller asks
 * for the outcome separately.
 */
#include "platform/ads/AdService.h"

namespace platform::ads {

AdService& AdService::shared() {
    static AdService service;
    return service;
}

void AdService::startFirstNetwork(const std::string& applicationId) {
    std::lock_guard lock(mutex_);
    firstNetworkAppId_ = applicationId;
    firstNetworkStarted_ = true;
}

bool AdService::firstNetworkStarted() const {
    std::lock_guard lock(mutex_);
    return firstNetworkStarted_;
}

std::string AdService::firstNetworkApplicationId() const {
    std::lock_guard lock(mutex_);
    return firstNetworkAppId_;
}

void AdService::record(const AdRequest& request) {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
}

std::vector<AdRequest> AdService::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<AdRequest> AdService::requests(Network network) const {
    std::lock_guard lock(mutex_);
    std::vector<AdRequest> out;
    for (const auto& r : requests_)
        if (r.network == network) out.push_back(r);
    return out;
}

void AdService::setOutcome(Network network, const std::string& kind, Outcome outcome) {
    std::lock_guard lock(mutex_);
    // Setting the same network and kind again replaces the earlier script; other kinds of that
    // network are unaffected.
    outcomes_[{static_cast<int>(network), kind}] = outcome;
}

Outcome AdService::outcome(Network network, const std::string& kind) const {
    std::lock_guard lock(mutex_);
    auto it = outcomes_.find({static_cast<int>(network), kind});
    return it == outcomes_.end() ? Outcome::Ad : it->second;
}

// Scripts are cleared as well, so outcomes have to be set after this call, not before.
void AdService::reset() {
    std::lock_guard lock(mutex_);
    firstNetworkAppId_.clear();
    firstNetworkStarted_ = false;
    requests_.clear();
    outcomes_.clear();
}

}  // namespace platform::ads
