/*
 * Holds what the map engines share: placing the legal mark, and keeping a trace's markers on the
 * map in step with its flags. A flag change arrives through a subscription kept per modelId and
 * goes to the engine's observeValueForKeyPath; followMarkerFlagForModel turns it into hide or show
 * calls. Newly added markers are covered by updateAnnotationVisiblityForModel, which remembers per
 * trace how far it got.
 */
#include "app/map/KVUMapViewStrategy.h"

#include <algorithm>
#include <cmath>

#include "app/map/KVUMapAnnotation.h"
#include "app/map/KVUMapTraceModel.h"
#include "app/map/mapkit/KVUMapKitMapViewStrategy.h"
#include "app/map/tilemap/KVUTileMapViewStrategy.h"
#include "ui/map/MapMarkViews.h"

std::vector<KVUMapViewStrategyClass> KVUMapViewStrategyClass::availableMapViewStrategies() {
    return {KVUMapKitMapViewStrategy::strategyClass(), KVUTileMapViewStrategy::strategyClass()};
}

void KVUMapViewStrategy::placeLegalMark(ui::Label& mark, ui::Size map, int corner, int xMargin, int yMargin, float standardLeft,
                                        float standardBottom) const {
    const float W = map.width, H = map.height;
    const float xm = static_cast<float>(xMargin), ym = static_cast<float>(yMargin);
    const bool standard = corner < kLegalHintTopLeft || corner > kLegalHintBottomRight;
    // Fitted before the size is read, since right and bottom places are measured back from the
    // mark's width and height. A map 150 wide with margin 10 leaves 130.
    ui::MapLegalMark::fit(mark, W - 2 * (standard ? standardLeft : xm));
    const float w = mark.frame().width(), h = mark.frame().height();
    float x = standardLeft, y = H - h - standardBottom;
    switch (corner) {
    case kLegalHintTopLeft: x = xm, y = ym; break;
    case kLegalHintTopRight: x = W - w - xm, y = ym; break;
    case kLegalHintBottomLeft: x = xm, y = H - h - ym; break;
    case kLegalHintBottomRight: x = W - w - xm, y = H - h - ym; break;
    default: break;
    }
    // Past every control that covers it, down from a top corner, up from a bottom one, keeping
    // the corner's vertical margin from the control.
    const bool fromTop = corner == kLegalHintTopLeft || corner == kLegalHintTopRight;
    const float gap = standard ? standardBottom : ym;
    // Sorted from the corner's edge inwards, so that one pass can carry the mark past several
    // stacked controls.
    std::vector<ui::Rect> controls = legalMarkKeepClear_;
    std::sort(controls.begin(), controls.end(), [fromTop](const ui::Rect& a, const ui::Rect& b) {
        return fromTop ? a.y() < b.y() : a.maxY() > b.maxY();
    });
    // A move can put the mark onto a control tested earlier, so passes repeat until one moves
    // nothing. With a top margin of 8 and a control from 0 to 40, y goes from 8 to 48.
    for (bool moved = true; moved;) {
        moved = false;
        for (const ui::Rect& control : controls) {
            if (!ui::Rect(std::trunc(x), std::trunc(y), w, h).intersects(control)) continue;
            y = fromTop ? control.maxY() + gap : control.y() - gap - h;
            moved = true;
        }
    }
    mark.setFrame(ui::Rect(std::trunc(x), std::trunc(y), w, h));
}

// The callback holds the trace weakly, so observing does not keep it alive. Starting again for the
// same modelId replaces the earlier subscription.
void KVUMapViewStrategy::startKVOObservationForModel(const std::shared_ptr<KVUMapTraceModel>& model) {
    std::weak_ptr<KVUMapTraceModel> weak = model;
    observations_[model->modelId()] = model->observeFlags([this, weak](const std::string& keyPath) {
        if (auto trace = weak.lock()) observeValueForKeyPath(keyPath, trace);
    });
}

void KVUMapViewStrategy::stopKVOObservationForModel(const std::shared_ptr<KVUMapTraceModel>& model) {
    observations_.erase(model->modelId());
}

bool KVUMapViewStrategy::followMarkerFlagForModel(const std::string& keyPath, const std::shared_ptr<KVUMapTraceModel>& model) {
    if (keyPath == KVUMapTraceModel::kShowStartMarker)
        hideAnnotationsOfTypeForModelHide(KVUMapAnnotation::kTypeStart, model, !model->showStartMarker());
    else if (keyPath == KVUMapTraceModel::kShowEndMarker)
        hideAnnotationsOfTypeForModelHide(KVUMapAnnotation::kTypeEnd, model, !model->showEndMarker());
    else if (keyPath == KVUMapTraceModel::kShowDistanceMarkers)
        hideAnnotationsOfTypeForModelHide(KVUMapAnnotation::kTypeDistance, model, !model->showDistanceMarkers());
    else
        return false;
    return true;
}

// Sets the flag as well as the display, because updateAnnotationVisiblityForModel goes by the flag
// alone and would otherwise undo the change.
void KVUMapViewStrategy::hideAnnotationsOfTypeForModelHide(int type, const std::shared_ptr<KVUMapTraceModel>& model, bool hide) {
    for (const auto& annotation : model->annotations()) {
        if (annotation->type() != type) continue;
        annotation->setHidden(hide);
        if (hide)
            hideAnnotation(annotation);
        else
            unhideAnnotation(annotation);
    }
}

void KVUMapViewStrategy::updateAnnotationVisiblityForModel(const std::shared_ptr<KVUMapTraceModel>& model) {
    if (!model) return;
    const auto& annotations = model->annotations();
    auto known = visibilityShown_.find(model->modelId());
    // Markers already handled are skipped only while the version is unchanged and the list has not
    // shrunk. With 10 handled and 12 present, indexes 10 and 11 are visited; after a version
    // change, all 12.
    std::size_t from = 0;
    if (known != visibilityShown_.end() && known->second.version == model->annotationsVersion() &&
        known->second.count <= annotations.size())
        from = known->second.count;
    for (std::size_t i = from; i < annotations.size(); ++i) {
        if (annotations[i]->hidden())
            hideAnnotation(annotations[i]);
        else
            unhideAnnotation(annotations[i]);
    }
    // Written after the pass: hiding and showing may tell the engine its annotations changed.
    visibilityShown_[model->modelId()] = {model->annotationsVersion(), annotations.size()};
}

void KVUMapViewStrategy::forgetAnnotationVisibilityForModel(const KVUMapTraceModel& model) {
    visibilityShown_.erase(model.modelId());
}
