/*
 * Checks how a web view turns HTML into text, decides whether an address is shown in place, opened
 * outside or refused, and reports each load to its delegate. The delegate writes its calls into a
 * log, and most navigation tests compare that log with the page text and the addresses the
 * application opened. Local pages finish once the main loop has run idle, while pages fetched from
 * a small server on this machine need the loop to run in real time. The application object is
 * shared, so the fixture resets it around each test. Further tests cover the application's opener
 * and its alerts, ignored touches and mirrored drawing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "../UiTestFixture.h"
#include "support/StandInServer.h"
#include "support/TempFolder.h"
#include "ui/Application.h"
#include "ui/Label.h"
#include "ui/RecordingContext.h"
#include "ui/ReflectionView.h"
#include "ui/WebView.h"
#include "ui/Window.h"

using namespace ui;

namespace {
// Writes each callback as one short string, so a test can compare the order of a whole navigation
// at once. Asking comes first, as "link " or "load " plus the address; "start", "finish" or a
// failure follow if the load goes ahead.
struct Nav : WebViewDelegate {
    std::vector<std::string> log;
    bool linksOutside = false;
    bool webViewShouldStartLoadWithRequest(WebView&, const std::string& url, WebViewNavigationType t) override {
        log.push_back((t == WebViewNavigationType::LinkClicked ? "link " : "load ") + url);
        // The delegate opens the link itself and refuses the load, so the log gains neither
        // "start" nor "finish" and the page stays.
        if (t == WebViewNavigationType::LinkClicked && linksOutside) {
            Application::shared().openURL(url);
            return false;
        }
        return true;
    }
    void webViewDidStartLoad(WebView&) override { log.push_back("start"); }
    void webViewDidFinishLoad(WebView&) override { log.push_back("finish"); }
    void webViewDidFailLoadWithError(WebView&, const WebViewError& e) override {
        // Only the failure to open an address outside keeps the address in the log; other errors
        // are logged alike as "fail".
        log.push_back(e.code == WebViewError::Code::CannotOpenOutside ? "cannot open " + e.url : "fail");
    }
};
}  // namespace

class WebViewTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // Opened addresses, handlers and alerts belong to the shared application state, and tests
        // count them from zero. The reset after the test keeps a handler that captures a test's
        // locals from outliving them.
        Application::shared().resetForTests();
        nav = std::make_shared<Nav>();
        web = std::make_shared<WebView>(Rect{20, 40, 280, 400});
        web->setDelegate(nav);
    }
    void TearDown() override {
        Application::shared().resetForTests();
        UiTest::TearDown();
    }
    // Declared before web, so on destruction the fixture lets go of the view before the delegate.
    std::shared_ptr<Nav> nav;
    std::shared_ptr<WebView> web;
};

TEST(HtmlToText, DropsTagsKeepsBlocksDecodesEntitiesAndCollectsLinks) {
    std::vector<WebLink> links;
    // Style and script contents vanish, but the head's title stays as a first line, unlike in
    // htmlToBlocks. The number 8364 becomes the three UTF-8 bytes of the euro sign, and the double
    // space inside the link shrinks to one in both the text and the collected link.
    std::string text = htmlToText(
        "<html><head><style>p{color:red}</style><title>T</title></head><body><p>Fish &amp; chips&nbsp;&#8364;</p>"
        "<p>See <a href='https://example.org/x'>the  map</a>.</p><script>alert(1)</script></body></html>",
        &links);
    EXPECT_EQ(text, "T\nFish & chips \xE2\x82\xAC\nSee the map.");
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].url, "https://example.org/x");
    EXPECT_EQ(links[0].text, "the map");
    // An unknown entity name and a number with invalid digits are left exactly as written, not
    // dropped.
    EXPECT_EQ(htmlToText("a &bogus; b &#xZZ;"), "a &bogus; b &#xZZ;");
}

TEST_F(WebViewTest, LocalHtmlShowsAsTextAndFinishesOnTheNextTurn) {
    web->loadHTMLString("<b>Credits</b><br>Thanks");
    // The text is there as soon as the call returns; only the "finish" callback waits for the main
    // loop, so a caller can still see isLoading() as true.
    EXPECT_EQ(web->pageText(), "Credits\nThanks");
    EXPECT_EQ(nav->log, (std::vector<std::string>{"load about:blank", "start"}));
    EXPECT_TRUE(web->isLoading());
    runUntilIdle();
    EXPECT_EQ(nav->log.back(), "finish");
    EXPECT_FALSE(web->isLoading());
}

TEST(WebViewRemotePages, OnlyEncryptedPagesAndThoseOfThisMachineAreFetchedInPlace) {
    // Encrypted addresses pass for any host, plain http only for this machine's own names. Files,
    // bare paths, other schemes and an empty string are not remote pages and give false.
    const std::pair<const char*, bool> cases[] = {
        {"https://example.org/terms", true},   {"http://127.0.0.1:8080/terms", true}, {"http://localhost/a", true},
        {"http://example.org/terms", false},   {"file:///tmp/page.html", false},      {"/tmp/page.html", false},
        {"mailto:ada@example.org", false},     {"ftp://example.org/a", false},        {"", false},
    };
    for (const auto& [url, inPlace] : cases) EXPECT_EQ(WebView::showsRemotePagesInPlace(url), inPlace) << url;
}

TEST_F(WebViewTest, AddressesItDoesNotFetchOpenOutsideAndMissingFilesFail) {
    web->loadRequest("http://example.org/help");
    EXPECT_EQ(Application::shared().openedURLs(), std::vector<std::string>{"http://example.org/help"});
    // Handing an address outside completes within loadRequest, so the log is already full without
    // running the loop.
    EXPECT_EQ(nav->log, (std::vector<std::string>{"load http://example.org/help", "start", "finish"}));
    EXPECT_EQ(web->pageText(), "Opened outside: http://example.org/help");

    // No browser on the desktop: the page and the delegate say so, and the opener tells the rider.
    Application::shared().setOpenURLHandler([](const std::string&) { return false; });
    nav->log.clear();
    web->loadRequest("http://example.org/news?a=1&b=<2>");
    EXPECT_EQ(nav->log, (std::vector<std::string>{"load http://example.org/news?a=1&b=<2>", "start",
                                                  "cannot open http://example.org/news?a=1&b=<2>"}));
    // The address contains "<2>" and "&", and both must appear literally: it has to reach the page
    // as text, not as markup. The page also keeps the query, which the alert leaves out.
    EXPECT_EQ(web->pageText(), "No web browser found to open http://example.org/news?a=1&b=<2>");
    ASSERT_EQ(AlertView::visibleAlerts().size(), 1u);
    // Closes the alert so that it is not still showing during the tap further down.
    AlertView::topAlert()->dismissWithClickedButtonIndex(0, false);

    // A followed link the desktop cannot open leaves the page as it was.
    web->loadHTMLString("<p><a href=\"mailto:ada@example.org\">Write</a></p>");
    runUntilIdle();
    auto window = std::make_shared<Window>();
    window->addSubview(web);
    nav->log.clear();
    // The link's rectangle is in the web view's coordinates while tap() takes the window's, hence
    // the conversion with a null target.
    window->tap(web->convertPointTo(web->rectForLink("mailto:ada@example.org").center(), nullptr));
    // There is no "start" here: a tapped link that cannot be opened fails before any load begins,
    // which is why the page survives. The direct request above did log "start" and replaced the
    // page.
    EXPECT_EQ(nav->log, (std::vector<std::string>{"link mailto:ada@example.org", "cannot open mailto:ada@example.org"}));
    EXPECT_EQ(web->pageText(), "Write");

    nav->log.clear();
    web->loadRequest("file:///nonexistent/page.html");
    EXPECT_EQ(nav->log, (std::vector<std::string>{"load file:///nonexistent/page.html", "fail"}));
}

namespace {

// A web site on this machine: pages, and answers a web view must not show.
class SiteOnThisMachine : public WebViewTest {
protected:
    void SetUp() override {
        WebViewTest::SetUp();
        // The handler keeps its own copy of the HTML, because the server calls it long after the
        // string passed in here is gone.
        auto page = [](const std::string& html) {
            return [html](const httplib::Request&, httplib::Response& res) { res.set_content(html, "text/html"); };
        };
        site.server().Get("/in-app/terms", page("<h1>Terms</h1><p>See <a href=\"/privacy\">privacy</a> and "
                                                "<a href=\"file:///etc/hostname\">this file</a>.</p>"));
        site.server().Get("/privacy", page("<h2>Privacy</h2><p>Kept short.</p>"));
        // One byte over the limit, the smallest body that must be refused.
        site.server().Get("/big", page(std::string(WebView::kRemotePageMaxBytes + 1, 'x')));
        site.server().Get("/picture", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(64, '\x89'), "image/png");
        });
        site.server().Get("/slow", [](const httplib::Request&, httplib::Response& res) {
            // Keeps the answer back long enough for a test to stop the load after the request has
            // arrived.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            res.set_content("<p>Late</p>", "text/html");
        });
        // Zero means the server did not start. The fatal check in SetUp makes the framework skip
        // the test body, which could not work without a site.
        ASSERT_NE(site.start(), 0);
        window = std::make_shared<Window>();
        window->addSubview(web);
    }
    void TearDown() override {
        // The server stops first, before the application state its requests were made under is
        // reset.
        site.stop();
        WebViewTest::TearDown();
    }
    // Waits (real time) for the fetch to end.
    bool loaded() {
        // A failed load also ends the wait, so a true result only says that loading is over;
        // callers look at the log for the outcome. False means the time ran out.
        return platform::MainLoop::main().runUntil([&] { return !web->isLoading(); }, 20);
    }
    testsupport::StandInServer site;
    std::shared_ptr<Window> window;
};

}  // namespace

TEST_F(SiteOnThisMachine, APageIsFetchedAndShownInPlaceAndItsLinksStayOnTheWeb) {
    const std::string terms = site.baseUrl() + "/in-app/terms";
    web->loadRequest(terms);
    EXPECT_TRUE(web->isLoading());
    // Unlike a local file, a fetched page has only started when loadRequest returns; text and
    // address are checked after the wait.
    EXPECT_EQ(nav->log, (std::vector<std::string>{"load " + terms, "start"}));
    ASSERT_TRUE(loaded());
    EXPECT_EQ(nav->log.back(), "finish");
    EXPECT_EQ(web->pageText(), "Terms\nSee privacy and this file.");
    EXPECT_EQ(web->currentURL(), terms);
    EXPECT_TRUE(Application::shared().openedURLs().empty());

    // A page from the web never opens a file of this machine.
    nav->log.clear();
    const Rect file = web->rectForLink("file:///etc/hostname");
    // A missing link would give an empty rectangle, and the tap would then hit nothing and pass
    // the checks below for the wrong reason.
    ASSERT_GT(file.width(), 0);
    window->tap(web->convertPointTo(file.center(), nullptr));
    // Not even the delegate is asked: the tap is dropped before a navigation begins, so no
    // delegate can allow it by mistake.
    EXPECT_TRUE(nav->log.empty());
    EXPECT_EQ(web->currentURL(), terms);

    // An address from the site's root is the site's.
    const Rect privacy = web->rectForLink("/privacy");
    ASSERT_GT(privacy.width(), 0);
    window->tap(web->convertPointTo(privacy.center(), nullptr));
    ASSERT_TRUE(loaded());
    // The link is found by its address as written, but the delegate gets the full one. The leading
    // slash replaces the whole path, so /in-app/terms leads to /privacy and not to
    // /in-app/privacy.
    EXPECT_EQ(nav->log.front(), "link " + site.baseUrl() + "/privacy");
    EXPECT_EQ(web->pageText(), "Privacy\nKept short.");
}

TEST_F(SiteOnThisMachine, AnswersThatAreNoPageFailAndThePageShownStays) {
    web->loadHTMLString("<p>Before</p>");
    runUntilIdle();
    // Three different reasons to refuse: a path with no handler, which the server answers with
    // 404, a body over the limit, and a type that is not HTML. In each case the earlier page must
    // remain.
    for (const char* path : {"/missing", "/big", "/picture"}) {
        nav->log.clear();
        web->loadRequest(site.baseUrl() + path);
        ASSERT_TRUE(loaded()) << path;
        EXPECT_EQ(nav->log.back(), "fail") << path;
        EXPECT_EQ(web->pageText(), "Before") << path;
    }
    nav->log.clear();
    web->loadRequest("http://127.0.0.1:9/closed");  // nobody listens
    ASSERT_TRUE(loaded());
    EXPECT_EQ(nav->log.back(), "fail");
}

TEST_F(SiteOnThisMachine, AStoppedFetchIsNeverShown) {
    web->loadHTMLString("<p>Before</p>");
    runUntilIdle();
    web->loadRequest(site.baseUrl() + "/slow");
    // Stopping is only a real test once the site has the request; stopping earlier might cancel a
    // fetch that never left.
    ASSERT_TRUE(platform::MainLoop::main().runUntil([&] { return site.requestCount() == 1; }, 20));
    web->stopLoading();  // while the site is still answering
    // Cleared after the stop, so whatever appears later can only come from the late answer.
    nav->log.clear();
    // The condition is never met, so the loop runs its full 0.6 seconds, twice the 0.3 the site
    // waits before answering.
    platform::MainLoop::main().runUntil([] { return false; }, 0.6);  // past the late answer
    EXPECT_TRUE(nav->log.empty());
    EXPECT_EQ(web->pageText(), "Before");
}

TEST_F(WebViewTest, LocalFilesLoadAndTappedLinksAskTheDelegate) {
    const testsupport::TempFolder folder;
    const auto& dir = folder.path();
    // The stream is a temporary, closed at the end of the statement, so the file is complete on
    // disk before the page is loaded.
    std::ofstream(dir / "page.html") << "<p>Hello <a href=\"http://example.org/shop\">shop</a>, "
                                        "<a href=\"next.html\">next page</a></p>";
    std::ofstream(dir / "next.html") << "<h2>Next</h2>";
    auto window = std::make_shared<Window>();
    window->addSubview(web);
    web->loadRequest("file://" + (dir / "page.html").string());
    runUntilIdle();
    EXPECT_EQ(web->pageText(), "Hello shop, next page");
    ASSERT_EQ(web->links().size(), 2u);
    // Finds a link by its address as written in the page and taps its middle. A failed check
    // leaves only this lambda, so the test goes on and reports its later expectations too.
    auto tapLink = [&](const std::string& url) {
        const Rect r = web->rectForLink(url);
        ASSERT_GT(r.width(), 0) << url;
        window->tap(web->convertPointTo(r.center(), nullptr));
    };
    nav->linksOutside = true;
    nav->log.clear();
    window->tap(web->convertPointTo({4, 390}, nullptr));  // below the text: no link
    EXPECT_TRUE(nav->log.empty());
    tapLink("http://example.org/shop");
    // One entry only: the delegate opened the address and returned false, so the view started
    // nothing.
    EXPECT_EQ(nav->log, std::vector<std::string>{"link http://example.org/shop"});
    EXPECT_EQ(Application::shared().openedURLs(), std::vector<std::string>{"http://example.org/shop"});
    EXPECT_EQ(web->pageText(), "Hello shop, next page");  // the page stays

    nav->linksOutside = false;  // the view itself opens a page it does not fetch outside
    tapLink("http://example.org/shop");
    // Now the delegate allows the link and the view opens it outside by itself. The count goes
    // from one to two, which also shows that it is not opened twice.
    EXPECT_EQ(Application::shared().openedURLs().size(), 2u);
    EXPECT_EQ(web->pageText(), "Hello shop, next page");
    nav->log.clear();
    tapLink("next.html");  // beside the page it is on
    runUntilIdle();
    // "next.html" is resolved against the folder of the current page before the delegate sees it.
    // A page that is itself a local file may lead to another one, which a page from the web may
    // not.
    EXPECT_EQ(nav->log, (std::vector<std::string>{"link file://" + (dir / "next.html").string(), "start", "finish"}));
    EXPECT_EQ(web->pageText(), "Next");
}

TEST(HtmlToBlocks, HeadingsListsAndRunsKeepTheirLooks) {
    const auto blocks = htmlToBlocks(
        "<html><head><title>T</title></head><body><h1>Terms</h1><p>Keep <b>this</b> and\n <i>that</i><br>"
        "next</p><h2>Rides</h2><ul><li>one <a href='a.html'>link</a></li></ul></body></html>");
    using K = WebBlock::Kind;
    // Heading, paragraph, heading and list item make four; neither the list element around the
    // item nor the title adds a block.
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[0].kind, K::Heading1);
    ASSERT_EQ(blocks[0].runs.size(), 1u);
    EXPECT_EQ(blocks[0].runs[0].text, "Terms");  // the head's title is not on the page
    EXPECT_EQ(blocks[1].kind, K::Paragraph);
    std::vector<std::string> texts;
    // Puts the style into the text as a suffix, so one comparison covers wording, order and looks.
    for (const auto& r : blocks[1].runs) texts.push_back(r.text + (r.bold ? "/b" : "") + (r.italic ? "/i" : ""));
    // The line break and space in the source shrink to the single space after "and", while the br
    // tag becomes a run of its own holding a newline.
    EXPECT_EQ(texts, (std::vector<std::string>{"Keep ", "this/b", " and ", "that/i", "\n", "next"}));
    EXPECT_EQ(blocks[2].kind, K::Heading2);
    EXPECT_EQ(blocks[3].kind, K::ListItem);
    ASSERT_EQ(blocks[3].runs.size(), 2u);
    // The link stays as written; resolving it against a page is left to the view.
    EXPECT_EQ(blocks[3].runs[1].link, "a.html");
}

TEST_F(WebViewTest, ApplicationFlagsHookAndIgnoredTouches) {
    auto& app = Application::shared();
    std::vector<std::string> handed;
    app.setOpenURLHandler([&](const std::string& u) {
        handed.push_back(u);
        // Refuses mailto addresses only, which gives one accepted and one refused call.
        return u.rfind("mailto:", 0) != 0;
    });
    EXPECT_TRUE(app.openURL("https://a.example"));
    EXPECT_FALSE(app.openURL("mailto:x@example.org"));
    EXPECT_FALSE(app.openURL(""));
    // The empty address is turned down before the handler is asked, so two of the three calls
    // reach it, and it raises no alert either.
    EXPECT_EQ(handed.size(), 2u);
    ASSERT_EQ(AlertView::visibleAlerts().size(), 1u);  // the refused address, told once
    AlertView::topAlert()->dismissWithClickedButtonIndex(0, false);
    app.setIdleTimerDisabled(true);
    app.setNetworkActivityIndicatorVisible(true);
    EXPECT_TRUE(app.isIdleTimerDisabled());
    EXPECT_TRUE(app.isNetworkActivityIndicatorVisible());

    auto window = std::make_shared<Window>();
    int touches = 0;
    struct Counting : View {
        using View::View;
        int* n = nullptr;
        void touchesEnded(const Touches&) override { ++*n; }
    };
    auto v = std::make_shared<Counting>(Rect{0, 0, 100, 100});
    v->n = &touches;
    window->addSubview(v);
    // Ignoring is counted, not switched: after two begins the first tap falls at depth 2, the
    // second at depth 1, and only the third, at 0, gets through.
    app.beginIgnoringInteractionEvents();
    app.beginIgnoringInteractionEvents();
    window->tap({10, 10});
    app.endIgnoringInteractionEvents();
    window->tap({10, 10});
    app.endIgnoringInteractionEvents();
    window->tap({10, 10});
    EXPECT_EQ(touches, 1);
}

// A word wider than the page, an address, breaks where the line ends: all of it is in sight.
TEST_F(WebViewTest, AnAddressWiderThanThePageBreaksAtItsEdge) {
    const std::string address = "http://www.fennowlark.example/in-app/iphone/com_fennowlark_cycling/help";
    // The same address is tried as plain text and as a link between other words, since breaking
    // must not depend on how the run is styled.
    for (const std::string& html : {"<p>No web browser found to open " + address + "</p>",
                                    "<p>Read <a href=\"" + address + "\">" + address + "</a> now</p>"}) {
        SCOPED_TRACE(html);
        web->loadHTMLString(html);
        runUntilIdle();
        RecordingContext ctx;
        web->render(ctx);
        std::string shown;
        for (const auto& op : ctx.ops) {
            if (op.kind != DrawOp::Kind::Text) continue;
            // Half a point of tolerance allows for rounding in the measured widths.
            EXPECT_LE(op.deviceBounds().maxX(), web->bounds().width() + 0.5f) << op.text;
            // Pieces are joined with nothing between them, so the address is found only if
            // breaking neither lost nor added a character.
            shown += op.text;
        }
        EXPECT_NE(shown.find(address), std::string::npos) << shown;
    }
}

// Every address no program takes is told the same way, by the opener itself: the address
// without its query, in the program's words, wrapped whole inside the alert however long.
TEST_F(WebViewTest, TheOpenerTellsOfEveryAddressNoProgramTakes) {
    auto& app = Application::shared();
    auto window = std::make_shared<Window>(Rect{0, 0, 320, 480});
    window->makeKeyAndVisible();
    app.setOpenURLHandler([](const std::string& u) { return u.rfind("https://open.example", 0) == 0; });
    const std::string longAddress =
        "http://www.fennowlark.example/in-app/iphone/com_fennowlark_cycling_with_a_long_key/help/and/more/pages";
    struct Case {
        std::string address;
        bool opened;
        const char* told;  // nullptr: nothing said
    };
    // The shop address is cut at its question mark, which removes the fragment as well and leaves
    // "/p". An empty address is refused without a word.
    const Case cases[] = {
        {"https://open.example/page", true, nullptr},
        {"", false, nullptr},
        {"mailto:ada@example.org", false, "No web browser found to open mailto:ada@example.org"},
        {"https://shop.example/p?utm_source=app&locale=de#top", false, "No web browser found to open https://shop.example/p"},
        {longAddress, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(app.openURL(c.address), c.opened);
        const auto alerts = AlertView::visibleAlerts();
        // The long address has no fixed text in the table but is told as well; its expected
        // message is built from the address below.
        const bool told = c.told || c.address == longAddress;
        ASSERT_EQ(alerts.size(), told ? 1u : 0u);
        if (!told) continue;
        AlertView& alert = *alerts[0];
        EXPECT_EQ(alert.message(), c.told ? std::string(c.told) : "No web browser found to open " + c.address);
        ASSERT_EQ(alert.numberOfButtons(), 1);
        EXPECT_EQ(alert.buttonTitleAtIndex(0), "OK");
        // Wrapped inside the panel: each line fits, and the lines hold the whole text.
        window->layoutIfNeeded();
        // Lines and bounds are read next and are only meaningful once the alert has been laid out.
        alert.layoutIfNeeded();
        const Label* message = nullptr;
        // Searches the alert for the label carrying the message, since the alert is only known
        // here through its subviews. A std::function is used because the lambda has to call
        // itself.
        std::function<void(const View&)> find = [&](const View& v) {
            for (const auto& sub : v.subviews()) {
                if (auto* l = dynamic_cast<const Label*>(sub.get()); l && l->text() == alert.message()) message = l;
                find(*sub);
            }
        };
        find(alert);
        ASSERT_NE(message, nullptr);
        const auto lines = message->displayLines();
        std::string joined;
        for (const auto& line : lines) {
            EXPECT_LE(TextMeasurer::current().width(line, message->font()), message->bounds().width() + 0.5f) << line;
            joined += line;
        }
        std::string whole = alert.message();
        // Wrapping may drop the space at a line end, so spaces are removed from both sides; other
        // characters must still match in order.
        whole.erase(std::remove(whole.begin(), whole.end(), ' '), whole.end());
        joined.erase(std::remove(joined.begin(), joined.end(), ' '), joined.end());
        EXPECT_EQ(joined, whole);
        // Converted to window coordinates, because fitting inside the panel does not yet prove
        // that the panel lies within the 320-point window.
        const Rect shown = message->convertRectTo(message->bounds(), nullptr);
        EXPECT_GE(shown.x(), 0);
        EXPECT_LE(shown.maxX(), 320);
        // Closes the alert, so that the next case counts only its own.
        alert.pressButton(0);
    }

    // In the program's language.
    app.setTextLookup([](const std::string& key) {
        // The English wording is the key, with %@ marking where the address goes; unknown keys
        // come back unchanged.
        return key == "OK" ? std::string("Gut") : key == "No web browser found to open %@" ? std::string("Kein Browser für %@") : key;
    });
    EXPECT_FALSE(app.openURL("mailto:bo@example.org"));
    ASSERT_EQ(AlertView::visibleAlerts().size(), 1u);
    EXPECT_EQ(AlertView::topAlert()->message(), "Kein Browser für mailto:bo@example.org");
    EXPECT_EQ(AlertView::topAlert()->buttonTitleAtIndex(0), "Gut");
    app.setTextLookup(nullptr);
}

TEST_F(WebViewTest, ReflectionDrawsTheContentAgainMirroredAndFaded) {
    auto reflected = std::make_shared<ReflectionView>(Rect{0, 0, 200, 40});
    auto label = std::make_shared<Label>(Rect{0, 0, 200, 40});
    label->setText("12.3");
    reflected->addSubview(label);
    reflected->setReflectionScale(0.5f);
    reflected->setReflectionGap(4);
    RecordingContext ctx;
    reflected->render(ctx);
    std::vector<const DrawOp*> texts;
    for (auto& op : ctx.ops)
        if (op.kind == DrawOp::Kind::Text) texts.push_back(&op);
    // The content is drawn twice, upright first and mirrored second, so texts[1] is the
    // reflection.
    ASSERT_EQ(texts.size(), 2u);
    Rect mirrored = texts[1]->deviceBounds();
    // The reflection starts at 40 + 4 = 44 and is 40 * 0.5 = 20 high, so it ends at 64; the check
    // on maxY allows a hundredth for rounding.
    EXPECT_EQ(reflected->reflectionRect(), (Rect{0, 44, 200, 20}));
    EXPECT_GE(mirrored.y(), 44);
    EXPECT_LE(mirrored.maxY(), 64.01f);
    // A negative vertical scale in the matrix is what turns the copy over.
    EXPECT_LT(texts[1]->state.ctm.d, 0);  // upside down
    EXPECT_EQ(ctx.count(DrawOp::Kind::BeginLayer), 1u);
    // DestinationIn keeps what is already drawn in proportion to the alpha painted over it. The
    // fade therefore has to follow the mirrored text, and the layer keeps it from touching the
    // upright content.
    EXPECT_EQ(ctx.ops[ctx.ops.size() - 2].state.blendMode, BlendMode::DestinationIn);
}
