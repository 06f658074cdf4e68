// The stand-in's pages of the maker's web site: the terms of service that the application shows
// online, one page per application identifier (its dots written as "_").
#include <string>

#include "FakeWebService.h"

namespace testsupport {

namespace {

std::string defaultTermsPage(const std::string& identifier) {
    return "<html><head><meta charset=\"utf-8\"><title>Terms</title></head><body>"
           "<h1>Terms of Service</h1>"
           "<p>The terms as the web site has them today, for " +
           identifier +
           ".</p>"
           "<h2>Your account</h2><p>Keep your password to yourself.</p>"
           "<h2>Your rides</h2><p>Rides you record stay yours; rides you upload you can delete at any time.</p>"
           "</body></html>";
}

}  // namespace

void FakeWebService::installSitePages() {
    server_.Get(R"(/in-app/iphone/([A-Za-z0-9_]+)/terms)", [this](const httplib::Request& req, httplib::Response& res) {
        const std::size_t index = requestIndex(req);
        std::string page;
        {
            std::lock_guard lock(mutex_);
            page = store_.termsPage.empty() ? defaultTermsPage(req.matches[1].str()) : store_.termsPage;
        }
        res.set_content(page, "text/html; charset=utf-8");
        finish(index, 200);
    });
}

}  // namespace testsupport
