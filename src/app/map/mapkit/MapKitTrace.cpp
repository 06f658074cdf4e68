#include "app/map/mapkit/MapKitTrace.h"

#include <new>
#include <type_traits>

#include "platform/Geo.h"

namespace {

static_assert(std::is_trivially_copyable_v<ui::MapPoint>);

// Room for `space` points, the first ones of `old` kept (it is gone then), the rest untouched;
// null when there is no memory for it (`old` stays).
ui::MapPoint* reallocated(ui::MapPoint* old, std::uint32_t space) {
    return static_cast<ui::MapPoint*>(std::realloc(old, std::size_t{space} * sizeof(ui::MapPoint)));
}

ui::MapPoint* allocated(std::uint32_t space) {
    if (auto* p = reallocated(nullptr, space)) return p;
    throw std::bad_alloc();
}

}  // namespace

MapKitTrace::MapKitTrace(const ui::LocationCoordinate2D& center, std::string traceModelId)
    : points_(allocated(kInitialPointSpace)), pointSpace_(kInitialPointSpace), traceModelId_(std::move(traceModelId)) {
    points_[0] = ui::mapPointForCoordinate(center);
    lastCoordinate_ = ui::coordinateForMapPoint(points_[0]);
    pointCount_.store(1, std::memory_order_release);

    // A quarter of the world's width and height around the first point, within the world.
    const ui::MapSize world = ui::mapSizeWorld();
    const ui::MapPoint p = points_[0];
    const ui::MapRect around(p.x - world.width / 8, p.y - world.height / 8, world.width / 4, world.height / 4);
    boundingMapRect_ = ui::mapRectIntersection(around, ui::mapRectWorld());

    pthread_rwlockattr_t attributes;
    pthread_rwlockattr_init(&attributes);
    pthread_rwlockattr_setkind_np(&attributes, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
    pthread_rwlock_init(&rwLock_, &attributes);
    pthread_rwlockattr_destroy(&attributes);
}

MapKitTrace::~MapKitTrace() { pthread_rwlock_destroy(&rwLock_); }

void MapKitTrace::lockForReading() const { pthread_rwlock_rdlock(&rwLock_); }

void MapKitTrace::unlockForReading() const { pthread_rwlock_unlock(&rwLock_); }

ui::MapRect MapKitTrace::addCoordinate(const ui::LocationCoordinate2D& coordinate) {
    // Only this thread writes: it reads its own points without the lock.
    const ui::MapPoint p = ui::mapPointForCoordinate(coordinate);
    const std::uint32_t count = pointCount_.load(std::memory_order_relaxed);
    const ui::MapPoint q = points_[count - 1];
    // As metersBetweenMapPoints(p, q), with the last kept point's coordinate kept from its turn.
    const ui::LocationCoordinate2D c = ui::coordinateForMapPoint(p);
    const double meters = platform::geo::distanceMeters(c.latitude, c.longitude, lastCoordinate_.latitude, lastCoordinate_.longitude);
    if (!(meters > kMinimumStepMeters)) return ui::mapRectNull();
    if (count == pointSpace_) {
        pthread_rwlock_wrlock(&rwLock_);
        ui::MapPoint* grown = reallocated(points_.get(), pointSpace_ * 2);
        if (grown) {
            (void)points_.release();  // moved into `grown`
            points_.reset(grown);
            pointSpace_ *= 2;
        }
        pthread_rwlock_unlock(&rwLock_);
        if (!grown) throw std::bad_alloc();
    }
    points_[count] = p;
    lastCoordinate_ = c;
    pointCount_.store(count + 1, std::memory_order_release);
    return ui::mapRectSpanning(q, p);
}

ui::LocationCoordinate2D MapKitTrace::coordinate() const {
    ReadLock lock(*this);
    return ui::coordinateForMapPoint(points_[0]);
}
