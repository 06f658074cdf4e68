/*
 * Passes the stored angle to one shared framework formatter, which supplies the percent text and
 * its unit.
 */
#include "app/grid/KVValueGradeFormatter.h"

#include "framework/formatter/KVGradeFormatter.h"

namespace {

// Made once: it keeps no state between values.
const KVGradeFormatter& percentFormatter() {
    static const KVGradeFormatter formatter(0, true, KVGradeFormatter::Percent, false);
    return formatter;
}

}  // namespace

std::string KVValueGradeFormatter::intString() const {
    // Checked first, so a value still held from before is hidden while the mark is set.
    if (isInvalid_) return "-";
    return percentFormatter().stringForObjectValue(platform::Value(sessionValue_)).value_or("-");
}

std::string KVValueGradeFormatter::localizedUnitString() const {
    // Asked with a constant 0, as unitText keeps the unit between values.
    return percentFormatter().unit(platform::Value(0)).value_or("");
}
