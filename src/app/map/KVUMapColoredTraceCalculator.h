#pragma once
// Turns a trace's coloured data (the ride's splits, raw or merged for the map's scale) into one
// colour per position: each split gets an intensity from 0 to 1 within bounds taken from the
// ride, the intensity picks one of five colours from green to red, and positions are blended
// between the colours of the two splits whose middles surround them. Main thread only; the work
// is linear in positions plus splits.
#include <cstdint>
#include <memory>

#include "app/map/KVUMapTraceModel.h"
#include "ui/Color.h"

class KVSession;
class KVFSplitItem;
class KVFSplitCalculatorModel;

class KVUMapColoredTraceCalculator {
public:
    // Measures (the ride detail's setting mapColoredTraceType stores the same numbers).
    static constexpr std::int32_t kNone = 0;
    static constexpr std::int32_t kSpeed = 1;
    static constexpr std::int32_t kPace = 2;
    static constexpr std::int32_t kElevation = 3;
    static constexpr std::int32_t kGrade = 4;
    static constexpr std::int32_t kHeartRate = 5;
    static constexpr std::int32_t kCadence = 6;

    // Keeps the ride (whose averages give the bounds) and refers to the trace without owning it.
    KVUMapColoredTraceCalculator(std::shared_ptr<KVSession> session, std::weak_ptr<KVUMapTraceModel> traceModel);

    std::int32_t coloredTraceType() const { return coloredTraceType_; }
    void setColoredTraceType(std::int32_t type) { coloredTraceType_ = type; }
    std::shared_ptr<KVUMapTraceModel> traceModel() const { return traceModel_.lock(); }
    void setTraceModel(std::weak_ptr<KVUMapTraceModel> trace) { traceModel_ = std::move(trace); }
    const std::shared_ptr<KVSession>& session() const { return session_; }
    void setSession(std::shared_ptr<KVSession> s) { session_ = std::move(s); }

    // One colour per position of the trace; null when the trace has no coloured data (or is
    // gone), empty when it has no positions.
    KVUColorList interpolatedColors() const;
    // Green below 0.2, yellow-green, yellow, orange, red from 0.8 on.
    static ui::Color colorForIntensity(float intensity);
    // The split's place between the measure's bounds, clamped to 0..1 (not-a-number counts as
    // 1). Measure 0 or an unknown one: 1.
    float calculateIntensityForSplitItemWithinModelForSession(const KVFSplitItem& item,
                                                              const KVFSplitCalculatorModel& model,
                                                              const KVSession& session) const;

    // The calculator's own ride's average pace as whole seconds per kilometre, and that plus 90
    // and minus 60 (the ride passed in is not read). The colouring does not use these.
    float avgPaceForSessionInSecondsPerKilometer(const KVSession& ignored) const;
    float maxPaceForSessionInSecondsPerKilometer(const KVSession& ignored) const;
    float minPaceForSessionInSecondsPerKilometer(const KVSession& ignored) const;

private:
    std::int32_t coloredTraceType_ = kNone;
    std::shared_ptr<KVSession> session_;
    std::weak_ptr<KVUMapTraceModel> traceModel_;
};
