#pragma once
// The system music player on the session bus as an MPRIS media player
// ("org.mpris.MediaPlayer2.fennowlark"), so that the desktop's media keys, a headset's
// buttons and other media controls reach it: PlayPause, Play, Pause, Stop, Next, Previous,
// Seek and SetPosition become the player's remote commands (on the main loop), and its state,
// track, position and volume are published as properties.
#include <memory>
#include <string>

namespace platform {

class MprisService {
public:
    static constexpr const char* kBusName = "org.mpris.MediaPlayer2.fennowlark";
    static constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";

    // On the user's session bus, or on the bus at `address`; null, with the reason, when there
    // is no bus. A second running program takes the name with ".instance<pid>" appended.
    static std::unique_ptr<MprisService> start(const std::string& address = {}, std::string* error = nullptr);
    ~MprisService();
    MprisService(const MprisService&) = delete;
    MprisService& operator=(const MprisService&) = delete;

    const std::string& busName() const;

    struct Impl;

private:
    explicit MprisService(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
