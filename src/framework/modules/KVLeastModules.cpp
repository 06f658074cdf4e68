/*
 * Builds a fresh list of module classes on each call by asking every listed type for its class
 * object. The includes span several framework folders because each type must be complete here.
 */
#include "framework/modules/KVLeastModules.h"

#include "framework/analysis/KVFGradeModule.h"
#include "framework/device/BatteryModule.h"
#include "framework/social/FacebookModule.h"
#include "framework/device/KVAudioSessionModule.h"
#include "framework/server/KVFInternetReachabilityModule.h"
#include "framework/modules/KVFRouteModule.h"
#include "framework/device/KVMusicPlayerModule.h"
#include "framework/server/KVServerModule.h"
#include "framework/server/KVWeatherModule.h"
#include "framework/server/KViCloudModule.h"
#include "framework/server/LiveTrackingModule.h"
#include "framework/device/RemoteControlModule.h"
#include "framework/social/TwitterModule.h"
#include "framework/voice/VoiceFeedbackModule.h"

// Naming a type here makes the program refer to it directly. A module that is only ever looked up
// by name has no such reference, and a linker may leave its object file out of a static library,
// registration included. Removing an entry can therefore affect lookup by name as well.
std::vector<KVModuleClass> kvLeastModuleClasses() {
    return {KVAudioSessionModule::moduleClass(),
            VoiceFeedbackModule::moduleClass(),
            RemoteControlModule::moduleClass(),
            TwitterModule::moduleClass(),
            FacebookModule::moduleClass(),
            KVFInternetReachabilityModule::moduleClass(),
            KVServerModule::moduleClass(),
            BatteryModule::moduleClass(),
            LiveTrackingModule::moduleClass(),
            KVWeatherModule::moduleClass(),
            KVMusicPlayerModule::moduleClass(),
            KViCloudModule::moduleClass(),
            KVFRouteModule::moduleClass(),
            KVFGradeModule::moduleClass()};
}
