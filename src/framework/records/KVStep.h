#pragma once
// One step sample. Only the pedometer makes them, and this application never runs it.
#include "framework/records/KVRideSample.h"

class KVStep : public KVRideSample {};
