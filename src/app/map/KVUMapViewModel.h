#pragma once
// What a map view shows: the ride's trace (kept apart), further traces such as a route, and
// free annotations not tied to a trace. The engines read it to draw. Main thread only.
#include <memory>
#include <vector>

#include "app/map/KVUMapAnnotation.h"
#include "app/map/KVUMapTraceModel.h"

class KVUMapViewModel {
public:
    const std::shared_ptr<KVUMapTraceModel>& sessionTrace() const { return sessionTrace_; }
    void setSessionTrace(std::shared_ptr<KVUMapTraceModel> trace) { sessionTrace_ = std::move(trace); }
    std::vector<std::shared_ptr<KVUMapTraceModel>>& traces() { return traces_; }
    const std::vector<std::shared_ptr<KVUMapTraceModel>>& traces() const { return traces_; }
    void addTrace(std::shared_ptr<KVUMapTraceModel> trace) { traces_.push_back(std::move(trace)); }
    std::vector<std::shared_ptr<KVUMapAnnotation>>& annotations() { return annotations_; }
    const std::vector<std::shared_ptr<KVUMapAnnotation>>& annotations() const { return annotations_; }
    void addAnnotation(std::shared_ptr<KVUMapAnnotation> annotation) { annotations_.push_back(std::move(annotation)); }

private:
    std::shared_ptr<KVUMapTraceModel> sessionTrace_;
    std::vector<std::shared_ptr<KVUMapTraceModel>> traces_;
    std::vector<std::shared_ptr<KVUMapAnnotation>> annotations_;
};
