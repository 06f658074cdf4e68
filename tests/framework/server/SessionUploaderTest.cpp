// The session uploader against the stand-in service: the ride, then its photos; progress,
// success, failure and a second start after a failure.
#include "RideTestSupport.h"
#include "ServerTestSupport.h"
#include "framework/server/KVSessionUploader.h"

using namespace servertest;
using ridetest::makeRide;
using testsupport::FakeWebService;

namespace {

// What the uploader told its delegate, in order: "started", progress as "0.50", "success",
// "failure".
class UploaderLog : public KVSessionUploaderDelegate {
public:
    std::vector<std::string> events;
    void sessionUploaderStartedUploading(KVSessionUploader&) override { events.push_back("started"); }
    void sessionUploaderChangedProgress(KVSessionUploader&, float progress) override {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(progress));
        events.emplace_back(buf);
    }
    void sessionUploaderFinishedUploadingWithSuccess(KVSessionUploader&, bool success) override {
        events.push_back(success ? "success" : "failure");
    }
};

using Events = std::vector<std::string>;

class Uploader : public ServerTest {
protected:
    void SetUp() override {
        storage = rides;
        ServerTest::SetUp();
        signIn();
        rides->addRide(ride->lokalSessionID());
        uploader->setDelegate(log);
    }
    std::size_t requests(const std::string& path) const { return service.requestsTo(path).size(); }

    std::shared_ptr<ridetest::RideStorage> rides = std::make_shared<ridetest::RideStorage>();
    std::shared_ptr<KVSession> ride = makeRide(30);
    std::shared_ptr<KVSessionUploader> uploader = std::make_shared<KVSessionUploader>(ride);
    std::shared_ptr<UploaderLog> log = std::make_shared<UploaderLog>();
};

TEST_F(Uploader, ARideWithoutPhotosGoesHalfwayThenWholeThenSucceeds) {
    uploader->start();
    uploader->start();  // already uploading: nothing more
    ASSERT_TRUE(settle());
    EXPECT_EQ(log->events, (Events{"started", "0.50", "1.00", "success"}));
    EXPECT_EQ(requests("/runsessions/v2/upload"), 1u);
    const auto row = rides->row(ride->lokalSessionID());
    EXPECT_EQ(row.transferState, 0);
    EXPECT_GT(row.globalId, 0);
    EXPECT_EQ(ride->globalSessionID(), row.globalId);
    EXPECT_TRUE(ride->isTransferCompleted());
    EXPECT_FALSE(uploader->isUploading());

    // Done: a later failure is no business of its delegate, and a new start sends nothing.
    postNotificationNameObjectUserObject(kNotifyRESTRequestFailedWithObject, nullptr, platform::Value("No Connection"));
    uploader->start();
    ASSERT_TRUE(settle());
    EXPECT_EQ(log->events.size(), 4u);
    EXPECT_EQ(requests("/runsessions/v2/upload"), 1u);
}

TEST_F(Uploader, PhotosAlreadyOnTheServiceOrWithoutAFileAreLeftOut) {
    rides->addPhoto(ride->lokalSessionID(), "a.jpg", "jpeg-a", true);
    rides->addPhoto(ride->lokalSessionID(), "b.jpg", "jpeg-b");
    rides->addPhoto(ride->lokalSessionID(), "c.jpg", "jpeg-c");
    rides->addPhoto(ride->lokalSessionID(), "gone.jpg", "");
    uploader->start();
    ASSERT_TRUE(settle());
    // Two of four sent: after each, 0.5 + 0.5 x (photos looked at) / 4.
    EXPECT_EQ(log->events, (Events{"started", "0.50", "0.75", "0.88", "1.00", "success"}));
    EXPECT_EQ(requests("/assets/upload"), 2u);
    const auto photos = rides->photos();
    EXPECT_TRUE(photos[1]->isUploaded());
    EXPECT_TRUE(photos[2]->isUploaded());
    EXPECT_GT(photos[2]->globalId(), photos[1]->globalId());
    EXPECT_FALSE(photos[3]->isUploaded());
    EXPECT_EQ(photos[3]->globalId(), -1);
    // Each photo names the ride's new server id.
    const auto sent = service.requestsTo("/assets/upload");
    EXPECT_NE(sent.front().body.find("name=runSessionId\r\n\r\n" + std::to_string(ride->globalSessionID()) + "\r\n"),
              std::string::npos);
}

