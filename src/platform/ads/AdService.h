#pragma once
// Stand-in for the three outside advertising networks. Nothing leaves the machine: every
// request a slot makes is recorded here with what it handed over, and its outcome (an ad, or
// no ad) comes from a script that tests set; without one each request is answered with an ad,
// shown as a placeholder of the requested size.
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace platform::ads {

enum class Network { First = 1, Second = 2, Third = 3 };
enum class Outcome { Ad, NoAd };

struct AdRequest {
    Network network = Network::First;
    std::string kind;                               // "banner", "preloader", "richmedia", "interstitial"
    std::string unitId;                             // application id or ad-unit id
    float width = 0, height = 0;
    std::map<std::string, std::string> parameters;  // targeting and the answers to the network's questions
};

// The second network reports through notifications whose sender is its view.
inline constexpr char kSecondNetworkAdLoadFailed[] = "SecondNetworkAdLoadFailed";
inline constexpr char kSecondNetworkAdLoaded[] = "SecondNetworkAdLoaded";
inline constexpr char kSecondNetworkAdHidden[] = "SecondNetworkAdHidden";
inline constexpr char kSecondNetworkShouldSuspend[] = "SecondNetworkApplicationShouldSuspend";
inline constexpr char kSecondNetworkShouldResume[] = "SecondNetworkApplicationShouldResume";

class AdService {
public:
    static AdService& shared();

    // The first network must be started once before a slot asks it for a banner.
    void startFirstNetwork(const std::string& applicationId);
    bool firstNetworkStarted() const;
    std::string firstNetworkApplicationId() const;

    void record(const AdRequest& request);
    std::vector<AdRequest> requests() const;
    std::vector<AdRequest> requests(Network network) const;

    // Scripted outcomes per network and kind; Ad when none is set.
    void setOutcome(Network network, const std::string& kind, Outcome outcome);
    Outcome outcome(Network network, const std::string& kind) const;
    // Seconds between a request and its answer (on the main loop's clock).
    double answerDelay() const { return 0.5; }

    void reset();  // tests

private:
    mutable std::mutex mutex_;
    std::string firstNetworkAppId_;
    bool firstNetworkStarted_ = false;
    std::vector<AdRequest> requests_;
    std::map<std::pair<int, std::string>, Outcome> outcomes_;
};

}  // namespace platform::ads
