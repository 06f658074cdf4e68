/*
 * Drives HttpClient::perform over real connections to two servers that run inside the test
 * process, then compares the returned HttpResponse with what those servers recorded. The Http
 * fixture registers the routes, starts both servers before a test body runs and stops them
 * afterwards; a Gate shared with the stalling route keeps a request unanswered for as long as a
 * test needs. Redirect rules, credential rules and header parsing are also checked through static
 * HttpClient functions, which take plain strings and need no server. One test looks at whether
 * libcurl is loaded into the process, so it has something to check only while no earlier test has
 * made a transfer.
 */
#include <gtest/gtest.h>

#include <link.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "platform/Deflate.h"
#include "platform/net/HttpClient.h"
#include "platform/net/HttpCookieJar.h"
#include "support/StandInServer.h"

using namespace platform;
using namespace std::chrono_literals;
using testsupport::StandInServer;

namespace {

// Holds a handler until the test lets it go (or the server is torn down).
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    // Guarded by m. Once true it stays true, so a handler that reaches the gate after release()
    // passes straight through.
    bool open = false;
    void wait() {
        std::unique_lock l(m);
        // The predicate covers both a spurious wake-up and a release() that came before the wait.
        // The ten-second cap lets the handler's thread go on even if nobody opens the gate; tests
        // that measure time must therefore stay below it.
        cv.wait_for(l, 10s, [&] { return open; });
    }
    void release() {
        // The flag changes under the same mutex the waiter holds while testing it. Without that, a
        // waiter could see false, miss the notification and sleep out its full ten seconds.
        std::lock_guard l(m);
        open = true;
        cv.notify_all();
    }
};

// GoogleTest builds a new fixture for each test, so the servers' request counts start from nothing
// and the gate starts closed.
class Http : public testing::Test {
protected:
    // The routes go in before the servers start. Handlers run on the server's threads, so state
    // they share with the test needs locking, as Gate does. A failed ASSERT here skips the test
    // body, but TearDown still runs.
    void SetUp() override {
        auto& s = server.server();
        s.Get("/hello", [](const httplib::Request& req, httplib::Response& res) {
            res.status = 200;
            res.set_header("X-Answer", "42");
            // Repeats the received X-Who in the body, so the client's answer alone shows which
            // value was sent. Without the header the body is "hi ".
            res.set_content("hi " + req.get_header_value("X-Who"), "text/plain");
        });
        s.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            // A status other than 200 lets the tests see that the server's own code comes through
            // unchanged.
            res.status = 201;
            res.set_content(req.method + ":" + req.body, "text/plain");
        });
        s.Put("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.method + ":" + req.body, "text/plain");
        });
        s.Delete("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.method, "text/plain");
        });
        s.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("no such thing", "text/plain");
        });
        s.Get("/big", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(100000, 'x'), "application/octet-stream");
        });
        // Sends the client from http to a scheme that is not a web address, a hop it has to
        // refuse.
        s.Get("/to-file", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("file:///etc/passwd");
        });
        s.Get("/moved", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/hello");
            // A redirect may carry a page of its own. The text differs from that of /hello, so a
            // client that kept or prepended it would show up in the body.
            res.set_content("the redirect's own page", "text/html");
        });
        // 303 tells the client to go on with GET and drop the body, whereas the 307 used by /keep
        // asks for the same method and body again.
        s.Post("/posted", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/echo", 303); });
        s.Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.method + ":" + req.body, "text/plain");
        });
        // Points at itself, so only a limit on the client's side ends the chain.
        s.Get("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
        s.Post("/keep", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/echo", 307); });
        // other's address is read when a request comes in, not when the route is registered,
        // because its port is known only after start().
        s.Post("/elsewhere", [this](const httplib::Request&, httplib::Response& res) {
            res.set_redirect(other.baseUrl() + "/echo", 307);
        });
        s.Get("/away", [this](const httplib::Request&, httplib::Response& res) {
            // The port differs from the first server's, which makes this another origin although
            // both servers run on the same machine.
            res.set_redirect("http://localhost:" + std::to_string(other.port()) + "/echo");
        });
        s.Get("/bomb", [](const httplib::Request&, httplib::Response& res) {
            // 16 MiB of zeros in a few kilobytes on the wire.
            res.set_header("Content-Encoding", "deflate");
            // HTTP's "deflate" coding means the zlib format. 16u << 20 is 16,777,216 bytes once
            // decoded.
            res.set_content(platform::zlib::compress(std::string(16u << 20, '\0')), "application/json");
        });
        s.Get("/login", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Set-Cookie", "session=abc; Path=/");
            res.set_content("in", "text/plain");
        });
        s.Get("/whoami", [](const httplib::Request& req, httplib::Response& res) {
            // Answers with the Cookie header as received, so an empty body means the client sent
            // no cookie.
            res.set_content(req.get_header_value("Cookie"), "text/plain");
        });
        s.Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
            // Blocks a server thread until TearDown opens the gate or its ten seconds pass; until
            // then the client has a connection but no answer.
            gate.wait();
            res.set_content("late", "text/plain");
        });
        // A real answer waits at the redirect's target. If the client did follow /elsewhere, the
        // request would succeed and be counted here, rather than fail for some unrelated reason.
        other.server().Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.method + ":" + req.body, "text/plain");
        });
        // other comes up first because handlers of server ask it for its address and port.
        ASSERT_GT(other.start(), 0);
        ASSERT_GT(server.start(), 0);
    }
    void TearDown() override {
        // Has to come before stop(): a handler still held at the gate then returns at once instead
        // of sitting out the rest of its ten seconds.
        gate.release();
        server.stop();
        other.stop();
    }
    // Sets nothing but the address, so each test sees the client's defaults except where it
    // changes them. It needs the running server and can be used only after SetUp has started it.
    HttpRequest request(const std::string& path) {
        HttpRequest r;
        r.url = server.baseUrl() + path;
        return r;
    }

    // Declared ahead of the servers, so it is destroyed after them and outlives the handlers that
    // wait on it.
    Gate gate;
    StandInServer server;
    StandInServer other;  // another origin on this machine
};

}  // namespace

