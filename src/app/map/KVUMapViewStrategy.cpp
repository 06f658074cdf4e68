#include "app/map/KVUMapViewStrategy.h"

#include "app/map/KVUMapAnnotation.h"
#include "app/map/KVUMapTraceModel.h"
#include "app/map/mapkit/KVUMapKitMapViewStrategy.h"
#include "app/map/tilemap/KVUTileMapViewStrategy.h"

std::vector<KVUMapViewStrategyClass> KVUMapViewStrategyClass::availableMapViewStrategies() {
    return {KVUMapKitMapViewStrategy::strategyClass(), KVUTileMapViewStrategy::strategyClass()};
}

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
