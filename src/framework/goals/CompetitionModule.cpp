/*
 * Runs a race against a recorded ride and keeps the list of competitions behind it. Notifications
 * drive the race: a competition is stored, a voice giver is made when the session starts, and each
 * view update computes the ghost's distance, speaks events and checks for the end. Separately,
 * lists from the server are merged on a queue, swapped into memory, written to storage and
 * counted. The list and its dictionary are shared between threads under mutex_, while storage
 * calls and notifications happen outside the lock.
 */
#include "framework/goals/CompetitionModule.h"

#include <cmath>
#include <cstdlib>
#include <random>

#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkDelegate.h"
#include "framework/core/KVFrameworkSettings.h"
#include "framework/core/KVNotifications.h"
#include "framework/core/KVStorageDelegate.h"
#include "framework/goals/WorkoutTargetController.h"
#include "framework/records/KVSession.h"
#include "framework/records/KVUser.h"
#include "framework/server/KVServerModule.h"
#include "framework/session/SessionModule.h"

KV_REGISTER_MODULE(CompetitionModule)

namespace {

constexpr int32_t kStatusNotParticipated = 2;
constexpr int32_t kBigWinMeters = 500;

// A function-local static is built on first use, so it exists whenever it is asked for. It stays
// empty until a test sets it, and randomVariant then uses the generator.
std::function<int()>& variantSource() {
    static std::function<int()> source;
    return source;
}

int randomVariant() {
    if (variantSource()) return variantSource()();
    static std::mt19937 rng{std::random_device{}()};
    // Masking the top bit keeps the number non-negative, so the remainder taken in withVariants
    // falls between 0 and count - 1.
    return static_cast<int>(rng() & 0x7fffffff);
}

void speakCompetitionText(const void* sender, const std::string& text) {
    platform::NotificationCenter::defaultCenter().postWithUserObject(kNotifyVoiceFeedbackTextWithObject, sender, text);
}

}  // namespace

void CompetitionModule::setVariantSourceForTesting(std::function<int()> source) { variantSource() = std::move(source); }

// Counts are matched to placeholders from left to right: with {3, 4}, "attention%d push%d" gets 0
// to 2 and then 0 to 3. A surplus count is ignored and a surplus "%d" stays in the text. A count
// must not be 0, because it is a divisor.
std::string CompetitionModule::withVariants(std::string text, std::initializer_list<int> counts) {
    std::size_t from = 0;
    for (int count : counts) {
        const auto at = text.find("%d", from);
        if (at == std::string::npos) break;
        const std::string n = std::to_string(randomVariant() % count);
        text.replace(at, 2, n);
        from = at + n.size();
    }
    return text;
}

// CompetitionVoiceFeedbackGiver

CompetitionVoiceFeedbackGiver::CompetitionVoiceFeedbackGiver(std::shared_ptr<Competition> competition,
                                                             std::shared_ptr<KVSession> session)
    : competition_(std::move(competition)), session_(std::move(session)) {}

// Without a session the ridden distance counts as 0, so the result is the ghost's distance
// negated.
float CompetitionVoiceFeedbackGiver::lead() const {
    return (session_ ? session_->distanceInMeter() : 0.0f) - static_cast<float>(currentGhostDistance_);
}

void CompetitionVoiceFeedbackGiver::notifyVoiceFeedbackWithText(const std::string& text) {
    speakCompetitionText(this, text);
}

void CompetitionVoiceFeedbackGiver::giveVoiceFeedback(int32_t ghostDistance) {
    // This must be set before the checks, since lead() reads it. The near and pace warnings make
    // sense while the ghost is still short of the goal; from then on the finish check replaces
    // them.
    currentGhostDistance_ = ghostDistance;
    checkTakeOver();
    checkCompGoalProgress();
    if (competition_ && competition_->distance() > ghostDistance) {
        checkOpponentCatchesUp();
        checkOpponentGotFasterOrSlower();
    } else {
        checkOpponentFinished();
    }
    lastGhostDistance_ = ghostDistance;
}

