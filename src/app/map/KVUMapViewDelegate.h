#pragma once
// What a map view asks of the screen that embeds it. The first three are the owner's to
// answer; the optional ones default to no answer, which the map view and the engines treat as
// an owner that does not implement them.
#include <memory>
#include <vector>

#include "app/map/KVUMapRegion.h"
#include "ui/Geometry.h"
#include "ui/View.h"

class KVUMapView;
class KVUMapAnnotation;

class KVUMapViewDelegate {
public:
    virtual ~KVUMapViewDelegate() = default;

    // The map sources (0-5) this owner allows.
    virtual std::vector<int> supportedMapSources() = 0;
    // Owners answer and implement these; neither the map view nor the engines call them.
    virtual bool supportsActiveSessionLocationUpdate() = 0;
    virtual void resetMap() = 0;

    // A view to show as the offline hint over a map of that frame; null for the built-in one.
    virtual ui::View::Ptr viewForInternetNotReachableForMapFrame(const ui::Rect& mapFrame) {
        (void)mapFrame;
        return nullptr;
    }
    // The view that draws an annotation (a distance marker typically answers
    // mapView.createDefaultDistanceMarkerForAnnotation); null for the engine's standard mark.
    virtual ui::View::Ptr mapViewViewForAnnotation(KVUMapView& mapView, const std::shared_ptr<KVUMapAnnotation>& annotation) {
        (void)mapView, (void)annotation;
        return nullptr;
    }
    // The user moves the map (reported by the engines only while their reporting is on).
    virtual void mapViewRegionWillChange(KVUMapView& mapView) { (void)mapView; }
    virtual void mapViewRegionDidChange(KVUMapView& mapView, const KVUMapRegion& region) { (void)mapView, (void)region; }
    virtual void didAddAnnotationViews() {}
    virtual void didSelectAnnotation(const std::shared_ptr<KVUMapAnnotation>& annotation) { (void)annotation; }
    virtual void didDeselectAnnotation(const std::shared_ptr<KVUMapAnnotation>& annotation) { (void)annotation; }
};