TEST_F(Http, GetSendsHeadersAndReturnsStatusHeadersAndBody) {
    HttpRequest r = request("/hello");
    r.setHeader("X-Who", "someone");
    r.setHeader("x-who", "rider");  // replaces, whatever the case
    HttpResponse res = HttpClient::perform(r);
    ASSERT_TRUE(res.ok()) << res.errorMessage;
    EXPECT_TRUE(res.isSuccess());
    EXPECT_EQ(res.status, 200);
    EXPECT_EQ(res.body, "hi rider");
    // The server sent "X-Answer"; the lookup of a response header ignores case as well.
    EXPECT_EQ(res.header("x-answer"), "42");
    // ASSERT rather than EXPECT, since the next lines index the first recorded request.
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.requests()[0].header("X-Who"), "rider");
    EXPECT_EQ(server.requests()[0].path, "/hello");
}

// dl_iterate_phdr visits each object loaded in the process, stops at the first non-zero result and
// returns it. The callback gives 1 on a match, so a final 0 means that no loaded object matched.
bool libcurlLoaded() {
    return dl_iterate_phdr([](dl_phdr_info* info, size_t, void*) {
               // The name can be null, hence the check before the string_view is built. Searching
               // for a part of the name finds the library whatever its directory or version
               // suffix.
               return info->dlpi_name && std::string_view(info->dlpi_name).find("libcurl") != std::string_view::npos ? 1 : 0;
           }, nullptr) != 0;
}

#undef p_type  // <resolv.h>, by way of the test server, names a function so

// Whether this program names libcurl among the libraries it is linked with.
bool libcurlLinked() {
    // Reads the program's own dynamic section instead of the list of loaded objects, so a library
    // opened later at run time does not count. The callback's results are 0 for "next object", 1
    // for "found" and 2 for "searched, not there"; only 1 becomes true.
    return dl_iterate_phdr([](dl_phdr_info* info, size_t, void*) {
               // The loader reports the main program with an empty name; objects that have a name
               // are libraries and are passed over.
               if (info->dlpi_name && info->dlpi_name[0]) return 0;  // only the program itself
               for (int i = 0; i < info->dlpi_phnum; ++i) {
                   if (info->dlpi_phdr[i].p_type != PT_DYNAMIC) continue;
                   // p_vaddr is relative to where the program was loaded, so dlpi_addr has to be
                   // added to get an address that can be read.
                   const auto* dyn = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
                   const char* strings = nullptr;
                   // The string table is looked up in a pass of its own, because DT_NEEDED entries
                   // may come before DT_STRTAB. Its d_ptr is used without adding dlpi_addr, which
                   // relies on the loader having already turned it into an absolute address.
                   for (const auto* d = dyn; d->d_tag != DT_NULL; ++d)
                       if (d->d_tag == DT_STRTAB) strings = reinterpret_cast<const char*>(d->d_un.d_ptr);
                   // A DT_NEEDED entry holds an offset into the string table, not a pointer, so
                   // without a table there is nothing to compare.
                   for (const auto* d = dyn; strings && d->d_tag != DT_NULL; ++d)
                       if (d->d_tag == DT_NEEDED && std::string_view(strings + d->d_un.d_val).find("libcurl") != std::string_view::npos)
                           return 1;
               }
               // Non-zero, to end the walk after the program itself. It is also the result when
               // the program has no dynamic section at all.
               return 2;
           }, nullptr) == 1;
}

