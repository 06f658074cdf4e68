#pragma once
// Pauses a ride by itself when the rider stands still and resumes it when the rider moves on,
// judged from the speeds the receiver reports with every raw location. Only for devices and
// sport types where that works, and only while the setting autoPauseEnabled is on. This
// application's module list leaves it out. Main thread only.
#include <limits>
#include <memory>

#include "framework/autopause/KVAutoPauseFilter.h"
#include "framework/autopause/KVAutoPauseHandler.h"
#include "framework/core/KVModule.h"
#include "framework/filter/KVFilterChain.h"
#include "platform/location/Location.h"

class KVAutoPauseModule : public KVModule, private KVFilterChainDelegate, private KVFilterDelegate {
    KV_MODULE(KVAutoPauseModule)
public:
    KVAutoPauseModule();
    ~KVAutoPauseModule() override;

    static bool isAutoPauseSupportedForCurrentDevice();
    static bool isAutoPauseSupportedForDevice(const std::string& modelIdentifier, double screenWidth);
    static bool isAutoPauseSupportedForSportType(int sportType);

    void initializeAfterSettingsAndDelegateHaveBeenSet() override;
    void setAutoPauseEnabled(bool on);
    bool isAutoPauseEnabled() const { return autoPauseEnabled_; }
    bool isAutoPauseActive() const { return autoPauseActive_; }
    bool sessionActive() const { return sessionActive_; }
    // The overlay goes on this screen instead of the key window (null: the key window again).
    void setAutoPauseOverlayContainerViewController(std::shared_ptr<KVAutoPauseOverlayContainer> container) {
        autoPauseHandler_->setContainer(std::move(container));
    }

    double minimumHorizontalGPSAccuracyToDetectAutopause = 40.0;
    double minimumHorizontalGPSAccuracyToEndAutopause = 100.0;
    double minimumVerticalGPSAccuracyToDetectAutopause = std::numeric_limits<double>::max();
    double minimumVerticalGPSAccuracyToEndAutopause = std::numeric_limits<double>::max();
    float minimumDistanceToActivateAutoPause = 0;
    bool disabledBecauseOfUnsupportedDevice;
    bool disabledBecauseOfUnsupportedSportType = false;

    KVAutoPauseFilter& autopauseFilter() { return *autopauseFilter_; }
    KVAutoPauseHandler& autoPauseHandler() { return *autoPauseHandler_; }

    void onNewUnfilteredGPSLocation(const platform::LocationRef& location);

private:
    void filterDidProcessFilterDataWithResultFilterData(KVFilter& filter, const KVFilterDataPtr&,
                                                        const KVFilterDataPtr&) override;
    void onSessionActive();
    void onSessionInactive();
    void onSessionPaused(int trigger);
    void onAutoPauseManuallyEnd();

    bool autoPauseEnabled_ = false;
    bool autoPauseActive_ = false;
    bool sessionActive_ = false;
    std::shared_ptr<KVAutoPauseFilter> autopauseFilter_;
    KVFilterChain filterChain_;
    std::unique_ptr<KVAutoPauseHandler> autoPauseHandler_;
    KVFilterDataPtr filterData_;
    platform::ObserverBag observers_;
    platform::ObserverToken gpsObserver_;
};
