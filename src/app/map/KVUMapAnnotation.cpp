/*
 * Notifies the owning trace, if it still exists, only when visibility really changes.
 */
#include "app/map/KVUMapAnnotation.h"

#include "app/map/KVUMapTraceModel.h"

void KVUMapAnnotation::setHidden(bool h) {
    if (h == hidden_) return;
    hidden_ = h;
    if (auto trace = content_.lock()) trace->annotationVisibilityChanged();
}