// Leads under 20 m are ignored and leave lastDistanceDelta_ untouched, so riding side by side does
// not cause repeated calls. With leads of -25, 5 and 22 in turn, the 5 is skipped and the 22 is
// compared with -25, which announces the takeover. The initial 0 matches neither side, so the
// first clear lead is silent.
void CompetitionVoiceFeedbackGiver::checkTakeOver() {
    const auto d = static_cast<int32_t>(lead());
    if (std::abs(d) < 20) return;
    if (d >= 1 && lastDistanceDelta_ <= -1)
        notifyVoiceFeedbackWithText(CompetitionModule::withVariants("compTakeover welldone%d", {9}));
    else if (d <= -1 && lastDistanceDelta_ >= 1)
        notifyVoiceFeedbackWithText(CompetitionModule::withVariants("compOvertaken push%d", {4}));
    lastDistanceDelta_ = d;
}

void CompetitionVoiceFeedbackGiver::checkCompGoalProgress() {
    if (!competition_ || competition_->type() != 1 || !session_) return;
    const float ridden = session_->distanceInMeter();
    const int32_t goal = competition_->distance();
    // The later milestone is tested first and marks both as given, so a rider already past three
    // quarters does not hear the halfway text afterwards. For a goal of 10000 m the limits are
    // 7500 and 5000.
    if (!wasOneQuarterLeftFeedbackGiven_ && ridden > goal * 0.25f * 3) {
        notifyVoiceFeedbackWithText(CompetitionModule::withVariants("compGoalQuarterLeft welldone%d", {4}));
        wasOneQuarterLeftFeedbackGiven_ = wasHalfGoalFeedbackGiven_ = true;
    } else if (!wasHalfGoalFeedbackGiven_ && ridden > static_cast<float>(goal / 2)) {
        notifyVoiceFeedbackWithText(CompetitionModule::withVariants("compGoalHalf welldone%d", {4}));
        wasHalfGoalFeedbackGiven_ = true;
    }
    // Needs both the last 250 m and a lead of more than 100 m, so a close finish is not called as
    // nearly won.
    if (!wasAlmostWonFeedbackGiven_ && ridden > static_cast<float>(goal - 250) && lead() > 100) {
        notifyVoiceFeedbackWithText(CompetitionModule::withVariants("compAlmostWon welldone%d", {9}));
        wasAlmostWonFeedbackGiven_ = true;
    }
}

// Each warning is armed at a larger lead than the one that sets it off: far arms above 500 m and
// speaks below 200, near arms above 200 m and speaks below 50. The gap stops a lead that hovers
// around a limit from repeating the text. Both start disarmed, so the small leads at the start of
// a ride stay silent.
void CompetitionVoiceFeedbackGiver::checkOpponentCatchesUp() {
    const auto d = static_cast<int32_t>(lead());
    if (opponentCatchesUpNearEnabled_ && d < 50) {
        notifyVoiceFeedbackWithText(
            CompetitionModule::withVariants("attention%d compOpponentNearDistanceNear push%d", {3, 4}));
        opponentCatchesUpNearEnabled_ = false;
    } else if (opponentCatchesUpFarEnabled_ && d < 200) {
        notifyVoiceFeedbackWithText(
            CompetitionModule::withVariants("attention%d compOpponentNearDistanceFar push%d", {3, 4}));
        opponentCatchesUpFarEnabled_ = false;
    }
    if (d > 500) opponentCatchesUpFarEnabled_ = true;
    if (d > 200) opponentCatchesUpNearEnabled_ = true;
}

