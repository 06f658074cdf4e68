// The stand-in web service under requests no client of ours sends: forged notes of its own,
// broken or huge lengths, and a long run by hand. It answers each without a server error and
// keeps what it records sound and bounded.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <string>

#include "platform/Crypto.h"
#include "support/StandInServer.h"
#include "support/webservice/FakeWebService.h"

namespace {

using testsupport::FakeWebService;

// One request as raw bytes on a fresh connection; the status of the answer (0: none).
int rawStatus(int port, const std::string& request) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval timeout{10, 0};
    ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    int status = 0;
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::send(s, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        std::string answer;
        char buf[4096];
        for (ssize_t n; answer.find("\r\n") == std::string::npos && (n = ::recv(s, buf, sizeof buf, 0)) > 0;)
            answer.append(buf, static_cast<std::size_t>(n));
        if (answer.rfind("HTTP/1.1 ", 0) == 0) status = std::atoi(answer.c_str() + 9);
    }
    ::close(s);
    return status;
}

// A signed request as the application sends it, with extra header lines and a body.
std::string signedRequest(const std::string& path, const std::string& extraHeaders, const std::string& body,
                          bool withLength = true) {
    const std::string key = "fennowlark-test", date = "2026.01.01 12:00:00";
    std::string r = "POST " + std::string(FakeWebService::kBasePath) + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    r += "X-App-Key: " + key + "\r\nX-App-Version: 2.9\r\nX-Date: " + date + "\r\n";
    r += "X-Auth-Token: " + platform::crypto::sha1Hex("--" + key + "--test-secret--" + date + "--") + "\r\n";
    r += "Content-Type: application/json\r\nConnection: close\r\n" + extraHeaders;
    if (withLength) r += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return r + "\r\n" + body;
}

}  // namespace

TEST(StandInService, ItsOwnNotesCannotBeSentByAClient) {
    FakeWebService service;
    const int port = service.start();
    ASSERT_GT(port, 0);
    const std::string first = R"({"email":"first@example.org"})";
    ASSERT_EQ(rawStatus(port, signedRequest("/auth/checkUserExist", "", first)), 200);

    struct Case {
        const char* what;
        std::string header;
    };
    const Case cases[] = {
        {"another request's number", "X-Stand-In-Index: 0\r\n"},
        {"text", "X-Stand-In-Index: abc\r\n"},
        {"a number beyond any", "x-stand-in-index: 99999999999999999999999\r\n"},
        {"a form type of its own", "X-Stand-In-Form-Content-Type: multipart/form-data; boundary=x\r\n"},
    };
    for (const auto& c : cases) {
        const std::string body = std::string(R"({"email":")") + c.what + "\"}";
        EXPECT_EQ(rawStatus(port, signedRequest("/auth/checkUserExist", c.header, body)), 200) << c.what;
    }
    const auto received = service.requests();
    ASSERT_EQ(received.size(), 1u + std::size(cases));
    EXPECT_EQ(received[0].body, first);  // not overwritten by a later request
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(received[i + 1].status, 200) << cases[i].what;
        EXPECT_NE(received[i + 1].body.find(cases[i].what), std::string::npos) << cases[i].what;
        EXPECT_EQ(received[i + 1].header("X-Stand-In-Index"), "") << cases[i].what;
    }
}

TEST(StandInService, BrokenAndHugeLengthsGetNoServerError) {
    FakeWebService service;
    const int port = service.start();
    ASSERT_GT(port, 0);
    const std::string body = R"({"email":"a@example.org"})";
    struct Case {
        const char* length;
        bool answered;  // else refused as too large
    };
    // Above the limit the service waits for the promised body until its read time-out (5 s): one
    // such case is enough.
    const Case cases[] = {{"abc", true}, {"12abc", true}, {"70000000", false}};
    for (const auto& c : cases) {
        const std::string request =
            signedRequest("/auth/checkUserExist", std::string("Content-Length: ") + c.length + "\r\n", body, false);
        const int status = rawStatus(port, request);
        EXPECT_NE(status, 500) << c.length;
        EXPECT_NE(status, 0) << c.length;
        if (!c.answered) {
            EXPECT_EQ(status, 413) << c.length;
        }
    }
    // A length that is no count is recorded as none.
    for (const auto& r : service.requests()) EXPECT_TRUE(r.contentLength == -1 || r.contentLength == 70000000) << r.contentLength;
    // Still serving.
    EXPECT_EQ(rawStatus(port, signedRequest("/auth/checkUserExist", "", body)), 200);
}

TEST(StandInService, RunByHandItKeepsOnlyTheNewestRequestsAndTheStartOfTheirBodies) {
    FakeWebService::Options options;
    options.maxKeptRequests = 3;
    options.maxKeptBodyBytes = 12;
    FakeWebService service(options);
    const int port = service.start();
    ASSERT_GT(port, 0);
    for (int i = 0; i < 5; ++i) {
        const std::string body = R"({"email":")" + std::to_string(i) + R"(@example.org"})";
        ASSERT_EQ(rawStatus(port, signedRequest("/auth/checkUserExist", "", body)), 200) << i;
    }
    const auto kept = service.requests();
    ASSERT_EQ(kept.size(), 3u);
    for (std::size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(kept[i].body, R"({"email":")" + std::to_string(i + 2) + "@") << i;  // 12 bytes of the newest three
        EXPECT_EQ(kept[i].status, 200) << i;
    }
}
