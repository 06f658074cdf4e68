/*
 * Turns a plan's stored days into weeks that can be looked up by position or by reference id, and
 * works out the plan's dates. loadTrainingDays fetches the days from storage and hands them to
 * splitTrainingDaysIntoWeeks, which rebuilds both indexes; the lookups for days start that load
 * themselves while their index is empty. Dates are parsed from "yyyy-MM-dd" texts on first use and
 * then remembered. Loading from storage and saving need a plan held by std::shared_ptr, because
 * storage is given a shared pointer to it.
 */
#include "framework/records/KVTrainingPlan.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "framework/common/KVHelper.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVStorageDelegate.h"
#include "framework/records/KVTrainingIntervalConstraint.h"
#include "framework/records/Workout.h"

namespace {

constexpr int64_t kSecondsPerDay = 86400;

// Gives "Jan 5, 2024" for display, with English month names whatever the locale, and an empty text
// without a date.
std::string planMediumDate(const std::optional<platform::Date>& d) {
    if (!d) return {};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    using namespace std::chrono;
    const auto days = sys_days{} + std::chrono::days{static_cast<int64_t>(d->secondsSince1970) / kSecondsPerDay};
    const year_month_day ymd{days};
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s %u, %d", kMonths[static_cast<unsigned>(ymd.month()) - 1],
                  static_cast<unsigned>(ymd.day()), static_cast<int>(ymd.year()));
    return buf;
}

// Null while there is no framework, so callers test the result before use.
std::shared_ptr<KVStorageDelegate> planStorage() {
    auto f = KVFramework::sharedKVFramework();
    return f ? f->storage() : nullptr;
}

}  // namespace

// KVTrainingDay

std::optional<platform::Date> KVTrainingDay::date() {
    if (!date_) date_ = KVTrainingPlan::dateFromString(scheduledAt_);
    return *date_;
}

std::string KVTrainingDay::toString() const {
    return "Week " + std::to_string(weekNumber_) + ", Day " + std::to_string(dayNumber_) + " (" + name_ + "): " +
           description_;
}

// KVTrainingPlanCategory

std::string KVTrainingPlanCategory::imageUrlForSize(int size) const {
    std::string url = KVHelper::processRemoteUrls(imageRemoteUrl_);
    const std::string n = std::to_string(size);
    // Both placeholders get the same number: size 200 turns "{image_width}x{image_height}" into
    // "200x200". The search goes on behind the inserted digits.
    for (const std::string key : {"{image_width}", "{image_height}"})
        for (auto at = url.find(key); at != std::string::npos; at = url.find(key, at + n.size())) url.replace(at, key.size(), n);
    return url;
}

// KVTrainingPlan

std::optional<platform::Date> KVTrainingPlan::dateFromString(const std::string& text) {
    int y = 0;
    unsigned m = 0, d = 0;
    char tail = 0;
    // The %c must find nothing: exactly three fields means that no text follows the day. The
    // length test also turns away short forms such as "2024-1-5".
    if (text.size() != 10 || std::sscanf(text.c_str(), "%4d-%2u-%2u%c", &y, &m, &d, &tail) != 3) return std::nullopt;
    const std::chrono::year_month_day ymd{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}};
    // Refuses days the calendar lacks, such as 2023-02-29.
    if (!ymd.ok()) return std::nullopt;
    const auto days = std::chrono::sys_days{ymd}.time_since_epoch().count();
    // Midnight UTC of that day: "1970-01-02" gives 86400.
    return platform::Date{static_cast<double>(days * kSecondsPerDay)};
}

// The reverse of dateFromString; a time of day is cut off by the whole-number division.
std::string KVTrainingPlan::stringFromDate(const platform::Date& date) {
    using namespace std::chrono;
    const year_month_day ymd{sys_days{} + days{static_cast<int64_t>(date.secondsSince1970) / kSecondsPerDay}};
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                  static_cast<unsigned>(ymd.day()));
    return buf;
}

std::optional<platform::Date> KVTrainingPlan::beginDate() {
    if (!beginDate_) beginDate_ = dateFromString(startedAtString_);
    return *beginDate_;
}

std::optional<platform::Date> KVTrainingPlan::validTo() {
    if (!validTo_) validTo_ = dateFromString(validToString_);
    return *validTo_;
}