void CompetitionVoiceFeedbackGiver::checkOpponentGotFasterOrSlower() {
    if (!session_) return;
    const int32_t now = session_->durationInMilliseconds();
    // Compares at most once in just over a minute of ride time, whether or not the last comparison
    // led to speech.
    if (now - lastOpponentGotFasterCheckDuration_ < 60001) return;
    const auto d = static_cast<int32_t>(lead());
    const int32_t last = lastOpponentGotFasterDistanceDelta_;
    // The reference lead moves only when something is said, so slow changes add up. From a
    // reference of 100 m, a lead of 70 is silent, but 40 at a later check differs by 60 and is
    // spoken.
    if (std::abs(last - d) > 50) {
        // The sign picks the wording: ahead, a shrinking lead means a faster opponent; level or
        // behind, it means falling back.
        if (d >= 1)
            notifyVoiceFeedbackWithText(last > d ? CompetitionModule::withVariants("attention%d compOpponentFaster push%d", {3, 4})
                                                 : CompetitionModule::withVariants("compOpponentSlower welldone%d", {9}));
        else
            notifyVoiceFeedbackWithText(last > d ? CompetitionModule::withVariants("attention%d compFallsBehind push%d", {3, 4})
                                                 : CompetitionModule::withVariants("compCatchingUp welldone%d", {9}));
        lastOpponentGotFasterDistanceDelta_ = d;
    }
    lastOpponentGotFasterCheckDuration_ = now;
}

void CompetitionVoiceFeedbackGiver::checkOpponentFinished() {
    if (opponentFinishedSaid_ || !competition_ || currentGhostDistance_ < competition_->distance()) return;
    notifyVoiceFeedbackWithText("compOpponentFinished");
    opponentFinishedSaid_ = true;
}

// CompetitionModule

CompetitionModule::CompetitionModule() {
    auto& nc = platform::NotificationCenter::defaultCenter();
    using N = platform::Notification;
    nc.observe(observers_, kNotifyCompetitionSessionStartedWithObject, nullptr, [this](const N& n) {
        notifyCompetitionSessionStarted(n.userInfo["userObject"].asObject<Competition>());
    });
    // The giver made here takes currentCompetition_ as it stands, so the competition handler has
    // to have run before the session starts.
    nc.observe(observers_, kNotifySessionWillStart, nullptr, [this](const N&) { notifySessionStarted(); });
    nc.observe(observers_, kNotifyTargetViewNeedsUpdateViewWithObject, nullptr, [this](const N& n) {
        updateCompetitionViewAndCheckSuccess(n.userInfo["userObject"].asObject<KVWorkoutTargetView>());
    });
    nc.observe(observers_, kNotifySessionReset, nullptr, [this](const N&) { notifySessionReset(); });
    nc.observe(observers_, kNotifyLogout, nullptr, [this](const N&) { handleLogout(); });
    loadLocalDBAndCheckNewItems();
}

// Queued merges hold a plain this pointer and use the members, so they must finish before the
// members are destroyed.
CompetitionModule::~CompetitionModule() { queue_->waitUntilAllFinished(); }

// The list made at creation had no user yet: it is loaded again once the delegate is known.
void CompetitionModule::initializeAfterSettingsAndDelegateHaveBeenSet() { loadLocalDBAndCheckNewItems(); }

int32_t CompetitionModule::currentLocalUserId() const {
    auto user = delegate_ ? delegate_->currentUser() : nullptr;
    return user ? user->userId() : -1;
}

// Without storage or a delegate the list in memory is left alone, yet the counts are still
// recomputed and posted.
void CompetitionModule::loadLocalDBAndCheckNewItems() {
    auto framework = KVFramework::sharedKVFramework();
    auto storage = framework ? framework->storage() : nullptr;
    if (storage && delegate_)
        setArrayAndBuildDictionary(std::make_shared<std::vector<std::shared_ptr<Competition>>>(
            storage->loadCompetitionsForLocalUserId(currentLocalUserId())));
    checkNewCompetitionsCountFromMemory();
}

