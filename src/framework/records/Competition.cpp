#include "framework/records/Competition.h"

#include "platform/MainLoop.h"

Competition::Competition() : creationDate_(platform::Date{platform::MainLoop::main().now()}) {}
