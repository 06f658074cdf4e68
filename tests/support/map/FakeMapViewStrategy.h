/*
 * Stands in for a map engine with two classes: a strategy that logs calls and tracks what would be
 * on the map, and a canvas that paints straight from the view model. Traces enter through draw(),
 * which fixes their order, subscribes to their flags and shows their annotations; a flag change
 * comes back through observeValueForKeyPath(), which refreshes the annotations and tells the
 * owner. When engines are switched, the new one takes over owner, model, frame and region from the
 * old. The canvas does not consult the strategy's list of drawn traces.
 */
#pragma once
// A map engine for tests without a window: it records every call the map view makes (one
// line each, in order), keeps the traces and annotations it was asked to show, observes the
// drawn traces' flags as an engine must, and calls back into its owner where a real engine
// does. Its map view paints what it shows: the view model's traces fitted into its bounds,
// plain or coloured, over a plain background darkened while a coloured trace is shown.
//
//   std::vector<std::shared_ptr<FakeMapViewStrategy>> made;
//   mapView->setAvailableMapViewStrategies({FakeMapViewStrategy::makeClass("Platform", {0, 1, 2}, &made),
//                                          FakeMapViewStrategy::makeClass("Tile", {3, 4, 5}, &made)});
//   mapView->changeMapSourceType(0);   // made.front()->calls holds what the map view asked
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/map/KVUMapProjection.h"
#include "app/map/KVUMapTraceModel.h"
#include "app/map/KVUMapView.h"
#include "app/map/KVUMapViewModel.h"
#include "app/map/KVUMapViewStrategy.h"
#include "app/map/KVUTracePainter.h"
#include "framework/records/KVLocation.h"
#include "platform/Observable.h"
#include "ui/GraphicsContext.h"
#include "ui/View.h"

namespace testsupport {

// Paints a view model's traces fitted into the view: added traces plain, the ride's trace
// coloured when it shows colours, over a veil as the engines lay one under coloured traces.
class FakeMapCanvas : public ui::View {
public:
    static constexpr float kMargin = 12;  // points kept free around the traces
    static constexpr float kLineWidth = 4;  // points, times the trace's line-width modifier

    explicit FakeMapCanvas(const ui::Rect& frame) : ui::View(frame) {}
    std::string className() const override { return "FakeMapCanvas"; }

    // Weak, so the canvas does not keep the model alive; once the model is gone only the ground is
    // painted.
    std::weak_ptr<KVUMapViewModel> model;
    ui::Color ground{0.93f, 0.92f, 0.86f, 1.0f};
    ui::Color veil{0.0f, 0.0f, 0.0f, 0.5f};
    // Benchmarks of the screens around a map turn this off: a real engine draws traces off the
    // main thread, while this stand-in would redraw every point on it.
    bool paintsTraces = true;

    // Where a coordinate lands in the view for the model's current traces.
    ui::Point pointFor(const KVUMapCoordinate& c) const {
        // The fit is worked out anew at each call, so the result follows the traces as they grow
        // or the view changes size.
        const Fit fit = fitFor(traces());
        const KVUMapPoint p = KVUMapProjection::mapPointForCoordinate(c);
        // With x0 = 100, scale 2 and dx = 12, a map x of 110 lands at (110 - 100) * 2 + 12 = 32.
        return {static_cast<float>((p.x - fit.x0) * fit.scale + fit.dx), static_cast<float>((p.y - fit.y0) * fit.scale + fit.dy)};
    }

    void draw(ui::GraphicsContext& ctx, const ui::Rect&) override {
        ctx.setFillColor(ground);
        ctx.fillRect(bounds());
        if (!paintsTraces) return;
        const auto all = traces();
        const auto m = model.lock();
        const auto session = m ? m->sessionTrace() : nullptr;
        // The ride's trace must exist, ask for colours and have a colour array; if one of these is
        // missing it is painted plain and no veil is laid.
        const bool colored = session && session->showColoredTrace() && session->coloredTraceColorArray();
        if (colored) {
            ctx.setFillColor(veil);
            ctx.fillRect(bounds());
        }
        // Painted in the order traces() gives, so later ones cover earlier ones and the veil lies
        // below them all.
        for (const auto& trace : all) {
            std::vector<ui::Point> points;
            for (const auto& l : *trace->locationArray())
                points.push_back(pointFor({double(l->latitude()), double(l->longitude())}));
            // With a modifier of 1 the width is 4, so lines are stroked 3.6 wide; the coloured
            // painter also gets 1.8 times that, 6.48, along with the faint black.
            const float width = kLineWidth * trace->lineWidthModifier();
            if (trace == session && colored)
                KVUTracePainter::strokeColoredTrace(ctx, points, *trace->coloredTraceColorArray(), 0.9f * width,
                                                    1.8f * 0.9f * width, ui::Color(0, 0, 0, 0.15f));
            else
                KVUTracePainter::strokePlainTrace(ctx, points,
                                                  trace->highlighted() ? trace->highlightedTraceColor() : trace->simpleTraceColor(),
                                                  0.9f * width);
        }
    }

private:
    // Takes a map point to a view point: subtract x0 and y0, multiply by scale, add dx and dy. The
    // defaults leave a point unchanged.
    struct Fit {
        double x0 = 0, y0 = 0, scale = 1, dx = 0, dy = 0;
    };

