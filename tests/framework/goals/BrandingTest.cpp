// The branding module, started from a list that names it: campaigns announced in the "me"
// answer, their images from a stand-in image server, the campaign file on disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "framework/core/KVFramework.h"
#include "framework/core/KVNotifications.h"
#include "framework/core/KVStorageAdapter.h"
#include "framework/server/KVBrandingModule.h"
#include "framework/server/KVMe.h"
#include "platform/MainLoop.h"
#include "platform/PropertyList.h"
#include "support/StandInServer.h"
#include "support/framework/FakeFrameworkDelegate.h"
#include "support/framework/FakeFrameworkSettings.h"
#include "support/framework/FrameworkTestEnvironment.h"

namespace {

namespace fs = std::filesystem;

class BrandingTest : public testsupport::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        // The number after "v" counts the images served so far, not the element's version. A
        // file's text therefore shows which fetch wrote it, and an unchanged text shows that no
        // later fetch replaced it.
        images.server().Get(R"(/img/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
            res.set_content("image " + std::string(req.matches[1]) + " v" + std::to_string(++served), "image/png");
        });
        ASSERT_NE(images.start(), 0);
        auto& nc = platform::NotificationCenter::defaultCenter();
        // Both names go into one list, so a test can check the order of the notifications as well
        // as their arrival.
        for (const char* name : {kNotifyClearAllBranding, kNotifyNewBranding})
            nc.observe(bag, name, nullptr, [this, name](const platform::Notification&) { seen.push_back(name); });
        start();
    }
    void TearDown() override {
        module.reset();
        images.stop();
        FrameworkTest::TearDown();
    }
    // Stands for an app start and can be called again in the middle of a test. The fixture lets go
    // of its module before the framework is reset, so the module fetched afterwards has to find
    // its campaign on disk rather than in the old object.
    void start() {
        module.reset();
        KVFramework::resetForTesting();
        KVFramework::sharedKVFramework()->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(
            std::make_shared<testsupport::FakeFrameworkDelegate>(), std::make_shared<testsupport::FakeFrameworkSettings>(),
            std::make_shared<KVStorageAdapter>(), {KVBrandingModule::moduleClass()});
        module = KVBrandingModule::sharedKVBrandingModule();
        ASSERT_NE(module, nullptr);
    }
    // The "me" answer announcing a campaign valid for a day, then the downloads.
    void announce(platform::Value elements, platform::Value campaignId = 12, double validForSeconds = 86400) {
        // validTo is in milliseconds while the clock and validForSeconds are in seconds, hence the
        // factor of 1000. A negative validForSeconds gives a campaign that has already ended.
        platform::Value promotion = platform::Dictionary{
            {"branding", platform::Dictionary{{"validTo", static_cast<int64_t>((platform::MainLoop::main().now() +
                                                                                 validForSeconds) * 1000)},
                                              {"brandableElements", elements}}}};
        // A null id leaves the key out altogether, which is how a test gets an answer without a
        // campaignId.
        if (!campaignId.isNull()) promotion.set("campaignId", campaignId);
        auto me = std::make_shared<KVMe>();
        me->setPromotion(promotion);
        platform::NotificationCenter::defaultCenter().postWithUserObject(kNotifyMeResponseReceived, nullptr,
                                                                         platform::Value::object(me));
        // The downloads are waited for first and the main loop is drained after them, so anything
        // they queue there has run before the test looks at the result.
        module->waitForDownloads();
        platform::MainLoop::main().runUntilIdle();
    }
    platform::Value element(const std::string& key, const std::string& image, int version) {
        platform::Value e = platform::Dictionary{{"key", key}, {"text", "Ride with us"}, {"version", version}};
        // With an empty image name the element has no imageURL key at all, and no request is
        // expected for it.
        if (!image.empty()) e.set("imageURL", images.baseUrl() + "/img/" + image);
        return e;
    }
    std::string fileText(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    testsupport::StandInServer images;
    int served = 0;
    std::shared_ptr<KVBrandingModule> module;
    std::vector<std::string> seen;
    platform::ObserverBag bag;
};

