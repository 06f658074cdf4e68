#pragma once
// A stand-in for the microblogging service and the link shortener on 127.0.0.1, written from
// the OAuth 1.0 rules (RFC 5849) and what the application's client sends:
//  - POST /oauth/access_token (xAuth: "x_auth_mode" "client_auth", "x_auth_username",
//    "x_auth_password"), signed with the consumer's secret alone: the account's credentials
//    answer "oauth_token=..&oauth_token_secret=..", others 401;
//  - POST /1.1/statuses/update.json ("status"), signed with the consumer's and the token's
//    secrets: 200 and the status kept, or 401 for an unknown token or a wrong signature;
//  - GET /v3/shorten ("login", "apiKey", "longUrl", "format" "txt"): "http://sho.rt/<n>".
// Every signature is checked; a request with a wrong one is refused with 401.
// It can also misbehave for every call: answer each with one status (401 and 403 refuse, 500
// is a broken service), accept each and never answer (until told otherwise or stopped), or
// hold each and answer it as usual only when let go (a slow service, answering when the test
// says so).
#include <mutex>
#include <string>
#include <vector>

#include "../StandInServer.h"
#include "HeldCalls.h"

namespace testsupport {

class FakeMicroblogService {
public:
    struct Account {
        std::string consumerKey = "consumer-key";
        std::string consumerSecret = "consumer-secret";
        std::string username = "ada";
        std::string password = "pw";
        std::string bitlyLogin = "ambrevold";
        std::string bitlyApiKey = "bitly-key";
    };

    FakeMicroblogService() : FakeMicroblogService(Account{}) {}
    explicit FakeMicroblogService(Account account);
    ~FakeMicroblogService();
    int start() { return server_.start(); }
    void stop();
    std::string baseUrl() const { return server_.baseUrl(); }
    const Account& account() const { return account_; }

    std::vector<std::string> statuses() const;
    std::vector<std::string> shortened() const;  // long addresses asked for
    int tokensIssued() const;
    int badSignatures() const;
    // The next status update is answered with this status (403: refused for the account).
    void failNextStatus(int status);
    void setShortenerDown(bool down);
    // Every call from now on answered with this status (0: as the service again).
    void answerEveryCallWith(int status);
    // Every call from now on accepted and held without an answer; off: those held are let go.
    void neverAnswer(bool on) { held_.neverAnswer(on); }
    // Every call from now on held until this is turned off, then answered as usual.
    void holdAnswers(bool on) { held_.holdAnswers(on); }
    int callsHeld() const { return held_.count(); }
    // The account's password changed on the service: only the new one is accepted from now on.
    void changePassword(std::string password);
    std::vector<RecordedRequest> requests() const { return server_.requests(); }

private:
    bool signatureValid(const httplib::Request& req, const std::string& tokenSecret);
    // Answers the call as told by answerEveryCallWith / neverAnswer; false: answer it as usual.
    bool misbehave(httplib::Response& res);

    Account account_;
    StandInServer server_;
    mutable std::mutex mutex_;
    std::vector<std::string> statuses_, shortened_;
    std::vector<std::pair<std::string, std::string>> tokens_;  // key, secret
    int badSignatures_ = 0;
    int failNext_ = 0;
    bool shortenerDown_ = false;
    int everyCallStatus_ = 0;
    HeldCalls held_;
};

}  // namespace testsupport