    // Added traces first (below), the ride's trace last (on top); only those with positions.
    std::vector<std::shared_ptr<KVUMapTraceModel>> traces() const {
        std::vector<std::shared_ptr<KVUMapTraceModel>> out;
        const auto m = model.lock();
        if (!m) return out;
        for (const auto& t : m->traces())
            if (t->locationCount() > 0) out.push_back(t);
        // Appended last, which is what puts the ride's trace on top when drawing.
        if (m->sessionTrace() && m->sessionTrace()->locationCount() > 0) out.push_back(m->sessionTrace());
        return out;
    }

    // Scales the box around the given traces to fit inside the margins and centres it, with the
    // same scale both ways so shapes keep their proportions.
    Fit fitFor(const std::vector<std::shared_ptr<KVUMapTraceModel>>& all) const {
        // The limits start the wrong way round, so the first trace replaces them all.
        double minX = std::numeric_limits<double>::max(), minY = minX, maxX = -minX, maxY = -minX;
        for (const auto& t : all) {
            // Map y grows towards the south, so the north-east corner gives the largest x but the
            // smallest y.
            const KVUMapPoint ne = KVUMapProjection::mapPointForCoordinate({t->maxLat(), t->maxLon()});
            const KVUMapPoint sw = KVUMapProjection::mapPointForCoordinate({t->minLat(), t->minLon()});
            minX = std::min(minX, sw.x), maxX = std::max(maxX, ne.x);
            minY = std::min(minY, ne.y), maxY = std::max(maxY, sw.y);
        }
        Fit fit;
        // Without traces the limits are still the extreme start values and must not be used.
        if (all.empty()) return fit;
        // At least one map unit, so that a trace with a single position, or a perfectly straight
        // one, does not divide by zero below.
        const double w = std::max(maxX - minX, 1.0), h = std::max(maxY - minY, 1.0);
        const double availW = bounds().size.width - 2 * kMargin, availH = bounds().size.height - 2 * kMargin;
        // In a view of 324 by 224 there is room for 300 by 200. A box of 100 by 50 could grow 3
        // times in width and 4 in height, so the scale is 3; dx is 12 and dy is 12 + (200 - 150) /
        // 2 = 37.
        fit.scale = std::min(availW / w, availH / h);
        fit.x0 = minX, fit.y0 = minY;
        fit.dx = kMargin + (availW - w * fit.scale) / 2;
        fit.dy = kMargin + (availH - h * fit.scale) / 2;
        return fit;
    }
};

class FakeMapViewStrategy : public KVUMapViewStrategy {
public:
    // The parameters hide the members of the same name and have been moved from, so the body reads
    // the sets through `this`. A source that is unsupported or refused leaves currentSource at -1.
    FakeMapViewStrategy(std::string name, std::set<int> sources, std::set<int> refused, int sourceType, const ui::Rect& frame)
        : name(std::move(name)), sources(std::move(sources)), refused(std::move(refused)), mapFrame_(frame) {
        calls.push_back("init " + std::to_string(sourceType));
        // As the engines do: start on the source asked for when it can.
        if (this->sources.count(sourceType) && !this->refused.count(sourceType)) currentSource = sourceType;
    }