std::optional<platform::Date> KVTrainingPlan::endDate() {
    if (!endDate_) {
        auto begin = beginDate();
        // The end is the day after the last week: a start on 2024-01-01 with 4 weeks gives
        // 2024-01-29. Without a valid start there is no end.
        endDate_ = begin ? std::optional<platform::Date>(platform::Date{
                               begin->secondsSince1970 + static_cast<double>(sumTrainingWeeks_) * 7 * kSecondsPerDay})
                         : std::nullopt;
    }
    return *endDate_;
}

std::string KVTrainingPlan::fromToDateString() { return planMediumDate(beginDate()) + " - " + planMediumDate(endDate()); }

void KVTrainingPlan::splitTrainingDaysIntoWeeks() {
    trainingWeeks_.clear();
    trainingDaysDict_.clear();
    if (trainingDays_.empty()) return;
    // Must come before the sort, whose comparison dereferences both pointers.
    std::erase(trainingDays_, nullptr);
    std::stable_sort(trainingDays_.begin(), trainingDays_.end(),
                     [](const auto& a, const auto& b) { return KVTrainingDay::before(*a, *b); });
    for (std::size_t i = 0; i < trainingDays_.size(); ++i) {
        const auto& day = trainingDays_[i];
        // A new week opens whenever the week number changes, so the index is a position and not
        // the week number: days of weeks 1, 1 and 3 give two lists, and week 3 sits at index 1.
        if (i == 0 || day->weekNumber() != trainingDays_[i - 1]->weekNumber()) trainingWeeks_.emplace_back();
        trainingWeeks_.back().push_back(day);
        // If two days share a reference id, the later one in sort order is found by id; both stay
        // in their weeks.
        trainingDaysDict_[day->trainingDayReferenceId()] = day;
    }
}

void KVTrainingPlan::loadTrainingDays() {
    auto self = weak_from_this().lock();
    if (auto storage = planStorage(); storage && self) {
        auto stored = storage->loadTrainingDays(self);
        // An empty answer from storage keeps the days the plan already has.
        if (!stored.empty()) trainingDays_ = std::move(stored);
    }
    splitTrainingDaysIntoWeeks();
}

int32_t KVTrainingPlan::numberOfDaysForWeek(int32_t week) const {
    // The week is a zero-based position; -1 marks one out of range, as distinct from a count.
    if (week < 0 || week >= numberOfWeeks()) return -1;
    return static_cast<int32_t>(trainingWeeks_[static_cast<std::size_t>(week)].size());
}

std::shared_ptr<KVTrainingDay> KVTrainingPlan::trainingDayForIndexPath(int32_t week, int32_t day) {
    // A plan that still has no weeks after loading tries again at the next call.
    if (trainingWeeks_.empty()) loadTrainingDays();
    if (week < 0 || day < 0 || week >= numberOfWeeks()) return nullptr;
    const auto& days = trainingWeeks_[static_cast<std::size_t>(week)];
    return static_cast<std::size_t>(day) < days.size() ? days[static_cast<std::size_t>(day)] : nullptr;
}

std::shared_ptr<KVTrainingDay> KVTrainingPlan::trainingDayForReferenceId(int64_t referenceId) {
    if (trainingDaysDict_.empty()) loadTrainingDays();
    auto it = trainingDaysDict_.find(referenceId);
    return it == trainingDaysDict_.end() ? nullptr : it->second;
}

std::shared_ptr<KVTrainingIntervalConstraint> KVTrainingPlan::intervalConstraintForId(int32_t id) const {
    auto it = constraintsDict_.find(id);
    return it == constraintsDict_.end() ? nullptr : it->second;
}

// Orders by start, then by end. A missing date counts as 1970-01-01, which puts such plans ahead
// of present-day ones. The plans are not const because beginDate() and endDate() fill their
// remembered values.
bool KVTrainingPlan::before(KVTrainingPlan& a, KVTrainingPlan& b) {
    auto key = [](KVTrainingPlan& p) {
        auto begin = p.beginDate(), end = p.endDate();
        return std::pair{begin ? begin->secondsSince1970 : 0.0, end ? end->secondsSince1970 : 0.0};
    };
    return key(a) < key(b);
}

void KVTrainingPlan::save() {
    auto self = weak_from_this().lock();
    // Does nothing, and reports nothing, without storage or when no shared_ptr owns the plan.
    if (auto storage = planStorage(); storage && self) storage->insertTrainingPlan(self);
}
