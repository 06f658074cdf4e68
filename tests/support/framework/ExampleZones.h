#pragma once
// The zone borders of the grid's examples: heart rate 95, 114, 133, 152, 171, 190 beats per
// minute and cadence 50, 70, 85, 100, 120 revolutions per minute.
#include "framework/core/KVFrameworkSettings.h"

namespace testsupport {

inline void setExampleZones(KVFrameworkSettings& s) {
    s.setHeartRateZoneMax(190);  // a maximum of the rider's own: the heart-rate module keeps these borders
    s.setHeartRateZoneBegin(95);
    s.setHeartRateZone12(114);
    s.setHeartRateZone23(133);
    s.setHeartRateZone34(152);
    s.setHeartRateZone45(171);
    s.setHeartRateZoneEnd(190);
    s.setCadenceZoneBegin(50);
    s.setCadenceZone12(70);
    s.setCadenceZone23(85);
    s.setCadenceZone34(100);
    s.setCadenceZoneEnd(120);
}

}  // namespace testsupport