    // An engine class that builds fakes showing `sources`, refusing those in `refused` (as the
    // tile engine refuses the offline source without its database); each engine built is
    // appended to `made` when given.
    static KVUMapViewStrategyClass makeClass(const std::string& name, std::set<int> sources,
                                            std::vector<std::shared_ptr<FakeMapViewStrategy>>* made = nullptr,
                                            std::set<int> refused = {}) {
        KVUMapViewStrategyClass cls;
        cls.name = name;
        // A refused source still counts as supported here; the refusal shows only when the engine
        // is asked to change to it, or starts on it.
        cls.supportsMapSourceType = [sources](int s) { return sources.count(s) > 0; };
        // Captures `made` as a plain pointer, so the test's vector must live as long as engines
        // may still be built from this class.
        cls.initWithMapSourceTypeAndFrame = [name, sources, refused, made](int s, const ui::Rect& frame) {
            auto engine = std::make_shared<FakeMapViewStrategy>(name, sources, refused, s, frame);
            if (made) made->push_back(engine);
            return engine;
        };
        return cls;
    }

    std::string name;
    std::set<int> sources;
    std::set<int> refused;
    int currentSource = -1;
    std::vector<std::string> calls;
    std::vector<std::string> drawnTraceIds;  // drawing order, bottom first
    std::vector<std::shared_ptr<KVUMapAnnotation>> annotationsOnMap;
    float metersPerPixelValue = 10;
    float heading = 0;
    bool userLocationShown = false;
    platform::LocationRef lastZoomLocation;