// Builds a new dictionary rather than clearing the old one, so a merge still holding the previous
// pointer is not affected by the swap. If an id occurs twice, both entries stay in the list and
// the later one wins in the dictionary. A null list gives an empty dictionary, never a null one,
// which lets the lookups use dict_ unchecked.
void CompetitionModule::setArrayAndBuildDictionary(std::shared_ptr<std::vector<std::shared_ptr<Competition>>> list) {
    std::lock_guard lock(mutex_);
    if (list == list_) return;
    list_ = std::move(list);
    auto dict = std::make_shared<CompetitionDictionary>();
    if (list_)
        for (const auto& c : *list_)
            if (c) (*dict)[c->globalId()] = c;
    dict_ = dict;
}

// Copies the vector under the lock so that callers can loop without holding it; the competitions
// themselves are shared, not copied.
std::vector<std::shared_ptr<Competition>> CompetitionModule::competitionsArray() const {
    std::lock_guard lock(mutex_);
    return list_ ? *list_ : std::vector<std::shared_ptr<Competition>>{};
}

std::shared_ptr<CompetitionDictionary> CompetitionModule::competitionsDictionary() const {
    std::lock_guard lock(mutex_);
    return dict_;
}

std::shared_ptr<Competition> CompetitionModule::competitionForGlobalId(int64_t globalId) const {
    std::lock_guard lock(mutex_);
    auto it = dict_->find(static_cast<uint64_t>(globalId));
    return it == dict_->end() ? nullptr : it->second;
}

// Affects memory alone: storage is not touched and the counts are not recomputed. The list entry
// is matched by pointer, the dictionary entry by id.
void CompetitionModule::removeCompetitionFromMemory(const std::shared_ptr<Competition>& competition) {
    if (!competition) return;
    std::lock_guard lock(mutex_);
    if (list_) std::erase(*list_, competition);
    dict_->erase(competition->globalId());
}

void CompetitionModule::checkNewCompetitions() {
    auto server = KVServerModule::sharedKVServerModule();
    if (!server) return;
    server->requestCompetitionListWithTargetAndSelector(
        KVServerCallback::make(sharedCompetitionModule(), &CompetitionModule::receivedCompetitionIdList));
}

// Elements that are not competitions are skipped, and a value that is not an array gives an empty
// list.
std::vector<std::shared_ptr<Competition>> CompetitionModule::competitionsIn(const platform::Value& list) {
    std::vector<std::shared_ptr<Competition>> out;
    if (const auto* a = list.asArray())
        for (const auto& v : *a)
            if (auto c = v.asObject<Competition>()) out.push_back(c);
    return out;
}

void CompetitionModule::receivedCompetitionIdList(const platform::Value& list) {
    // The two flags say that local details are to be kept and that no list update is to be
    // announced; the full replacement below sets both the other way.
    queueMerge({competitionsIn(list), false, false});
}

void CompetitionModule::replaceLocalListWithServerList(const platform::Value& list) {
    queueMerge({competitionsIn(list), true, true});
}

void CompetitionModule::queueMerge(CompetitionModuleOperationData data) {
    queue_->add([this, data = std::move(data)] { updateLocalListWithServerList(data); });
}

void CompetitionModule::waitUntilMergesFinished() { queue_->waitUntilAllFinished(); }