TEST_F(Uploader, AFailedRideRequestEndsTheUploadAndAStartAgainFinishesIt) {
    struct Case {
        const char* what;
        FakeWebService::Scripted script;
    } cases[] = {{"the service failed", FakeWebService::Scripted::answered(500)},
                 {"an answer without a server id", FakeWebService::Scripted::answered(200, "{}")}};
    std::int32_t localId = 40;
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::int32_t id = ++localId;
        auto r = makeRide(10);
        r->setLokalSessionID(id);
        rides->addRide(id);
        rides->addPhoto(id, "p" + std::to_string(id) + ".jpg", "jpeg");
        auto up = std::make_shared<KVSessionUploader>(r);
        auto events = std::make_shared<UploaderLog>();
        up->setDelegate(events);
        service.clearRequests();
        service.script("POST /runsessions/v2/upload", c.script);
        up->start();
        ASSERT_TRUE(settle());
        EXPECT_EQ(events->events, (Events{"started", "failure"}));
        EXPECT_EQ(rides->row(id).transferState, 1);  // as it was
        EXPECT_EQ(r->globalSessionID(), -1);
        EXPECT_EQ(requests("/assets/upload"), 0u);

        up->start();
        ASSERT_TRUE(settle());
        EXPECT_EQ(events->events, (Events{"started", "failure", "started", "0.50", "1.00", "1.00", "success"}));
        EXPECT_EQ(rides->row(id).transferState, 0);
        EXPECT_TRUE(rides->photos().back()->isUploaded());
    }
}

TEST_F(Uploader, AnyFailedRequestEndsTheUploadAndDropsItsRequest) {
    service.script("POST /runsessions/v2/upload", FakeWebService::Scripted::delayed(0.3));
    uploader->start();
    ASSERT_TRUE(pumpUntil([&] { return requests("/runsessions/v2/upload") == 1; }));
    // Another requester's request fails while the ride is on its way.
    postNotificationNameObjectUserObject(kNotifyRESTRequestFailedWithObject, nullptr, platform::Value("No Connection"));
    EXPECT_EQ(log->events, (Events{"started", "failure"}));
    ASSERT_TRUE(settle());
    EXPECT_EQ(log->events, (Events{"started", "failure"}));
    // The server module dropped the upload with the rest: its answer never comes back.
    EXPECT_EQ(rides->row(ride->lokalSessionID()).transferState, 1);
    EXPECT_EQ(ride->globalSessionID(), -1);

    // A start again sends the ride, then its photo.
    rides->addPhoto(ride->lokalSessionID(), "late.jpg", "jpeg");
    uploader->start();
    ASSERT_TRUE(settle());
    EXPECT_EQ(log->events, (Events{"started", "failure", "started", "0.50", "1.00", "1.00", "success"}));
    EXPECT_EQ(requests("/runsessions/v2/upload"), 2u);
    EXPECT_EQ(requests("/assets/upload"), 1u);
    EXPECT_EQ(rides->row(ride->lokalSessionID()).transferState, 0);
}

TEST_F(Uploader, ARideThisDeviceCouldNotStoreAsUploadedIsNeverAnUploadDone) {
    // The service takes the ride but the device cannot store that it did.
    rides->fillUp();
    uploader->start();
    ASSERT_TRUE(settle());
    EXPECT_EQ(log->events, (Events{"started", "failure"}));
    EXPECT_EQ(requests("/runsessions/v2/upload"), 1u);
    EXPECT_FALSE(ride->isTransferCompleted());
    EXPECT_EQ(rides->row(ride->lokalSessionID()).transferState, 1);
    EXPECT_EQ(rides->row(ride->lokalSessionID()).globalId, -1);
}

TEST_F(Uploader, ARideWhoseEndWasNotStoredIsUploadedAndOtherRequestsGoOn) {
    // The ride in hand is whole: it goes like any other, while another request is on its way.
    rides->loseEnd();
    service.script("GET /settings/apps", FakeWebService::Scripted::delayed(0.3));
    auto other = std::make_shared<Receiver>();
    server->requestSettingsWithTargetAndSelector(KVServerCallback::make(other, &Receiver::received));
    uploader->start();
    ASSERT_TRUE(settle());
    EXPECT_EQ(log->events, (Events{"started", "0.50", "1.00", "success"}));
    EXPECT_EQ(requests("/runsessions/v2/upload"), 1u);
    EXPECT_EQ(rides->row(ride->lokalSessionID()).transferState, 0);
    EXPECT_GT(rides->row(ride->lokalSessionID()).globalId, 0);
    EXPECT_EQ(other->results.size(), 1u);
}

TEST_F(Uploader, ARideEnteredByHandGoesAsAManualRide) {
    ride->setManuallyEntered(true);
    uploader->start();
    ASSERT_TRUE(settle());
    EXPECT_EQ(log->events.back(), "success");
    // No login first: the service's challenge brings one, then the ride goes again.
    const auto sent = service.requestsTo("/runsessions/uploadManual");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].status, 401);
    EXPECT_EQ(sent[1].status, 200);
    EXPECT_EQ(requests("/runsessions/v2/upload"), 0u);
}

}  // namespace
