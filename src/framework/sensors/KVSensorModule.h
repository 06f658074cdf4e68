#pragma once
// The sensor hub: owns the sensor listeners (the fitness-sensor library's, the dock-connector
// receiver's and the headset-jack receiver's), starts them when the application asks, and gives
// the ride copies of the sensors' hardware records when it stops.
#include <memory>

#include "framework/core/KVModule.h"
#include "framework/core/KVSessionAwareObject.h"
#include "framework/sensors/KVAmbrevoldSensorListener.h"
#include "framework/sensors/KVRunalyzerSensorListener.h"
#include "framework/sensors/KVWahooSensorListener.h"

class KVSensorModule : public KVModule, public KVSessionAwareObject {
    KV_MODULE(KVSensorModule)
public:
    KVSensorModule();

    void setSettings(std::shared_ptr<KVFrameworkSettings> settings) override;
    void setDelegate(std::shared_ptr<KVFrameworkDelegate> delegate) override;

    const std::shared_ptr<KVWahooSensorListener>& wahooListener() const { return wahooListener_; }
    const std::shared_ptr<KVAmbrevoldSensorListener>& ambrevoldListener() const { return ambrevoldListener_; }
    const std::shared_ptr<KVRunalyzerSensorListener>& runalyzerListener() const { return runalyzerListener_; }

    // The library listener, the dock-connector listener and the headset-jack listener, in order.
    void startListening();

    void sessionWillStop() override;

private:
    std::shared_ptr<KVWahooSensorListener> wahooListener_;
    std::shared_ptr<KVRunalyzerSensorListener> runalyzerListener_;
    std::shared_ptr<KVAmbrevoldSensorListener> ambrevoldListener_;
};
