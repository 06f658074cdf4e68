#pragma once
// The weather module: refreshes the weather at activation when so configured and follows the
// ride. Until its request exists nothing is fetched.
#include "framework/core/KVModule.h"
#include "framework/core/KVSessionAwareObject.h"

class KVWeatherModule : public KVModule, public KVSessionAwareObject {
    KV_MODULE(KVWeatherModule)
public:
    void setUpdateWeatherWhenAppBecomesActive(bool on) { updateWhenActive_ = on; }
    bool updateWeatherWhenAppBecomesActive() const { return updateWhenActive_; }
    void startListeningForWeather() { listening_ = true; }
    bool isListeningForWeather() const { return listening_; }

private:
    bool updateWhenActive_ = false;
    bool listening_ = false;
};
