#include "framework/sensors/KVSensorModule.h"

#include "framework/records/KVSession.h"
#include "framework/session/SessionModule.h"

KV_REGISTER_MODULE(KVSensorModule)

KVSensorModule::KVSensorModule()
    : wahooListener_(std::make_shared<KVWahooSensorListener>()),
      runalyzerListener_(std::make_shared<KVRunalyzerSensorListener>()),
      ambrevoldListener_(std::make_shared<KVAmbrevoldSensorListener>()) {}

void KVSensorModule::setSettings(std::shared_ptr<KVFrameworkSettings> settings) {
    KVModule::setSettings(settings);
    wahooListener_->setSettings(settings);
    ambrevoldListener_->setSettings(std::move(settings));
}

void KVSensorModule::setDelegate(std::shared_ptr<KVFrameworkDelegate> delegate) {
    ambrevoldListener_->setDelegate(delegate);
    KVModule::setDelegate(std::move(delegate));
}

void KVSensorModule::startListening() {
    wahooListener_->startListening();
    runalyzerListener_->startListening();
    ambrevoldListener_->startListening();
}

void KVSensorModule::sessionWillStop() {
    KVSessionAwareObject::sessionWillStop();
    auto ride = SessionModule::activeSession();
    if (!ride) return;
    // The ride keeps a copy: the listener fills its sensors' records in place when another
    // sensor connects later, and forgets them when pairings are reset. A record emptied when its
    // sensor went away (the headset-jack receiver unplugged) says nothing, and leaves the ride's.
    auto copyOf = [](const std::shared_ptr<KVSensor>& sensor) -> std::shared_ptr<KVSensorHardwareInfo> {
        if (!sensor || !sensor->hardwareInfo() || sensor->hardwareInfo()->isEmpty()) return nullptr;
        return std::make_shared<KVSensorHardwareInfo>(*sensor->hardwareInfo());
    };
    if (auto info = copyOf(wahooListener_->heartrateSensor())) ride->setHeartRateSensorHardwareInfo(info);
    if (auto info = copyOf(wahooListener_->speedSensor())) ride->setSpeedSensorHardwareInfo(info);
    if (auto info = copyOf(wahooListener_->cadenceSensor())) ride->setCadenceSensorHardwareInfo(info);
    if (auto info = copyOf(wahooListener_->strideSensor())) ride->setStrideSensorHardwareInfo(info);
    // The headset-jack receiver's record wins over the library's heart-rate record.
    if (auto info = copyOf(ambrevoldListener_->heartrateSensor())) ride->setHeartRateSensorHardwareInfo(info);
}
