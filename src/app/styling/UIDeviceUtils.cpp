#include "app/styling/UIDeviceUtils.h"

#include "ui/Screen.h"

bool UIDeviceUtils::isDoubleResolutionDevice() { return ui::Screen::main().scale() == 2; }

bool UIDeviceUtils::isIPad() { return false; }

bool UIDeviceUtils::isIPhone5() { return ui::Screen::main().bounds().height() > 480; }