// Merging works on the incoming objects: local values are copied into them, and they then replace
// the local list. Competitions missing from the incoming list therefore drop out, and unknown ones
// are taken as they came.
void CompetitionModule::updateLocalListWithServerList(const CompetitionModuleOperationData& data) {
    auto local = competitionsDictionary();
    for (const auto& d : data.competitionList) {
        if (!d) continue;
        auto it = local->find(d->globalId());
        if (it != local->end()) {
            const auto& g = *it->second;
            if (data.useServerList) {
                // Even a full server list does not overwrite guiStatus, so an entry already marked
                // locally does not become new again.
                d->setGuiStatus(g.guiStatus());
            } else {
                // The plain list carries ids and status only: the rest is ours.
                d->setGlobalId(g.globalId());
                d->setLocalId(g.localId());
                d->setType(g.type());
                d->setSportType(g.sportType());
                d->setHidden(g.hidden());
                d->setActive(g.active());
                d->setStartTime(g.startTime());
                d->setEndTime(g.endTime());
                d->setCreationDate(g.creationDate());
                d->setLocalUserId(g.localUserId());
                d->setCreatorUserId(g.creatorUserId());
                d->setCreatorFullName(g.creatorFullName());
                d->setGuiStatus(g.guiStatus());
                d->setRank(g.rank());
                d->setDistance(g.distance());
                d->setDuration(g.duration());
                d->setElevationGain(g.elevationGain());
                d->setElevationLoss(g.elevationLoss());
            }
        }
        // Runs after the copying so that it overrides the local mark. As later merges carry
        // guiStatus over, such an entry is not counted as new if its status afterwards becomes 2.
        if (d->status() == 3 || d->status() == 1) d->setGuiStatus(1);
    }
    setArrayAndBuildDictionary(std::make_shared<std::vector<std::shared_ptr<Competition>>>(data.competitionList));
    // Deleting comes first, as the delete covers the user's whole stored list and would otherwise
    // remove what was just saved. It also clears stored entries that the new list lacks.
    deleteCompetitionList();
    saveCompetitionList();
    checkNewCompetitionsCountFromMemory();
    if (data.notifyCompetitionListUpdated)
        platform::NotificationCenter::defaultCenter().postOnMainThread(kNotifyCompetitionListUpdated, nullptr, {}, false);
}

// Replaces any entry with the same id, which also moves the competition to the end of the list.
void CompetitionModule::updateAndSaveCompetition(const std::shared_ptr<Competition>& competition) {
    if (!competition) return;
    {
        // The lock ends with this block because the count below calls competitionsArray, which
        // locks the same non-recursive mutex and would deadlock.
        std::lock_guard lock(mutex_);
        if (!list_) list_ = std::make_shared<std::vector<std::shared_ptr<Competition>>>();
        std::erase_if(*list_, [&](const auto& c) { return c && c->globalId() == competition->globalId(); });
        list_->push_back(competition);
        (*dict_)[competition->globalId()] = competition;
    }
    saveCompetition(competition);
    checkNewCompetitionsCountFromMemory();
}

void CompetitionModule::saveCompetitionList() {
    auto f = KVFramework::sharedKVFramework();
    if (f && f->storage()) f->storage()->saveCompetitions(competitionsArray());
}

void CompetitionModule::deleteCompetitionList() {
    auto f = KVFramework::sharedKVFramework();
    if (f && f->storage()) f->storage()->deleteAllCompetitionForLocalUserId(currentLocalUserId());
}

void CompetitionModule::saveCompetition(const std::shared_ptr<Competition>& competition) {
    auto f = KVFramework::sharedKVFramework();
    if (f && f->storage()) f->storage()->updateCompetition(competition);
}

// New entries are a subset of those not participated in: for status and guiStatus pairs (2,0),
// (2,1) and (1,0) the counts are 1 new and 2 not participated. The notification is posted even if
// neither number changed.
void CompetitionModule::checkNewCompetitionsCountFromMemory() {
    int32_t fresh = 0, notParticipated = 0;
    for (const auto& c : competitionsArray()) {
        if (!c || c->status() != kStatusNotParticipated) continue;
        ++notParticipated;
        if (c->guiStatus() == 0) ++fresh;
    }
    newCompetitionsCount_ = fresh;
    notParticipatedCount_ = notParticipated;
    platform::NotificationCenter::defaultCenter().postOnMainThread(kNotifyCompetitionCountUpdated, nullptr, {}, false);
}

