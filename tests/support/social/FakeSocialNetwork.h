#pragma once
// A stand-in for the social network, written from what the application's client sends and
// reads: a graph interface on 127.0.0.1 and the login page's answer.
//
//  - Login: the program opens the login page outside; the test plays the rider there with
//    approve() or deny(), which answer the address the program is then opened with (the token
//    issued becomes one the graph accepts).
//  - Graph: GET <base>/oauth/access_token with "grant_type" "fb_exchange_token" trades a valid
//    token for a new one ({"access_token", "expires_in"}); every other path needs a valid
//    "access_token" (query or form) and otherwise answers 400 {"error": {"code": 190, ...}}.
//    POST answers {"id": "post-N"} and is kept as a post; GET "me/friends" answers {"data": [...]},
//    GET "me" a profile.
// The graph can also misbehave for every call: answer each with one status (500: a broken
// network), accept each and never answer (until told otherwise or stopped), or hold each and
// answer it as usual only when let go (a slow network, answering when the test says so).
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/net/Url.h"
#include "../StandInServer.h"
#include "HeldCalls.h"

namespace testsupport {

class FakeSocialNetwork {
public:
    struct Post {
        std::string path;  // below the base, without the leading "/"
        platform::url::QueryItems params;  // the token left out
        std::string token;
    };

    FakeSocialNetwork();
    ~FakeSocialNetwork();
    int start() { return server_.start(); }
    void stop();
    std::string baseUrl() const { return server_.baseUrl(); }
    std::string dialogUrl() const { return server_.baseUrl() + "/dialog/oauth"; }

    // The rider approves the login page at `opened` granting these permissions: the address the
    // program is opened with. expiresIn 0: a token without expiry.
    std::string approve(const std::string& opened, const std::vector<std::string>& granted,
                        double expiresIn = 60 * 24 * 3600);
    // The rider refuses.
    std::string deny(const std::string& opened);
    // Any query item of the opened login page ("scope", "state", "redirect_uri", ...).
    static std::string loginParameter(const std::string& opened, const std::string& name);

    void addValidToken(const std::string& token);
    void revokeToken(const std::string& token);
    std::vector<Post> posts() const;
    int extensions() const;
    std::vector<RecordedRequest> requests() const { return server_.requests(); }
    // Every graph call from now on answered with this status (0: as the network again).
    void answerEveryCallWith(int status);
    // Every graph call from now on accepted and held without an answer; off: those held are let go.
    void neverAnswer(bool on) { held_.neverAnswer(on); }
    // Every graph call from now on held until this is turned off, then answered as usual.
    void holdAnswers(bool on) { held_.holdAnswers(on); }
    int callsHeld() const { return held_.count(); }

private:
    // Answers the call as told by answerEveryCallWith / neverAnswer; false: answer it as usual.
    bool misbehave(httplib::Response& res);

    StandInServer server_;
    mutable std::mutex mutex_;
    std::set<std::string> tokens_;
    std::vector<Post> posts_;
    int issued_ = 0;
    int extensions_ = 0;
    int everyCallStatus_ = 0;
    HeldCalls held_;
};

}  // namespace testsupport
