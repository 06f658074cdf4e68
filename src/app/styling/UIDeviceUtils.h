#pragma once
// Device traits the screens ask about, and the program's beep.
#include <memory>

namespace platform {
class AudioPlayer;
}

class UIDeviceUtils {
public:
    static bool isDoubleResolutionDevice();  // the main screen's scale is exactly 2
    static bool isIPad();                    // never: the program runs as a phone
    static bool isIPhone5();                 // a phone whose screen is taller than 480 points

    // Plays the program's "beep" sound. It is decoded into memory at the first call and kept
    // for the process, so later beeps never wait for the disk; false while there is no beep
    // sound to play (it is looked for again at the next call).
    static bool beep();
    static std::shared_ptr<platform::AudioPlayer> beepPlayer();
    static void resetBeepForTesting();
};
