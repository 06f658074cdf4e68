/*
 * Asks the service to rank the ride and turns the row into one with the rank at its side. Every
 * path of runAction() ends in uploadCompetitonSuccessDone() or in the base class's handling of a
 * request without answer. The rank is kept because the Facebook action reads it for its post; it
 * stays 0 until an answer sets it.
 */
#include "app/share/ShareSessionActionCompetition.h"

#include "framework/formatter/KVLocalizedText.h"
#include "framework/goals/CompetitionModule.h"
#include "framework/records/KVSession.h"
#include "framework/server/KVServerModule.h"

ShareSessionActionCompetition::ShareSessionActionCompetition(std::shared_ptr<KVSession> session)
    : ShareSessionAction(std::move(session)) {
    setTitle(KVLocalizedString("Competition", "Competition"));
    setIconNamed("share_competition.png");
}

void ShareSessionActionCompetition::runAction() {
    ShareSessionAction::runAction();
    auto server = KVServerModule::sharedKVServerModule();
    if (!server || !session()) {
        uploadCompetitonSuccessDone(platform::Value());  // nobody to ask: not ranked
        return;
    }
    // A failed attendance never answers: the failure reaches the dialog as a broadcast, or as
    // the end without answer of a request that was dropped.
    server->requestAttendCompetitionWithRunSessionTargetAndSelector(
        static_cast<std::uint64_t>(session()->globalCompetitionId()),
        static_cast<std::uint64_t>(session()->globalSessionID()),
        requestCallback(&ShareSessionActionCompetition::uploadCompetitonSuccessDone));
}

void ShareSessionActionCompetition::uploadCompetitonSuccessDone(const platform::Value& answer) {
    // An answer without "statusCode" reads as -1 and so counts as not ranked, as does the empty
    // value passed by runAction(). The row is finished all the same.
    if (answer.isDictionary() && answer["statusCode"].toInt(-1) == 0) {
        auto ranked = ui::TableViewCell::make(ui::TableViewCellStyle::Value1, "rankCell");
        // The new cell starts without title, icon and state look; done() supplies them through
        // setState(), so the swap and the new title must come before it.
        setTableViewCell(ranked);
        setTitle(KVLocalizedString("You have ranked", "You have ranked"));
        if (auto* detail = ranked->detailTextLabel()) detail->setText(answer["rank"].toString());
        rank_ = static_cast<int>(answer["rank"].toInt());
    }
    if (auto competitions = CompetitionModule::sharedCompetitionModule()) competitions->checkNewCompetitions();
    done();
}