// A run that sends nothing (a ride with no web service) pays nothing for libcurl and the
// libraries it brings; the first transfer opens it, and a jar emptied before then still keeps
// the cookies that follow.
TEST_F(Http, LibcurlIsOpenedByTheFirstTransfer) {
    // If the program were linked with libcurl, the loader would bring it in at start-up and the
    // checks below would say nothing about the client.
    ASSERT_FALSE(libcurlLinked());
    // Loading is a property of the whole process, so this test depends on run order: it does its
    // work only when it runs first or alone.
    if (libcurlLoaded()) GTEST_SKIP() << "an earlier test in this process made a transfer";
    auto jar = std::make_shared<HttpCookieJar>();
    jar->clear();
    HttpRequest refused = request("/hello");
    // Lower case is not accepted as a method. The refusal comes from checking the request, which
    // has to happen without opening the library.
    refused.method = "get";
    EXPECT_EQ(HttpClient::perform(refused).error, HttpError::InvalidRequest);
    EXPECT_FALSE(libcurlLoaded());

    HttpRequest login = request("/login");
    login.cookieJar = jar;
    ASSERT_TRUE(HttpClient::perform(login).isSuccess());
    EXPECT_TRUE(libcurlLoaded());
    HttpRequest whoami = request("/whoami");
    whoami.cookieJar = jar;
    // Only name and value come back; Path=/ told the client where the cookie applies and is not
    // part of what it sends.
    EXPECT_EQ(HttpClient::perform(whoami).body, "session=abc");
    jar->clear();
    // The same request object sent again now carries no cookie, so the jar is consulted for each
    // transfer rather than copied into the request.
    EXPECT_EQ(HttpClient::perform(whoami).body, "");
}