    // How many recorded calls start with `prefix`.
    std::size_t count(const std::string& prefix) const {
        // Matches by prefix, so "addTracePath" also counts the "addTracePathAtIndex" lines; add a
        // space and the model id to tell them apart.
        return std::count_if(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
    }
    // Traces are compared by model id, so two models with the same id count as one; annotations in
    // shows() are compared by pointer.
    bool draws(const std::shared_ptr<KVUMapTraceModel>& t) const {
        return std::find(drawnTraceIds.begin(), drawnTraceIds.end(), t->modelId()) != drawnTraceIds.end();
    }
    bool observes(const std::shared_ptr<KVUMapTraceModel>& t) const { return observed_.count(t->modelId()) > 0; }
    bool shows(const std::shared_ptr<KVUMapAnnotation>& a) const {
        return std::find(annotationsOnMap.begin(), annotationsOnMap.end(), a) != annotationsOnMap.end();
    }
    std::shared_ptr<FakeMapCanvas> canvas() const { return canvas_; }

    ui::View::Ptr mapView() override {
        // Made at the first request, from whatever frame and model are set by then; setMapFrame()
        // and setMapViewModel() keep it up to date afterwards.
        if (!canvas_) {
            canvas_ = std::make_shared<FakeMapCanvas>(mapFrame_);
            canvas_->model = model_;
        }
        return canvas_;
    }
    bool changeMapSourceType(int s) override {
        // Logged before the check, so refused attempts appear in `calls` too; they return false
        // and keep the current source.
        calls.push_back("changeMapSourceType " + std::to_string(s));
        if (!sources.count(s) || refused.count(s)) return false;
        currentSource = s;
        return true;
    }
    float metersPerPixel() override { return metersPerPixelValue; }
    void showUserLocation(bool show) override {
        calls.push_back(std::string("showUserLocation ") + (show ? "on" : "off"));
        userLocationShown = show;
    }

    void addTracePath(const std::shared_ptr<KVUMapTraceModel>& t) override { draw("addTracePath", t, kOnTop); }
    void addTracePathAtIndex(const std::shared_ptr<KVUMapTraceModel>& t, unsigned index) override {
        // The index becomes part of the logged line, as in "addTracePathAtIndex 0 " followed by
        // the model id.
        draw("addTracePathAtIndex " + std::to_string(index), t, index);
    }
    // Takes the trace's annotations off the map and forgets its subscription as well, so a later
    // add starts afresh. A trace that was not drawn is only logged.
    void removeTracePath(const std::shared_ptr<KVUMapTraceModel>& t) override {
        calls.push_back("removeTracePath " + t->modelId());
        drawnTraceIds.erase(std::remove(drawnTraceIds.begin(), drawnTraceIds.end(), t->modelId()), drawnTraceIds.end());
        for (const auto& a : t->annotations()) removeFromMap(a);
        observed_.erase(t->modelId());
    }
    void updateTracePathForModel(const std::shared_ptr<KVUMapTraceModel>& t) override {
        calls.push_back("updateTracePathForModel " + t->modelId());
    }
    void updateTracePathForModelWithLocation(const std::shared_ptr<KVUMapTraceModel>& t,
                                             const std::shared_ptr<KVLocation>&) override {
        calls.push_back("updateTracePathForModelWithLocation " + t->modelId());
        // A trace that is not drawn yet is added first, which logs an extra "addTracePath" line.
        if (!draws(t)) draw("addTracePath", t, kOnTop);
        // Counted after any drawing above, which has already shown the existing annotations, and
        // before locationAdded(), which may add to them. Only growth makes a refresh necessary.
        const std::size_t before = t->annotations().size();
        t->locationAdded();
        if (t->annotations().size() > before) showAnnotationsOf(t);
    }

    void addAnnotation(const std::shared_ptr<KVUMapAnnotation>& a) override {
        calls.push_back("addAnnotation");
        // Adding an annotation twice logs two calls but shows it once.
        if (!shows(a)) annotationsOnMap.push_back(a);
    }
    void selectAnnotation(const std::shared_ptr<KVUMapAnnotation>&) override { calls.push_back("selectAnnotation"); }
    void deselectAnnotation(const std::shared_ptr<KVUMapAnnotation>&) override { calls.push_back("deselectAnnotation"); }
    void removeAnnotation(const std::shared_ptr<KVUMapAnnotation>& a) override {
        calls.push_back("removeAnnotation");
        removeFromMap(a);
    }
    void removeAllAnnotations() override {
        calls.push_back("removeAllAnnotations");
        annotationsOnMap.clear();
    }
    // Hiding and unhiding change only what is on the map: neither is logged, and the annotation's
    // own hidden flag is left alone.
    void hideAnnotation(const std::shared_ptr<KVUMapAnnotation>& a) override { removeFromMap(a); }
    void unhideAnnotation(const std::shared_ptr<KVUMapAnnotation>& a) override {
        if (!shows(a)) annotationsOnMap.push_back(a);
    }

    void zoomToLocation(const platform::LocationRef& l) override {
        // Each zoom notes whether reports to the delegate were on at that moment, so a test can
        // check that the map view switched them off around it.
        calls.push_back(std::string("zoomToLocation") + reportsNote());
        lastZoomLocation = l;
    }
    void zoomToFitTraceAnimated(const std::shared_ptr<KVUMapTraceModel>& t, bool animated) override {
        calls.push_back("zoomToFitTrace " + t->modelId() + (animated ? " animated" : "") + reportsNote());
    }
    void zoomToRegion(const KVUMapRegion& r) override {
        calls.push_back(std::string("zoomToRegion") + reportsNote());
        region_ = r;
    }
    void updateOverlayViews() override { calls.push_back("updateOverlayViews"); }
    void updateHeading(float degrees) override {
        // The log drops the fraction, so 89.7 is written as "updateHeading 89", while `heading`
        // keeps the exact value.
        calls.push_back("updateHeading " + std::to_string(static_cast<int>(degrees)));
        heading = degrees;
    }
    void resetHeading() override {
        calls.push_back("resetHeading");
        heading = 0;
    }

    void cleanup() override {
        calls.push_back("cleanup");
        // Clears annotations only; traces are taken away by removeTracePath().
        annotationsOnMap.clear();
    }
    // Logs the old engine's name, "?" for an engine of another class or "none" for no engine.
    // Traces and annotations are not carried over.
    void willChangeToNewStrategyFromOld(KVUMapViewStrategy* old) override {
        auto* fake = dynamic_cast<FakeMapViewStrategy*>(old);
        calls.push_back("willChangeToNewStrategyFromOld " + (fake ? fake->name : std::string(old ? "?" : "none")));
        // The first engine has no predecessor and keeps the values it was built with.
        if (!old) return;
        owner_ = old->strategyOwner();
        // Goes through the setter, as the frame does below, so that a canvas already made follows
        // along.
        setMapViewModel(old->mapViewModel());
        legalHintPosition_ = old->legalHintPosition();
        legalHintXMargin_ = old->legalHintXMargin();
        legalHintYMargin_ = old->legalHintYMargin();
        setMapFrame(old->mapFrame());
        region_ = old->visibleRegion();
        zoomScale_ = old->zoomScale();
    }
    void didChangeToNewStrategy() override { calls.push_back("didChangeToNewStrategy"); }
    void removeMapContent() override {
        // In the log, this line is followed by one removeTracePath per trace of the model, drawn
        // or not, and then by cleanup.
        calls.push_back("removeMapContent");
        if (auto m = model_.lock()) {
            for (const auto& t : m->traces()) removeTracePath(t);
            if (m->sessionTrace()) removeTracePath(m->sessionTrace());
        }
        cleanup();
    }
    void observeValueForKeyPath(const std::string& keyPath, const std::shared_ptr<KVUMapTraceModel>& t) override {
        calls.push_back("observe " + keyPath + " " + t->modelId());
        // Refreshed before the owner is told, so the owner finds this engine's annotations already
        // in line with the trace's flags.
        showAnnotationsOf(t);
        if (auto owner = owner_.lock()) owner->updateTracesAndAnnotations();
    }
    void positionLegalHintAtXMarginYMargin(int corner, int x, int y) override {
        legalHintPosition_ = corner, legalHintXMargin_ = x, legalHintYMargin_ = y;
    }

    // Owner and model are held weakly, so this returns null once the map view is gone.
    std::shared_ptr<KVUMapView> strategyOwner() const override { return owner_.lock(); }
    void setStrategyOwner(std::weak_ptr<KVUMapView> owner) override { owner_ = std::move(owner); }
    std::shared_ptr<KVUMapViewModel> mapViewModel() const override { return model_.lock(); }
    void setMapViewModel(std::weak_ptr<KVUMapViewModel> m) override {
        model_ = std::move(m);
        if (canvas_) canvas_->model = model_;
    }
    ui::Rect mapFrame() const override { return mapFrame_; }
    void setMapFrame(const ui::Rect& f) override {
        mapFrame_ = f;
        if (canvas_) canvas_->setFrame(f);
    }
    KVUMapRegion visibleRegion() const override { return region_; }
    void setVisibleRegion(const KVUMapRegion& r) override { region_ = r; }
    float zoomScale() const override { return zoomScale_; }
    void setZoomScale(float s) override { zoomScale_ = s; }
    bool mapViewDelegateEnabled() const override { return reports_; }
    // Not logged as a call of its own; it shows in the notes on the zoom lines.
    void setMapViewDelegateEnabled(bool on) override { reports_ = on; }
    int legalHintPosition() const override { return legalHintPosition_; }
    void setLegalHintPosition(int c) override { legalHintPosition_ = c; }
    int legalHintXMargin() const override { return legalHintXMargin_; }
    void setLegalHintXMargin(int m) override { legalHintXMargin_ = m; }
    int legalHintYMargin() const override { return legalHintYMargin_; }
    void setLegalHintYMargin(int m) override { legalHintYMargin_ = m; }

private:
    // Shared by the ways of adding a trace. One that is already drawn is logged again but keeps
    // its place and its subscription.
    void draw(const std::string& call, const std::shared_ptr<KVUMapTraceModel>& t, unsigned index) {
        calls.push_back(call + " " + t->modelId());
        if (draws(t)) return;
        // With a and b drawn, index 1 gives a, c, b, while index 5 is past the end and puts c on
        // top.
        if (index >= drawnTraceIds.size())
            drawnTraceIds.push_back(t->modelId());
        else
            drawnTraceIds.insert(drawnTraceIds.begin() + index, t->modelId());
        // Held weakly, so the stored callback does not keep the trace alive.
        std::weak_ptr<KVUMapTraceModel> weak = t;
        observed_[t->modelId()] = t->observeFlags([this, weak](const std::string& keyPath) {
            if (auto trace = weak.lock()) observeValueForKeyPath(keyPath, trace);
        });
        showAnnotationsOf(t);
    }
    void showAnnotationsOf(const std::shared_ptr<KVUMapTraceModel>& t) {
        for (const auto& a : t->annotations()) {
            // Removing before adding avoids duplicates and also takes away annotations that have
            // become hidden; the shown ones move to the end of the list.
            removeFromMap(a);
            if (!a->hidden()) annotationsOnMap.push_back(a);
        }
    }
    void removeFromMap(const std::shared_ptr<KVUMapAnnotation>& a) {
        annotationsOnMap.erase(std::remove(annotationsOnMap.begin(), annotationsOnMap.end(), a), annotationsOnMap.end());
    }
    std::string reportsNote() const { return reports_ ? " (reports on)" : ""; }

    std::weak_ptr<KVUMapView> owner_;
    std::weak_ptr<KVUMapViewModel> model_;
    std::shared_ptr<FakeMapCanvas> canvas_;
    // Keyed by model id, with one entry per drawn trace; draw() adds it and removeTracePath()
    // erases it.
    std::map<std::string, platform::Subscription> observed_;
    ui::Rect mapFrame_;
    KVUMapRegion region_;
    float zoomScale_ = 1;
    bool reports_ = true;
    int legalHintPosition_ = 0;
    int legalHintXMargin_ = 0;
    int legalHintYMargin_ = 0;
};

}  // namespace testsupport
