#pragma once
// Races a ride against an earlier ride (the opponent, or "ghost"): keeps the user's
// competitions and merges them with the web service's list, and during a competition ride
// computes where the ghost would be now, feeds a progress view, speaks race events through
// CompetitionVoiceFeedbackGiver and ends the ride when the race is decided.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/core/KVModule.h"
#include "framework/records/Competition.h"
#include "platform/NotificationCenter.h"
#include "platform/SerialQueue.h"

class KVSession;
class KVWorkoutTargetView;

// The parameter of one list merge.
struct CompetitionModuleOperationData {
    std::vector<std::shared_ptr<Competition>> competitionList;
    bool useServerList = false;
    bool notifyCompetitionListUpdated = false;
};

// Speaks the events of one competition ride.
class CompetitionVoiceFeedbackGiver {
public:
    CompetitionVoiceFeedbackGiver(std::shared_ptr<Competition> competition, std::shared_ptr<KVSession> session);
    void giveVoiceFeedback(int32_t ghostDistance);
    void notifyVoiceFeedbackWithText(const std::string& text);
    void checkTakeOver();
    void checkCompGoalProgress();
    void checkOpponentCatchesUp();
    void checkOpponentGotFasterOrSlower();
    void checkOpponentFinished();

    int32_t currentGhostDistance() const { return currentGhostDistance_; }
    int32_t lastGhostDistance() const { return lastGhostDistance_; }
    int32_t lastDistanceDelta() const { return lastDistanceDelta_; }

private:
    // The rider's lead over the ghost (negative: behind), before truncation.
    float lead() const;

    std::shared_ptr<Competition> competition_;
    std::shared_ptr<KVSession> session_;
    int32_t currentGhostDistance_ = 0;
    int32_t lastGhostDistance_ = 0;
    int32_t lastDistanceDelta_ = 0;
    int32_t lastOpponentGotFasterDistanceDelta_ = 0;
    int32_t lastOpponentGotFasterCheckDuration_ = 0;
    bool wasHalfGoalFeedbackGiven_ = false;
    bool wasOneQuarterLeftFeedbackGiven_ = false;
    bool wasAlmostWonFeedbackGiven_ = false;
    bool opponentCatchesUpNearEnabled_ = false;
    bool opponentCatchesUpFarEnabled_ = false;
    bool opponentFinishedSaid_ = false;
};

class CompetitionModule : public KVModule {
    KV_MODULE(CompetitionModule)
public:
    // Fills each "%d" of a text with a random variant below the count given (tests replace it).
    static void setVariantSourceForTesting(std::function<int()> source);
    static std::string withVariants(std::string text, std::initializer_list<int> counts);

    CompetitionModule();
    ~CompetitionModule() override;
    void initializeAfterSettingsAndDelegateHaveBeenSet() override;

    void loadLocalDBAndCheckNewItems();
    void setArrayAndBuildDictionary(std::shared_ptr<std::vector<std::shared_ptr<Competition>>> list);
    std::shared_ptr<Competition> competitionForGlobalId(int64_t globalId) const;
    void removeCompetitionFromMemory(const std::shared_ptr<Competition>& competition);
    // Asks the service for the plain list; the answer is merged.
    void checkNewCompetitions();
    void receivedCompetitionIdList(const platform::Value& list);
    void replaceLocalListWithServerList(const platform::Value& list);
    // The merge (on the module's queue).
    void updateLocalListWithServerList(const CompetitionModuleOperationData& data);
    void updateAndSaveCompetition(const std::shared_ptr<Competition>& competition);
    void saveCompetitionList();
    void deleteCompetitionList();
    void saveCompetition(const std::shared_ptr<Competition>& competition);
    void checkNewCompetitionsCountFromMemory();
    // Where the opponent would be now, in whole metres.
    int32_t ghostDistanceForCurrentSession() const;
    // Waits for the queued merges (tests).
    void waitUntilMergesFinished();

    // Notification handlers.
    void notifyCompetitionSessionStarted(std::shared_ptr<Competition> competition);
    void notifySessionStarted();
    void updateCompetitionViewAndCheckSuccess(const std::shared_ptr<KVWorkoutTargetView>& view);
    void notifySessionReset();
    void handleLogout();

    std::vector<std::shared_ptr<Competition>> competitionsArray() const;
    std::shared_ptr<CompetitionDictionary> competitionsDictionary() const;
    const std::shared_ptr<Competition>& currentCompetition() const { return currentCompetition_; }
    void setCurrentCompetition(std::shared_ptr<Competition> c) { currentCompetition_ = std::move(c); }
    const std::shared_ptr<RankingItem>& opponentRankingItem() const { return opponentRankingItem_; }
    void setOpponentRankingItem(std::shared_ptr<RankingItem> r) { opponentRankingItem_ = std::move(r); }
    const std::shared_ptr<CompetitionVoiceFeedbackGiver>& competitionVoiceFeedbackGiver() const { return giver_; }
    int32_t newCompetitionsCount() const { return newCompetitionsCount_; }
    int32_t notParticipatedCount() const { return notParticipatedCount_; }

private:
    int32_t currentLocalUserId() const;
    void queueMerge(CompetitionModuleOperationData data);
    static std::vector<std::shared_ptr<Competition>> competitionsIn(const platform::Value& list);

    mutable std::mutex mutex_;
    std::shared_ptr<std::vector<std::shared_ptr<Competition>>> list_;
    std::shared_ptr<CompetitionDictionary> dict_ = std::make_shared<CompetitionDictionary>();
    std::unique_ptr<platform::OperationQueue> queue_ = std::make_unique<platform::OperationQueue>(1);
    std::shared_ptr<Competition> currentCompetition_;
    std::shared_ptr<RankingItem> opponentRankingItem_;
    std::shared_ptr<CompetitionVoiceFeedbackGiver> giver_;
    int32_t newCompetitionsCount_ = 0;
    int32_t notParticipatedCount_ = 0;
    platform::ObserverBag observers_;
};