TEST_F(Http, MethodsCarryTheirBodies) {
    // The answer is "METHOD:body", so one comparison covers both the method and the body that
    // arrived. The empty POST must still go out as a POST, and the 5000-byte PUT must arrive
    // whole.
    struct Case { const char* method; std::string body; long status; std::string answer; };
    const Case cases[] = {{"POST", "a=1", 201, "POST:a=1"},
                          {"POST", "", 201, "POST:"},
                          {"PUT", std::string(5000, 'p'), 200, "PUT:" + std::string(5000, 'p')},
                          {"DELETE", "", 200, "DELETE"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        HttpRequest r = request("/echo");
        r.method = c.method;
        r.body = c.body;
        HttpResponse res = HttpClient::perform(r);
        ASSERT_TRUE(res.ok()) << res.errorMessage;
        EXPECT_EQ(res.status, c.status);
        EXPECT_EQ(res.body, c.answer);
    }
}

TEST_F(Http, AnErrorStatusIsAResponseNotAFailure) {
    HttpResponse res = HttpClient::perform(request("/missing"));
    // ok() says that the exchange came to an answer, isSuccess() that the answer was also a good
    // one. Callers that test only ok() will take a 404 page for their data.
    EXPECT_TRUE(res.ok());
    EXPECT_FALSE(res.isSuccess());
    EXPECT_EQ(res.status, 404);
    EXPECT_EQ(res.body, "no such thing");
}

TEST_F(Http, FailuresAreClearValues) {
    // Starting and then stopping a server yields an address that was just free to use and on which
    // nobody listens any more, so the connection is refused.
    StandInServer closed;
    ASSERT_GT(closed.start(), 0);
    const std::string deadUrl = closed.baseUrl() + "/x";
    closed.stop();

    struct Case { std::string name; HttpRequest req; HttpError error; };
    HttpRequest dead;
    dead.url = deadUrl;
    HttpRequest file;
    file.url = "file:///etc/passwd";
    HttpRequest redirect = request("/to-file");
    HttpRequest injected = request("/hello");
    // Appended to the list directly. Sent as it stands, the line break would end X-Who and start a
    // second header line.
    injected.headers.emplace_back("X-Who", "a\r\nX-Evil: 1");
    HttpRequest badMethod = request("/hello");
    // The space would end the method early and put a different path into the request line.
    badMethod.method = "GET /other";
    HttpRequest big = request("/big");
    // Far below the 100,000 bytes that /big sends, so the limit is reached during the body.
    big.maxResponseBytes = 3200;
    HttpRequest empty;
    const Case cases[] = {
        {"connection refused", dead, HttpError::CannotConnect},
        {"file scheme", file, HttpError::InvalidRequest},
        {"redirect to a file", redirect, HttpError::InvalidRequest},
        {"header injection", injected, HttpError::InvalidRequest},
        {"bad method", badMethod, HttpError::InvalidRequest},
        {"body above the limit", big, HttpError::TooLarge},
        {"no url", empty, HttpError::InvalidRequest},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpResponse res = HttpClient::perform(c.req);
        EXPECT_EQ(res.error, c.error) << httpErrorName(res.error) << ": " << res.errorMessage;
        EXPECT_FALSE(res.errorMessage.empty());
        EXPECT_FALSE(res.isSuccess());
    }
    // Neither the injected header nor the refused redirect target reached anything.
    for (const auto& rec : server.requests()) EXPECT_EQ(rec.header("X-Evil"), "");
}

TEST_F(Http, AFailureReadsInPlainWordsAndKeepsTheTransfersOwnForTheLog) {
    StandInServer closed;
    ASSERT_GT(closed.start(), 0);
    HttpRequest nobody;
    nobody.url = closed.baseUrl() + "/voice.zip";
    closed.stop();
    HttpRequest silent = request("/stall");  // takes the connection, never answers
    // In seconds, and well below the gate's ten, so it is the client that ends the wait.
    silent.totalTimeout = 0.3;
    struct Case { std::string name; HttpRequest req; std::string words; };
    const Case cases[] = {
        {"nothing listens", nobody, "Could not connect to the server."},
        {"no answer in time", silent, "The request timed out."},
        {"an error status", request("/missing"), "The server answered with an error (404)."},
        {"a success", request("/hello"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HttpResponse res = HttpClient::perform(c.req);
        // description() is the wording for people and includes the status where there is one; it
        // is empty on success. errorMessage is a separate text meant for the log.
        EXPECT_EQ(res.description(), c.words);
        // The transfer library's text is kept, and never the rider's.
        if (!res.ok()) {
            EXPECT_FALSE(res.errorMessage.empty());
            EXPECT_NE(res.errorMessage, res.description());
        }
    }
    // Every failure has words of its own.
    for (HttpError e : {HttpError::Cancelled, HttpError::InvalidRequest, HttpError::CannotResolveHost, HttpError::CannotConnect,
                        HttpError::TimedOut, HttpError::TooLarge, HttpError::Network})
        EXPECT_EQ(httpErrorDescription(e).back(), '.') << httpErrorName(e);
}

TEST_F(Http, StalledTransferTimesOut) {
    HttpRequest r = request("/stall");
    // One second without progress. The five-second bound below leaves room for a slow machine yet
    // stays under the gate's ten seconds, so passing means the client gave up and not that the
    // handler answered.
    r.stallTimeout = 1;
    auto start = std::chrono::steady_clock::now();
    HttpResponse res = HttpClient::perform(r);
    EXPECT_EQ(res.error, HttpError::TimedOut) << res.errorMessage;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);

    HttpRequest t = request("/stall");
    // Leaves the half-second total limit to end this request.
    t.stallTimeout = 0;
    t.totalTimeout = 0.5;
    EXPECT_EQ(HttpClient::perform(t).error, HttpError::TimedOut);
}

TEST_F(Http, CancelledRequestIsNeverSentAndARunningOneAborts) {
    auto token = std::make_shared<HttpCancellation>();
    // Cancelled before perform() is called; the request count of zero shows that the token is
    // checked before anything is sent.
    token->cancel();
    HttpResponse res = HttpClient::perform(request("/hello"), token);
    EXPECT_EQ(res.error, HttpError::Cancelled);
    EXPECT_EQ(server.requestCount(), 0u);

    auto running = std::make_shared<HttpCancellation>();
    // perform() blocks, so it gets a thread of its own. The loop that follows waits until the
    // server has counted the request; cancelling earlier would only repeat the case above.
    auto future = std::async(std::launch::async, [&] { return HttpClient::perform(request("/stall"), running); });
    while (server.requestCount() == 0) std::this_thread::sleep_for(5ms);
    auto start = std::chrono::steady_clock::now();
    running->cancel();
    // Checked before get(), which would otherwise block without limit if the cancellation had no
    // effect.
    ASSERT_EQ(future.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(future.get().error, HttpError::Cancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
}

TEST_F(Http, CredentialsNeverTravelOverPlainHttp) {
    // Towards another machine over plain http: refused before anything is sent.
    HttpRequest own;
    // Names under .invalid never resolve. Getting InvalidRequest instead of CannotResolveHost
    // therefore shows that the refusal comes before any name lookup.
    own.url = "http://relay.example.invalid/hello";
    // Marks a header of any name as a credential, so it falls under the same rule as
    // Authorization.
    own.setAuthenticationHeader("X-App-Token", "t0k3n");
    HttpRequest standard = own;
    // Leaves Authorization as the only header, so the second request is refused on account of the
    // standard name.
    standard.headers.clear();
    standard.setHeader("Authorization", "Basic cmlkZXI6cGFzcw==");
    for (const HttpRequest* r : {&own, &standard}) {
        HttpResponse res = HttpClient::perform(*r);
        EXPECT_EQ(res.error, HttpError::InvalidRequest) << res.errorMessage;
        EXPECT_NE(res.errorMessage.find("plain http"), std::string::npos);
    }
    EXPECT_TRUE(own.isAuthenticationHeader("x-app-token"));
    EXPECT_FALSE(own.isAuthenticationHeader("X-Who"));
    // This machine's own stand-in server may see them; nothing leaves the machine.
    HttpRequest local = request("/hello");
    local.setAuthenticationHeader("X-Who", "rider");
    EXPECT_EQ(HttpClient::perform(local).body, "hi rider");
}

TEST_F(Http, RedirectsAreFollowedHopByHopWithinTheRules) {
    HttpResponse moved = HttpClient::perform(request("/moved"));
    ASSERT_TRUE(moved.ok()) << moved.errorMessage;
    EXPECT_EQ(moved.body, "hi ");  // the target's body only
    HttpRequest post = request("/posted");
    post.method = "POST";
    post.body = "a=1";
    EXPECT_EQ(HttpClient::perform(post).body, "GET:");  // 303: on with a GET, without the body
    // The chain of redirects is cut off by the client and reported as a failure of the transfer,
    // not as the last 302.
    EXPECT_EQ(HttpClient::perform(request("/loop")).error, HttpError::Network);
    HttpRequest stay = request("/moved");
    // With following switched off, the redirect itself is the answer.
    stay.followRedirects = false;
    EXPECT_EQ(HttpClient::perform(stay).status, 302);

    struct Case { const char* from; const char* to; bool followed; };
    const Case redirects[] = {
        {"https://api.example.org/a", "http://api.example.org/a", false},
        {"https://api.example.org/a", "https://cdn.example.org/a", true},
        {"http://api.example.org/a", "https://api.example.org/a", true},
        {"http://api.example.org/a", "ftp://api.example.org/a", false},
        {"http://127.0.0.1:8080/a", "http://127.0.0.1:9090/a", true},
        {"http://127.0.0.1:8080/a", "http://relay.example.org/a", false},
        {"http://127.0.0.1:8080/a", "https://relay.example.org/a", false},
        {"http://localhost/a", "http://127.0.0.1/a", false},
    };
    for (const auto& c : redirects) EXPECT_EQ(HttpClient::refusedRedirect(c.from, c.to).empty(), c.followed) << c.to;
    struct Hop { const char* origin; const char* url; bool credentials; };
    const Hop hops[] = {
        {"https://api.example.org/a", "https://api.example.org/b", true},
        {"https://api.example.org:443/a", "https://API.example.org/b", true},
        {"https://api.example.org/a", "https://cdn.example.org/b", false},
        {"https://api.example.org/a", "https://api.example.org:8443/b", false},
        {"http://api.example.org/a", "http://api.example.org/b", false},
        {"http://127.0.0.1:8080/a", "http://127.0.0.1:8080/b", true},
        {"http://127.0.0.1:8080/a", "http://127.0.0.1:9090/b", false},
        {"http://localhost:8080/a", "http://localhost:8080/b", true},
        {"http://[::1]:8080/a", "http://[::1]:8080/b", true},
        {"http://127.attacker.example/a", "http://127.attacker.example/b", false},
        {"http://127.0.0.1.attacker.example/a", "http://127.0.0.1.attacker.example/b", false},
        {"http://0x7f000001.example/a", "http://0x7f000001.example/b", false},
    };
    for (const auto& h : hops) EXPECT_EQ(HttpClient::mayCarryCredentials(h.origin, h.url), h.credentials) << h.url;
}

TEST_F(Http, APlainHttpAnswerSendsNothingOnToAnotherHost) {
    HttpRequest post = request("/keep");
    post.method = "POST";
    post.body = "password=secret";
    EXPECT_EQ(HttpClient::perform(post).body, "POST:password=secret");  // 307 to the same server
    // Method and body stay from the request above. With a 307 they would be sent again to the new
    // address, which is what must not happen here.
    post.url = server.baseUrl() + "/elsewhere";
    HttpResponse res = HttpClient::perform(post);
    EXPECT_EQ(res.error, HttpError::InvalidRequest) << res.body;
    // The response keeps the status of the redirect along with the error, so a caller can tell
    // that the first server did answer.
    EXPECT_EQ(res.status, 307);
    // A plain GET without body or credentials is refused as well: the rule is about leaving the
    // host, not about what the request carries.
    res = HttpClient::perform(request("/away"));
    EXPECT_EQ(res.error, HttpError::InvalidRequest) << res.body;
    EXPECT_EQ(other.requestCount(), 0u);
    // Credentials go nowhere the strict loopback check does not allow, even before sending.
    HttpRequest lookalike;
    lookalike.url = "http://127.attacker.example/hello";
    lookalike.setHeader("Authorization", "Basic cmlkZXI6cGFzcw==");
    EXPECT_EQ(HttpClient::perform(lookalike).error, HttpError::InvalidRequest);
}

TEST_F(Http, TheSizeLimitCountsTheDecodedBody) {
    HttpRequest r = request("/bomb");
    // 1 MiB, much more than the compressed bytes but a sixteenth of the decoded ones. A limit
    // counted on the wire would let this answer through.
    r.maxResponseBytes = 1u << 20;
    HttpResponse res = HttpClient::perform(r);
    EXPECT_EQ(res.error, HttpError::TooLarge);
    // Even when the limit ends the transfer, the part already kept does not exceed it.
    EXPECT_LE(res.body.size(), 1u << 20);
    // 32 MiB is above the decoded 16 MiB, so the same answer now passes whole.
    r.maxResponseBytes = 32u << 20;
    res = HttpClient::perform(r);
    ASSERT_TRUE(res.ok()) << res.errorMessage;
    EXPECT_EQ(res.body.size(), 16u << 20);
}

TEST_F(Http, AStreamedBodyArrivesInChunksWithItsAnnouncedLength) {
    HttpRequest r = request("/big");
    long status = 0;
    std::int64_t announced = 0;
    std::string got;
    // Receives the status and the announced length ahead of the body; returning true lets the
    // transfer go on.
    r.onBodyStart = [&](long s, std::int64_t length) {
        status = s;
        announced = length;
        return true;
    };
    // Appending copies the bytes, so nothing here depends on how long the chunk's memory stays
    // valid.
    r.onBodyChunk = [&](std::string_view chunk) {
        got.append(chunk);
        return true;
    };
    HttpResponse res = HttpClient::perform(r);
    ASSERT_TRUE(res.ok()) << res.errorMessage;
    // With a chunk receiver set, the data goes there alone and is not also gathered in the
    // response.
    EXPECT_TRUE(res.body.empty());
    EXPECT_EQ(status, 200);
    EXPECT_EQ(announced, 100000);
    EXPECT_EQ(got, std::string(100000, 'x'));

    r.onBodyChunk = [](std::string_view) { return false; };  // the receiver gives up
    EXPECT_EQ(HttpClient::perform(r).error, HttpError::Cancelled);
}

TEST(HttpHeaderLine, AHeaderHasATokenForANameAndATrimmedValue) {
    using Header = std::optional<std::pair<std::string, std::string>>;
    struct Case { const char* line; Header header; };
    const Case cases[] = {
        {"Content-Length: 42\r\n", std::make_pair("Content-Length", "42")},
        {"X-Empty:\r\n", std::make_pair("X-Empty", "")},
        {"Location: \thttp://a/b?c=d:e \t\r\n", std::make_pair("Location", "http://a/b?c=d:e")},
        {"HTTP/1.1 200 OK\r\n", std::nullopt},
        {": no name\r\n", std::nullopt},
        {"Bad Name: x\r\n", std::nullopt},
        {"Evil\x1b[2J: x\r\n", std::nullopt},
        {"\r\n", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(HttpClient::parseHeaderLine(c.line), c.header) << c.line;
}