// Interpolates between the recorded points around the current ride time. With points at 60000 ms,
// 300 m and 120000 ms, 900 m, a time of 90000 ms gives f = 0.5 and 600 m. The search takes the
// first point later than now, so the segments must be in order of time.
int32_t CompetitionModule::ghostDistanceForCurrentSession() const {
    auto ride = SessionModule::activeSession();
    if (!currentCompetition_) return 0;
    const auto& segments = currentCompetition_->segments();
    const int64_t t = ride ? ride->durationInMilliseconds() : 0;
    std::size_t i = 0;
    while (i < segments.size() && !(segments[i] && segments[i]->duration() > t)) ++i;
    // Past the last point, or with no segments at all, the ghost counts as being at the goal.
    if (i == segments.size()) return currentCompetition_->distance();
    const auto& p = *segments[i == 0 ? 0 : i - 1];
    const auto& n = *segments[i];
    // Two segments at the same moment (or a first one after the start): the later one holds.
    if (n.duration() == p.duration()) return n.distance();
    const float f = static_cast<float>(t - p.duration()) / static_cast<float>(n.duration() - p.duration());
    return static_cast<int32_t>(static_cast<float>(p.distance()) * (1 - f) + static_cast<float>(n.distance()) * f);
}

void CompetitionModule::notifyCompetitionSessionStarted(std::shared_ptr<Competition> competition) {
    // Stored before the start request is posted, since notifySessionStarted and the view updates
    // read it from here.
    currentCompetition_ = std::move(competition);
    if (auto ride = SessionModule::activeSession(); ride && currentCompetition_)
        ride->setGlobalCompetitionId(static_cast<int64_t>(currentCompetition_->globalId()));
    platform::NotificationCenter::defaultCenter().post(kNotifySessionRequestStart, this);
}

void CompetitionModule::notifySessionStarted() {
    // A new giver for each session start clears the spoken flags and reference leads of the
    // previous ride.
    giver_ = std::make_shared<CompetitionVoiceFeedbackGiver>(currentCompetition_, SessionModule::activeSession());
}

void CompetitionModule::updateCompetitionViewAndCheckSuccess(const std::shared_ptr<KVWorkoutTargetView>& view) {
    auto ride = SessionModule::activeSession();
    if (!view || !currentCompetition_ || !ride) return;
    // Both distances are whole metres here, so the view and the big-win test work on the same
    // truncated numbers.
    const auto a = static_cast<int32_t>(ride->distanceInMeter());
    const int32_t g = ghostDistanceForCurrentSession();
    view->setTargetValue(static_cast<float>(currentCompetition_->distance()));
    view->setUserCurrentValue(static_cast<float>(a));
    view->setGhostCurrentValue(static_cast<float>(g));
    view->updateView();
    // Race events are spoken before the finish test, so a last milestone comes ahead of the
    // result.
    if (giver_) giver_->giveVoiceFeedback(g);
    if (!currentCompetition_->isFinishedWithSession(*ride)) return;
    const bool success = currentCompetition_->hasFinishedSuccessfullyWithSession(*ride);
    view->workoutDoneWithSuccess(success);
    if (settings_ && settings_->vfbSayCompetitionEvents()) {
        std::string text = success ? withVariants("compWon welldone%d", {9}) : std::string("compLost");
        // Applies to a won race of type 1 with more than 500 m in hand: 10000 against 9400 adds
        // the text, exactly 500 does not.
        if (success && currentCompetition_->type() == 1 && a - g > kBigWinMeters) text += " compBigWin";
        speakCompetitionText(this, text);
    }
    // The result is announced before the session is told to stop; a session reset clears
    // currentCompetition_, which the steps above depend on.
    platform::NotificationCenter::defaultCenter().postWithUserObject(kNotifyCompetitionDoneWithSuccessObject, this,
                                                                     success);
    if (auto session = SessionModule::sharedSessionModule()) session->stopSession();
}

// Dropping the giver also releases its hold on the session and the competition, and later view
// updates return early.
void CompetitionModule::notifySessionReset() {
    currentCompetition_.reset();
    giver_.reset();
}

void CompetitionModule::handleLogout() {
    // Passing null empties memory and brings both counts to 0, while the stored competitions stay
    // for the next login.
    setArrayAndBuildDictionary(nullptr);
    checkNewCompetitionsCountFromMemory();
}