TEST_F(BrandingTest, CampaignIsKeptWithItsImagesAndReadBackAtTheNextStart) {
    EXPECT_EQ(module->currentBranding(), nullptr);  // no file yet
    announce(platform::Array{element("header", "header.png", 1), element("note", "", 1)});
    // The old branding is cleared before the new one is announced, and the comparison fixes that
    // order.
    EXPECT_EQ(seen, (std::vector<std::string>{kNotifyClearAllBranding, kNotifyNewBranding}));
    auto current = module->currentBranding();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->campaignId, 12);
    const std::string file = KVBrandingModule::localFileForImageURL(images.baseUrl() + "/img/header.png");
    EXPECT_EQ(fs::path(file).filename(), "header.png");
    EXPECT_EQ(fileText(file), "image header.png v1");
    EXPECT_EQ(module->brandableElementForKey("note")->text, "Ride with us");
    EXPECT_TRUE(module->brandableElementForKey("note")->imageURL.empty());
    EXPECT_EQ(images.requestCount(), 1u);  // the note has no image

    // Nothing is announced after this second start, so the campaign and the header's version 1
    // must come from what the first run saved.
    start();
    ASSERT_NE(module->currentBranding(), nullptr);
    EXPECT_EQ(KVBrandingModule::nonCachedBrandableElementForKey("header")->version, 1);
    EXPECT_EQ(module->brandableElementForKey("missing"), nullptr);
}

TEST_F(BrandingTest, SameVersionKeepsTheImageAndAHigherOneFetchesItAgain) {
    announce(platform::Array{element("header", "header.png", 1)});
    const std::string file = KVBrandingModule::localFileForImageURL(images.baseUrl() + "/img/header.png");
    // The same key, image and version again: the request count stays at 1 and the file keeps its
    // first text.
    announce(platform::Array{element("header", "header.png", 1)});
    EXPECT_EQ(images.requestCount(), 1u);
    EXPECT_EQ(fileText(file), "image header.png v1");
    // Raising the version from 1 to 2 is enough to fetch the same URL again, and the new image
    // overwrites the file of the same name.
    announce(platform::Array{element("header", "header.png", 2)});
    EXPECT_EQ(images.requestCount(), 2u);
    EXPECT_EQ(fileText(file), "image header.png v2");
}

TEST_F(BrandingTest, MissingCampaignIdIsZeroAndExpiredCampaignsAreNone) {
    announce(platform::Array{element("header", "", 1)}, platform::Value());
    ASSERT_NE(module->currentBranding(), nullptr);
    EXPECT_EQ(module->currentBranding()->campaignId, 0);

    // The pointer is kept to show that an announcement which ended 60 seconds ago leaves the
    // current campaign object in place, instead of clearing it or swapping in campaign 13.
    const auto before = module->currentBranding();
    announce(platform::Array{element("header", "", 5)}, 13, -60);  // already over
    EXPECT_EQ(module->currentBranding(), before);

    // A campaign on disk that ran out is none at the next start.
    platform::PropertyList::writeFile((fs::path(KVBrandingModule::brandingBaseDirectory()) / "branding.plist").string(),
                                      platform::Dictionary{{"validTo", 1000}, {"campaignId", 3}});
    start();
    EXPECT_EQ(module->currentBranding(), nullptr);
}

TEST_F(BrandingTest, ImageNamesStayInsideTheBrandingFolder) {
    const std::string base = KVBrandingModule::brandingBaseDirectory();
    // The last path parts here are "..", empty, a name with a leading dot, and one that decodes to
    // a path with a separator. None is used as a file name: each URL gets a 40 character name
    // directly in the branding folder.
    for (const char* url : {"https://cdn.example.org/a/..", "https://cdn.example.org/", "https://cdn.example.org/.hidden",
                            "https://cdn.example.org/x/%2e%2e%2fprofile"}) {
        const fs::path file = KVBrandingModule::localFileForImageURL(url);
        EXPECT_EQ(file.parent_path(), fs::path(base)) << url;
        EXPECT_EQ(file.filename().string().size(), 40u) << url;
    }
    // An ordinary name is kept as it is, and the query after it does not become part of the file
    // name.
    EXPECT_EQ(fs::path(KVBrandingModule::localFileForImageURL("https://cdn.example.org/a/logo.png?v=2")).filename(),
              "logo.png");
}

}  // namespace
