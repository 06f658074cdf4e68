#pragma once
// A trace on the platform map: its kept points as map points in a growing array, guarded by a
// read-write lock. The engine appends points on the main thread (addCoordinate) while the map's
// drawing threads read them under the read lock (see MapKitTraceView). Points closer than a
// metre to the last kept one are never stored; the array doubles from 1000 points, so appending
// costs amortised constant time; points are never removed. The array grows by reallocation
// without filling its new half: a long ride's array is moved by the system's page mapping
// rather than copied, and only the pages its points reach are ever touched.
//
// The writer takes the write lock when the array grows (it moves then). Any other append
// writes a slot no reader reads (beyond the count) and then publishes the new count, so the
// main thread does not wait for a drawing that holds the read lock while it walks all the
// points. The lock prefers a waiting writer to new readers, so that a growing array waits at
// most for the drawings already running.
#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/Color.h"
#include "ui/map/MapGeometry.h"
#include "ui/map/MapOverlay.h"

class MapKitTrace : public ui::MapOverlay {
public:
    static constexpr std::uint32_t kInitialPointSpace = 1000;
    // A point is kept only when it lies farther than this from the last kept one.
    static constexpr double kMinimumStepMeters = 1.0;  // m

    // The colour of a plain line without a colour of its own.
    static ui::Color standardTraceColor() { return {0.07f, 0.579f, 0.936f, 0.9f}; }

    // A trace whose only point is the coordinate. It is drawn only within a quarter of the
    // world's width and height around that point.
    MapKitTrace(const ui::LocationCoordinate2D& center, std::string traceModelId);
    ~MapKitTrace() override;
    MapKitTrace(const MapKitTrace&) = delete;
    MapKitTrace& operator=(const MapKitTrace&) = delete;

    // Appends a point (main thread) and answers the map rectangle spanned by it and the
    // previous point, which needs drawing; null when the point was not kept.
    ui::MapRect addCoordinate(const ui::LocationCoordinate2D& coordinate);

    void lockForReading() const;
    void unlockForReading() const;
    // Without locking: a reader holds the read lock while it uses them, and reads no point at or
    // beyond the count it read.
    const ui::MapPoint* points() const { return points_.get(); }
    std::uint32_t pointCount() const { return pointCount_.load(std::memory_order_acquire); }
    std::uint32_t pointSpace() const { return pointSpace_; }

    // Set before the trace is handed to the map; not guarded.
    const std::string& traceModelId() const { return traceModelId_; }
    void setTraceModelId(std::string id) { traceModelId_ = std::move(id); }
    float lineWidthModifier() const { return lineWidthModifier_; }
    void setLineWidthModifier(float m) { lineWidthModifier_ = m; }
    // None: the standard colour.
    const std::optional<ui::Color>& traceColor() const { return traceColor_; }
    void setTraceColor(std::optional<ui::Color> c) { traceColor_ = c; }

    // The first point.
    ui::LocationCoordinate2D coordinate() const override;
    ui::MapRect boundingMapRect() const override { return boundingMapRect_; }

    // Holds the read lock for a scope.
    class ReadLock {
    public:
        explicit ReadLock(const MapKitTrace& trace) : trace_(trace) { trace_.lockForReading(); }
        ~ReadLock() { trace_.unlockForReading(); }
        ReadLock(const ReadLock&) = delete;
        ReadLock& operator=(const ReadLock&) = delete;

    private:
        const MapKitTrace& trace_;
    };

private:
    struct Free {
        void operator()(ui::MapPoint* p) const { std::free(p); }
    };
    std::unique_ptr<ui::MapPoint[], Free> points_;  // pointSpace_ of them, the first pointCount_ set
    std::uint32_t pointSpace_ = 0;
    std::atomic<std::uint32_t> pointCount_{0};
    ui::LocationCoordinate2D lastCoordinate_{};  // the last kept point's, main thread only
    ui::MapRect boundingMapRect_;
    mutable pthread_rwlock_t rwLock_;
    std::string traceModelId_;
    float lineWidthModifier_ = 1.0f;
    std::optional<ui::Color> traceColor_;
};

// A trace coloured point by point: colour i belongs to point i.
class MapKitColoredTrace : public MapKitTrace {
public:
    using Colors = std::shared_ptr<const std::vector<ui::Color>>;
    using MapKitTrace::MapKitTrace;

    const Colors& colors() const { return colors_; }
    void setColors(Colors c) { colors_ = std::move(c); }

private:
    Colors colors_;
};
