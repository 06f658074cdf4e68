// The road after a ride, ridden whole: a replayed ride started and stopped through the ride tab
// and saved, the History list opening its detail screen, and what follows by the rider's
// settings: the additional-information editor, the upload through the share dialog to the
// stand-in web service, the ratings and, once, the cross-promotion screen. The editor's Done
// and the share dialog's Done are tapped through the window.
#include "app/detail/AfterRideTestSupport.h"
#include "app/elements/KVValuePickers.h"
#include "app/history/AddSessionTableViewController.h"
#include "app/startup/ScreenLinks.h"
#include "platform/Files.h"
#include "platform/Json.h"
#include "support/WindowTouches.h"

namespace after_ride_test {

// Editor flag set: the editor comes first, over the detail screen, with a Done button; its Done leads to the upload, and the closed share dialog to the rating prompt.
TEST_F(AfterRide, TheEditorComesFirstAndItsDoneLeadsToTheUpload) {
    settings->setShowAdditionalInfoDialog(true);
    settings->setAutomaticUploadEnabled(true);
    // Not the first valid ride: no promotion, the rating prompt instead.
    settings->setEnableCrossPromoScreen(true);
    AppStatistics::incrementValidSessionCompletedCount();
    AppStatistics::incrementValidSessionCompletedCount();
    rideAndSave();
    ASSERT_TRUE(detail->fromSessionClosed());
    auto* editor = presentedOverDetail<AdditionalSessionInfoViewController>();
    ASSERT_TRUE(editor) << "no editor over the detail screen";
    EXPECT_TRUE(editor->showDoneButton());
    EXPECT_FALSE(editor->uploadWhenFinished());
    EXPECT_FALSE(editor->presentWithinTabbar());
    EXPECT_EQ(editor->sessionData(), detail->session());
    // The load's end started nothing of its own: no share dialog, no posts, no hint, no rating.
    EXPECT_EQ(uploads(), 0u);
    EXPECT_EQ(detail->sharing()->hintView(), nullptr);
    loop().advance(2);
    EXPECT_EQ(rateOccasions(), 0u);

    // The rider says how it felt and taps Done: the editor goes, the ride is uploaded.
    tapOn(*editor->feelingOptions()->viewWithTag(VisualOptionView::kButtonTagBase));
    EXPECT_TRUE(editor->isDirty());
    tapOn(rightBarButton(*editor));
    EXPECT_EQ(presentedOverDetail<AdditionalSessionInfoViewController>(), nullptr);
    EXPECT_FALSE(detail->switchToAdditionalInfosAfterSessionClosed());
    uploadAndCloseShareDialog();
    EXPECT_EQ(uploads(), 1u);
    EXPECT_TRUE(detail->session()->isTransferCompleted());
    // The feeling went with the ride, not in a request of its own.
    EXPECT_TRUE(web->requestsTo("/runsessions/" + std::to_string(detail->session()->globalSessionID()) + "/additionalInfo").empty());
    loop().advance(1.6);
    EXPECT_EQ(detail->navigationController()->presentedViewController(), nullptr);
    EXPECT_EQ(rateOccasions(), 1u);
    ASSERT_EQ(alerts->shown.size(), 1u);
    EXPECT_EQ(alerts->shown[0]->buttonTitles(), (std::vector<std::string>{"No, Thanks", "Rate 5 Stars!"}));
}

// No editor, automatic upload: the share dialog opens as the load ends and uploads; closing it
// after the first valid ride ever shows the cross-promotion screen once, instead of the prompt.
// Both the promotion and the prompt are turned on by the stand-in's settings answer, seeded from
// its sample data as a run by hand would be.
TEST_F(AfterRide, WithoutEditorTheUploadRunsAtOnceAndTheFirstRideShowsThePromotion) {
    settings->setShowAdditionalInfoDialog(false);
    settings->setAutomaticUploadEnabled(true);
    settings->setShowRateDialog(false);
    settings->setEnableCrossPromoScreen(false);
    const auto sample = platform::files::read(FENNOWLARK_TEST_FIXTURES "/../../tools/webservice/sample-data.json");
    ASSERT_TRUE(sample);
    const auto data = platform::json::parse(*sample);
    ASSERT_TRUE(data);
    ASSERT_TRUE(web->loadDataJson(platform::Dictionary{{"settings", (*data)["settings"]}}));
    KVServerModule::sharedKVServerModule()->requestSettings();  // as the start-up asks
    ASSERT_TRUE(pumpUntil([&] { return !web->requestsTo("/settings/apps").empty() &&
                                       KVServerModule::sharedKVServerModule()->operationCount() == 0; }));
    EXPECT_TRUE(settings->showRateDialog());
    EXPECT_TRUE(settings->enableCrossPromoScreen());
    AppStatistics::incrementValidSessionCompletedCount();
    rideAndSave();
    EXPECT_FALSE(detail->switchToAdditionalInfosAfterSessionClosed());
    EXPECT_EQ(rateOccasions(), 0u);
    uploadAndCloseShareDialog();
    ASSERT_EQ(uploads(), 1u);
    // The load's end opened the dialog once the splits had given the ride its grade figures,
    // and the upload carries them.
    ASSERT_TRUE(detail->session()->gradeData());
    const platform::Value sent = web->requestsTo("/runsessions/v2/upload").front().json();
    EXPECT_TRUE(sent.contains("gradientData"));
    ASSERT_TRUE(pumpUntil([&] {
        auto* nav = detail->navigationController();
        return nav && dynamic_cast<CrossPromoViewController*>(nav->presentedViewController());
    }));
    EXPECT_TRUE(platform::UserDefaults::standard().boolForKey(SessionDetailViewController::kCrossPromoAlreadyShown));
    loop().advance(2);
    EXPECT_EQ(rateOccasions(), 0u);
    EXPECT_TRUE(alerts->shown.empty());
    auto* promo = dynamic_cast<CrossPromoViewController*>(detail->navigationController()->presentedViewController());
    tapOn(*promo->doneButton());
    loop().advance(1);
    EXPECT_EQ(detail->navigationController()->presentedViewController(), nullptr);

    // The share button again: shown once only, the prompt follows this time.
    detail->sharing()->shareButton()->trigger();
    loop().advance(0.5);
    auto* dialog = presentedOverDetail<ShareSessionViewController>();
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(dialog->startUploading());  // already on the service
    ASSERT_TRUE(pumpUntil([&] { return dialog->dismissButton()->isEnabled(); }));
    tapOn(rightBarButton(*dialog));
    loop().advance(2);
    EXPECT_EQ(detail->navigationController()->presentedViewController(), nullptr);
    EXPECT_EQ(rateOccasions(), 1u);
    EXPECT_EQ(alerts->shown.size(), 1u);  // the rating prompt
    EXPECT_EQ(uploads(), 1u);
}

// Neither: nothing reaches the service; the rating prompt follows 1.5 s after the screen
// opened, and with no automatic post the hint points at the share button.
TEST_F(AfterRide, WithoutEditorOrAutomaticUploadNothingIsSentAndTheRatingFollows) {
    settings->setShowAdditionalInfoDialog(false);
    settings->setAutomaticUploadEnabled(false);
    rideAndSave();
    EXPECT_EQ(detail->presentedViewController(), nullptr);
    EXPECT_NE(detail->sharing()->hintView(), nullptr);
    ASSERT_TRUE(pumpUntil([&] { return rateOccasions() == 1u; }));
    EXPECT_EQ(alerts->shown.size(), 1u);
    EXPECT_EQ(uploads(), 0u);
    EXPECT_FALSE(detail->session()->isTransferCompleted());

    // Information edited on a ride not on the service stays with the ride until its upload.
    const auto infoRow = rowOf<AdditionalInfosCell>();
    ASSERT_TRUE(infoRow);
    touches::tapRow(*detail->tableView(), *infoRow);
    loop().advance(1);
    auto* nav = detail->navigationController();
    auto* editor = dynamic_cast<AdditionalSessionInfoViewController*>(nav->topViewController());
    ASSERT_TRUE(editor);
    tapOn(*editor->weatherOptions()->viewWithTag(VisualOptionView::kButtonTagBase + 1));
    EXPECT_TRUE(editor->isDirty());
    nav->navigationBar().layoutIfNeeded();
    tapOn(*nav->navigationBar().backButton());
    loop().advance(2);
    EXPECT_EQ(nav->topViewController(), detail.get());
    EXPECT_EQ(detail->session()->weather(), 1);
    EXPECT_EQ(detail->sharing()->uploadSessionView()->superview(), nullptr);
    for (const auto& r : web->requests()) EXPECT_EQ(r.path.find("/runsessions"), std::string::npos) << r.path;
}

// Information edited later, through the detail's row, is sent on its own for a ride already on
// the service, under the upload panel; with nothing changed, nothing is sent.
TEST_F(AfterRide, InformationEditedLaterOnAnUploadedRideIsSentOnItsOwn) {
    settings->setShowAdditionalInfoDialog(false);
    settings->setAutomaticUploadEnabled(true);
    rideAndSave();
    uploadAndCloseShareDialog();
    ASSERT_TRUE(detail->session()->isTransferCompleted());
    const std::string path = "/runsessions/" + std::to_string(detail->session()->globalSessionID()) + "/additionalInfo";
    auto* nav = detail->navigationController();
    auto& table = *detail->tableView();

    for (bool change : {false, true}) {
        SCOPED_TRACE(change);
        const auto infoRow = rowOf<AdditionalInfosCell>();
        ASSERT_TRUE(infoRow);
        touches::tapRow(table, *infoRow);
        loop().advance(1);
        auto* editor = dynamic_cast<AdditionalSessionInfoViewController*>(nav->topViewController());
        ASSERT_TRUE(editor);
        EXPECT_FALSE(editor->showDoneButton());
        EXPECT_EQ(detail->title(), "Session");  // the editor's back button
        if (change) tapOn(*editor->weatherOptions()->viewWithTag(VisualOptionView::kButtonTagBase + 2));
        nav->navigationBar().layoutIfNeeded();
        ASSERT_TRUE(nav->navigationBar().backButton());
        tapOn(*nav->navigationBar().backButton());
        loop().advance(1);
        EXPECT_EQ(nav->topViewController(), detail.get());
        if (!change) {
            EXPECT_EQ(detail->sharing()->uploadSessionView()->superview(), nullptr);
            continue;
        }
        EXPECT_EQ(detail->sharing()->uploadSessionLabel()->text(), "Uploading additional info");
        EXPECT_EQ(detail->sharing()->uploadSessionView()->superview(), detail->view().get());
        ASSERT_TRUE(pumpUntil([&] { return !web->requestsTo(path).empty() &&
                                           KVServerModule::sharedKVServerModule()->operationCount() == 0; }));
        ASSERT_TRUE(pumpUntil([&] { return detail->sharing()->uploadSessionView()->superview() == nullptr; }));
    }
    EXPECT_EQ(web->requestsTo(path).size(), 1u);
}

// A ride entered by hand for tomorrow starts later than the ride recorded today. The stop still
// opens the recorded ride: the feeling picked after it and the upload are its own, the rating
// prompt follows, and the ride entered by hand keeps what it had.
class AfterRideAndRideByHand : public AfterRide {
protected:
    void SetUp() override {
        AfterRide::SetUp();
        linkScreens();  // the entry's share dialog, as the application has it
    }
    void TearDown() override {
        AddSessionTableViewController::setShareDialogPresenter(nullptr);
        AfterRide::TearDown();
    }
    void tapTab(int index) {
        ui::TabBar& bar = root->mainTabBarController().tabBar();
        window->tap(bar.convertPointTo(bar.itemRect(index).center(), nullptr));
        loop().advance(1);
    }
    // A touch, and the time its answer takes to slide in.
    void tap(const ui::View& view) {
        tapOn(view);
        loop().advance(1);
    }
    void turn(const ui::PickerView& wheel, int component, int row) {
        window->layoutIfNeeded();
        touches::turnWheelTo(*window, wheel, component, row);
        loop().advance(1);
    }
    // From the History's "Add Session": the start's day wheel one row on, 20 km in one hour,
    // Save, the editor's Done and the share dialog's, which uploads it. Answers the ride.
    std::shared_ptr<KVSession> enterRideForTomorrow() {
        tapTab(1);
        auto history = root->historyViewController();
        ui::Button* add = nullptr;
        for (const auto& v : history->footerView()->subviews())
            if (auto* b = dynamic_cast<ui::Button*>(v.get()); b && b->currentTitle() == "Add Session") add = b;
        EXPECT_TRUE(add);
        if (!add) return nullptr;
        tap(*add);
        auto* entryNav = dynamic_cast<ui::NavigationController*>(history->presentedViewController());
        auto* entry = entryNav ? dynamic_cast<AddSessionTableViewController*>(entryNav->topViewController()) : nullptr;
        EXPECT_TRUE(entry) << "no manual entry";
        if (!entry) return nullptr;
        auto ride = entry->session();
        auto& pickers = *entry->valuePickers();
        touches::tapRow(*entry->tableView(), ui::IndexPath{1, 2});
        loop().advance(1);
        const ui::PickerView& days = pickers.dateTimePicker()->wheels();
        turn(days, 0, days.selectedRowInComponent(0) + 1);
        tap(*pickers.toolbar()->viewForItem(3));  // Done
        touches::tapRow(*entry->tableView(), ui::IndexPath{1, 0});
        loop().advance(1);
        turn(*pickers.distancePicker(), 0, 20);
        tap(*pickers.toolbar()->viewForItem(1));  // Next
        turn(*pickers.durationPicker(), 0, 1);
        tap(*pickers.toolbar()->viewForItem(3));  // Done
        tap(*entryNav->navigationBar().rightViews().front());  // Save
        auto* editorNav = dynamic_cast<ui::NavigationController*>(entryNav->presentedViewController());
        auto* editor = editorNav ? dynamic_cast<AdditionalSessionInfoViewController*>(editorNav->topViewController()) : nullptr;
        EXPECT_TRUE(editor) << "no editor after the entry";
        if (!editor) return nullptr;
        tap(rightBarButton(*editor));
        auto* dialogNav = dynamic_cast<ui::NavigationController*>(editorNav->presentedViewController());
        auto* dialog = dialogNav ? dynamic_cast<ShareSessionViewController*>(dialogNav->topViewController()) : nullptr;
        EXPECT_TRUE(dialog) << "no share dialog after the editor";
        if (!dialog) return nullptr;
        uploadAndClose(*dialog);
        EXPECT_TRUE(pumpUntil([&] { return history->presentedViewController() == nullptr; }));
        return ride;
    }
};

TEST_F(AfterRideAndRideByHand, TheRideJustStoppedOpensWithItsFeelingUploadAndRating) {
    settings->setShowAdditionalInfoDialog(true);
    settings->setAutomaticUploadEnabled(true);
    // Not the first valid ride: the rating prompt, no promotion.
    AppStatistics::incrementValidSessionCompletedCount();
    AppStatistics::incrementValidSessionCompletedCount();
    showRoot();
    const auto byHand = enterRideForTomorrow();
    ASSERT_TRUE(byHand);
    ASSERT_GT(byHand->lokalSessionID(), 0);
    const auto before = db->getSessionInfo(byHand->lokalSessionID());
    EXPECT_GT(before->startUnixTimeStampInMilliseconds(), ridetab::kStartMs + 86'400'000 - 60'000);
    ASSERT_EQ(web->requestsTo("/runsessions/uploadManual").size(), 1u);
    ASSERT_GT(before->globalSessionID(), 0);

    tapTab(0);
    recordAndSave();
    ASSERT_TRUE(detail->fromSessionClosed());
    const std::int32_t recorded = detail->session()->lokalSessionID();
    EXPECT_NE(recorded, byHand->lokalSessionID());
    EXPECT_FALSE(detail->session()->manuallyEntered());
    auto* editor = presentedOverDetail<AdditionalSessionInfoViewController>();
    ASSERT_TRUE(editor) << "no editor over the detail screen";
    EXPECT_EQ(editor->sessionData(), detail->session());
    tapOn(*editor->feelingOptions()->viewWithTag(VisualOptionView::kButtonTagBase + 1));  // feeling code 4
    tapOn(rightBarButton(*editor));
    uploadAndCloseShareDialog();
    EXPECT_EQ(uploads(), 1u);
    loop().advance(1.6);
    EXPECT_EQ(rateOccasions(), 1u);
    ASSERT_EQ(alerts->shown.size(), 1u);

    // Both stored as they should be: the feeling and the server id on the recorded ride...
    const auto ride = db->getSessionInfo(recorded);
    EXPECT_EQ(ride->feeling(), 4);
    EXPECT_TRUE(ride->isTransferCompleted());
    EXPECT_GT(ride->globalSessionID(), 0);
    EXPECT_NE(ride->globalSessionID(), before->globalSessionID());
    // ...the ride entered by hand as it was, and not sent again.
    const auto after = db->getSessionInfo(byHand->lokalSessionID());
    EXPECT_EQ(after->feeling(), before->feeling());
    EXPECT_EQ(after->globalSessionID(), before->globalSessionID());
    EXPECT_EQ(after->startUnixTimeStampInMilliseconds(), before->startUnixTimeStampInMilliseconds());
    EXPECT_EQ(web->requestsTo("/runsessions/uploadManual").size(), 1u);
    EXPECT_TRUE(web->requestsTo("/runsessions/" + std::to_string(before->globalSessionID()) + "/additionalInfo").empty());
}

}  // namespace after_ride_test
