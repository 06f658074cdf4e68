#pragma once
// Device traits the screens ask about.
class UIDeviceUtils {
public:
    static bool isDoubleResolutionDevice();  // the main screen's scale is exactly 2
    static bool isIPad();                    // never: the program runs as a phone
    static bool isIPhone5();                 // a phone whose screen is taller than 480 points
};
