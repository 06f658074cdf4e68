#pragma once
// One point annotation on a map: a trace's start, end or distance marker, or an owner's own
// kind. The platform-map engine places it on its map as it is (a map annotation) with the view
// its owner gives it; the tile-map engine draws it as a marker of the bounds the owner sets.
// Main thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "app/map/KVUMapRegion.h"
#include "ui/Geometry.h"
#include "ui/View.h"
#include "ui/map/MapAnnotation.h"

class KVUMapTraceModel;

class KVUMapAnnotation : public ui::MapAnnotation {
public:
    // Kinds the system makes; other numbers are free for owners.
    static constexpr std::int32_t kTypeStart = 0;
    static constexpr std::int32_t kTypeEnd = 1;
    static constexpr std::int32_t kTypeDistance = 2;
    static constexpr std::int32_t kTypeRouteStart = 3;  // start of a route in the route search

    KVUMapAnnotation(std::int32_t type, KVUMapCoordinate coordinate) : type_(type), coordinate_(coordinate) {}

    std::int32_t type() const { return type_; }
    void setType(std::int32_t t) { type_ = t; }
    KVUMapCoordinate coordinate() const override { return coordinate_; }
    void setCoordinate(KVUMapCoordinate c) { coordinate_ = c; }
    // A distance marker's title is its whole number of kilometres or miles, its subtitle the
    // ride time there.
    std::string title() const override { return title_; }
    void setTitle(std::string t) { title_ = std::move(t); }
    std::string subtitle() const override { return subtitle_; }
    void setSubtitle(std::string t) { subtitle_ = std::move(t); }
    // The view that draws it, set by the owner when an engine asks for it.
    const ui::View::Ptr& annotationView() const { return annotationView_; }
    void setAnnotationView(ui::View::Ptr v) { annotationView_ = std::move(v); }
    // Kept off the map while set. A change tells the owning trace (its annotationsVersion).
    bool hidden() const { return hidden_; }
    void setHidden(bool h);
    // The trace that owns it; none for free annotations.
    std::shared_ptr<KVUMapTraceModel> content() const { return content_.lock(); }
    void setContent(std::weak_ptr<KVUMapTraceModel> trace) { content_ = std::move(trace); }

    // As a drawn marker: unit anchor point, bounds (owners copy their view's) and the part
    // shown, whose width marker thinning reads.
    ui::Point anchorPoint() const { return anchorPoint_; }
    void setAnchorPoint(ui::Point p) { anchorPoint_ = p; }
    const ui::Rect& bounds() const { return bounds_; }
    void setBounds(const ui::Rect& b) { bounds_ = b; }
    ui::Rect visibleRect() const { return bounds_; }

private:
    std::int32_t type_;
    KVUMapCoordinate coordinate_;
    std::string title_;
    std::string subtitle_;
    ui::View::Ptr annotationView_;
    bool hidden_ = false;
    std::weak_ptr<KVUMapTraceModel> content_;
    ui::Point anchorPoint_{0.5f, 0.5f};
    ui::Rect bounds_;
};
