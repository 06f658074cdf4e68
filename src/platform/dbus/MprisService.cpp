/*
 * Publishes the shared music player on the session bus as an MPRIS player, so that desktop media
 * controls can show and steer it. State flows outward: a change in the player makes refresh() copy
 * it on the main thread into a Snapshot, and the property getters answer from that copy under a
 * mutex. Commands flow inward: handlers on the bus thread post to the main loop and touch the
 * player only there. Start-up registers the object, takes the name, then observes the player;
 * tear-down drops the observer before it stops the bus thread.
 */
#include "platform/dbus/MprisService.h"

#include <sdbus-c++/sdbus-c++.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include "platform/MainLoop.h"
#include "platform/Text.h"
#include "platform/dbus/BusAddress.h"
#include "platform/dbus/BusConnection.h"
#include "platform/audio/SystemMusicPlayer.h"

namespace platform {

namespace {

constexpr const char* kRootInterface = "org.mpris.MediaPlayer2";
constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";
// MPRIS counts time in microseconds, the player in seconds.
constexpr std::int64_t kMicro = 1'000'000;

}  // namespace

// What the bus thread may read of the player: copied on the main thread after each change.
// Named, not anonymous: the service's Impl, declared in the header, holds one.
namespace mpris_detail {
struct Snapshot {
    // These defaults are what a client reads if it calls between the registration and the first
    // refresh().
    std::string status = "Stopped";
    std::map<std::string, sdbus::Variant> metadata;
    double position = 0;           // seconds, at positionAtMs
    // Main loop clock when position was read; positionNow() adds the time passed since then while
    // playing.
    std::int64_t positionAtMs = 0;
    bool playing = false, hasQueue = false;
    double volume = 1;
};
}  // namespace mpris_detail
using mpris_detail::Snapshot;

namespace {

std::map<std::string, sdbus::Variant> mprisMetadataOf(const MediaItemRef& item, double duration) {
    std::map<std::string, sdbus::Variant> m;
    if (!item) {
        // The path MPRIS reserves for "no track". SetPosition acts on nothing in this state, as it
        // needs an item.
        m["mpris:trackid"] = sdbus::Variant(sdbus::ObjectPath("/org/mpris/MediaPlayer2/TrackList/NoTrack"));
        return m;
    }
    // SetPosition builds the same path to compare with, so the two must change together.
    m["mpris:trackid"] = sdbus::Variant(sdbus::ObjectPath("/org/fennowlark/track/" + std::to_string(item->persistentID())));
    // 12.5 s becomes 12'500'000. An unknown length (NaN, infinite, zero or negative) is sent as 0,
    // since converting NaN or infinity to an integer is undefined.
    m["mpris:length"] = sdbus::Variant(std::isfinite(duration) && duration > 0 ? std::int64_t(duration * kMicro) : std::int64_t(0));
    // Tags and file names are bytes as the files had them (ID3v1 is Latin-1); the bus takes
    // only valid UTF-8 and refuses the whole message otherwise.
    m["xesam:title"] = sdbus::Variant(validUtf8(item->title()));
    // MPRIS types the artist as a list of strings, hence a vector of one. Empty artist and album
    // tags are left out.
    if (!item->artist().empty()) m["xesam:artist"] = sdbus::Variant(std::vector<std::string>{validUtf8(item->artist())});
    if (!item->albumTitle().empty()) m["xesam:album"] = sdbus::Variant(validUtf8(item->albumTitle()));
    m["xesam:url"] = sdbus::Variant(fileUri(item->path()));
    return m;
}

// Hands the work to the main loop without waiting for a result, so a D-Bus caller may get its
// reply before the player has acted. The functions passed in capture no Impl, so one that runs
// after the service has gone still needs only the shared player.
void onMainWithPlayer(std::function<void(SystemMusicPlayer&)> fn) {
    MainLoop::main().post([fn = std::move(fn)] { fn(SystemMusicPlayer::shared()); });
}

}  // namespace

// Must stay at one address for its whole life: the getters capture this, and the change observer
// holds a raw pointer.
struct MprisService::Impl {
    // A lost bus takes the service with it; the player goes on.
    std::shared_ptr<dbus::BusConnection> bus;
    // Declared after bus so that it is destroyed first, while its connection still exists.
    std::unique_ptr<sdbus::IObject> object;
    std::string name;
    std::mutex mutex;
    Snapshot snapshot;  // guarded by mutex
    Subscription changes;

    // Returns a copy, so the lock is not held while the bus library builds its reply.
    Snapshot read() {
        std::lock_guard lock(mutex);
        return snapshot;
    }

    // Works out the position between refreshes: 30 s read at 5000 ms gives 32.5 s at 7500 ms.
    // Paused or stopped, the stored value stands.
    double positionNow() {
        std::lock_guard lock(mutex);
        double p = snapshot.position;
        if (snapshot.playing) p += double(MainLoop::main().nowMs() - snapshot.positionAtMs) / 1000.0;
        return p;
    }

    // Main thread: copies the player and tells the bus what changed. Whatever the bus refuses
    // costs the published state, never the player.
    void refresh() {
        try {
            auto& player = SystemMusicPlayer::shared();
            // Filled without the lock, so the bus thread waits at most for the move below.
            Snapshot s;
            s.status = player.playbackState() == SystemMusicPlayer::Playing  ? "Playing"
                       : player.playbackState() == SystemMusicPlayer::Paused ? "Paused"
                                                                             : "Stopped";
            s.metadata = mprisMetadataOf(player.nowPlayingItem(), player.playbackDuration());
            s.position = player.currentPlaybackTime();
            s.positionAtMs = MainLoop::main().nowMs();
            s.playing = player.playbackState() == SystemMusicPlayer::Playing;
            s.hasQueue = !player.queue().empty();
            s.volume = player.volume();
            {
                std::lock_guard lock(mutex);
                snapshot = std::move(s);
            }
            // The lock must be released by now: the signal carries values, which the library
            // fetches through the getters on this same thread, and they take the mutex again.
            // Position is not listed because MPRIS has clients ask for it.
            object->emitPropertiesChangedSignal(kPlayerInterface, {"PlaybackStatus", "Metadata", "Volume"});
        } catch (const std::exception&) {
            // The bus went away or refused a value; the player goes on without it.
        }
    }

    void registerInterfaces() {
        auto& o = *object;
        // The root interface: nothing to raise or quit from outside.
        o.registerMethod("Raise").onInterface(kRootInterface).implementedAs([] {});
        o.registerMethod("Quit").onInterface(kRootInterface).implementedAs([] {});
        o.registerProperty("CanQuit").onInterface(kRootInterface).withGetter([] { return false; });
        o.registerProperty("CanRaise").onInterface(kRootInterface).withGetter([] { return false; });
        o.registerProperty("HasTrackList").onInterface(kRootInterface).withGetter([] { return false; });
        o.registerProperty("Identity").onInterface(kRootInterface).withGetter([] { return std::string("fennowlark"); });
        // No schemes and no MIME types are offered, in keeping with OpenUri, which refuses every
        // URI.
        o.registerProperty("SupportedUriSchemes").onInterface(kRootInterface).withGetter([] {
            return std::vector<std::string>{};
        });
        o.registerProperty("SupportedMimeTypes").onInterface(kRootInterface).withGetter([] {
            return std::vector<std::string>{};
        });

        // Makes a handler for one command: the outer lambda fixes c, the inner one is what the bus
        // calls.
        auto command = [](RemoteCommand c) {
            return [c] { onMainWithPlayer([c](SystemMusicPlayer& p) { p.handleRemoteCommand(c); }); };
        };
        o.registerMethod("PlayPause").onInterface(kPlayerInterface).implementedAs(command(RemoteCommand::TogglePlayPause));
        o.registerMethod("Play").onInterface(kPlayerInterface).implementedAs(command(RemoteCommand::Play));
        o.registerMethod("Pause").onInterface(kPlayerInterface).implementedAs(command(RemoteCommand::Pause));
        o.registerMethod("Stop").onInterface(kPlayerInterface).implementedAs(command(RemoteCommand::Stop));
        o.registerMethod("Next").onInterface(kPlayerInterface).implementedAs(command(RemoteCommand::NextTrack));
        o.registerMethod("Previous").onInterface(kPlayerInterface).implementedAs(command(RemoteCommand::PreviousTrack));
        // The offset is added to the position at the time the main loop runs this, not to the
        // snapshot. In a 180 s track, +15 s at 170 s goes past the end and skips to the next item;
        // -15 s at 10 s is held at 0.
        o.registerMethod("Seek").onInterface(kPlayerInterface).implementedAs([](std::int64_t offsetUs) {
            onMainWithPlayer([offsetUs](SystemMusicPlayer& p) {
                const double to = p.currentPlaybackTime() + double(offsetUs) / kMicro;
                if (to >= p.playbackDuration()) {
                    p.skipToNextItem();
                } else {
                    p.setCurrentPlaybackTime(std::max(0.0, to));
                }
            });
        });
        o.registerMethod("SetPosition")
            .onInterface(kPlayerInterface)
            .implementedAs([](sdbus::ObjectPath track, std::int64_t positionUs) {
                // The track is compared inside the posted function, as it may have changed between
                // the call and its turn on the main loop.
                onMainWithPlayer([track, positionUs](SystemMusicPlayer& p) {
                    auto item = p.nowPlayingItem();
                    // Only for the track now playing, as MPRIS asks.
                    if (!item || track != "/org/fennowlark/track/" + std::to_string(item->persistentID())) return;
                    const double to = double(positionUs) / kMicro;
                    // Unlike Seek, a position out of range is ignored, not clamped: 200 s in a 180
                    // s track does nothing.
                    if (to >= 0 && to <= p.playbackDuration()) p.setCurrentPlaybackTime(to);
                });
            });
        // The library sends the thrown error back to the caller as the D-Bus error reply.
        o.registerMethod("OpenUri").onInterface(kPlayerInterface).implementedAs([](std::string) {
            throw sdbus::Error("org.freedesktop.DBus.Error.NotSupported", "fennowlark plays its own music library");
        });
        o.registerProperty("PlaybackStatus").onInterface(kPlayerInterface).withGetter([this] { return read().status; });
        o.registerProperty("Metadata").onInterface(kPlayerInterface).withGetter([this] { return read().metadata; });
        // The setter leaves the snapshot alone, so a read straight after it can still give the old
        // volume until the next refresh().
        o.registerProperty("Volume")
            .onInterface(kPlayerInterface)
            .withGetter([this] { return read().volume; })
            .withSetter([](const double& v) { onMainWithPlayer([v](SystemMusicPlayer& p) { p.setVolume(float(v)); }); });
        o.registerProperty("Position").onInterface(kPlayerInterface).withGetter([this] {
            return std::int64_t(positionNow() * kMicro);
        });
        // Equal minimum and maximum tell clients that the speed cannot be changed.
        o.registerProperty("Rate").onInterface(kPlayerInterface).withGetter([] { return 1.0; });
        o.registerProperty("MinimumRate").onInterface(kPlayerInterface).withGetter([] { return 1.0; });
        o.registerProperty("MaximumRate").onInterface(kPlayerInterface).withGetter([] { return 1.0; });
        o.registerProperty("CanGoNext").onInterface(kPlayerInterface).withGetter([this] { return read().hasQueue; });
        o.registerProperty("CanGoPrevious").onInterface(kPlayerInterface).withGetter([this] { return read().hasQueue; });
        o.registerProperty("CanPlay").onInterface(kPlayerInterface).withGetter([] { return true; });
        o.registerProperty("CanPause").onInterface(kPlayerInterface).withGetter([] { return true; });
        o.registerProperty("CanSeek").onInterface(kPlayerInterface).withGetter([this] { return read().hasQueue; });
        o.registerProperty("CanControl").onInterface(kPlayerInterface).withGetter([] { return true; });
        // Exports everything registered above, so new methods and properties must be added before
        // this call.
        o.finishRegistration();
    }

    // No method or property call runs once the dispatch thread has ended.
    ~Impl() {
        // The observer would call refresh() on this Impl, so it goes first. The bus is null when
        // start() failed to connect.
        changes.reset();
        if (bus) bus->stop();
    }
};

MprisService::MprisService(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Defined here because Impl must be complete for unique_ptr to delete it.
MprisService::~MprisService() = default;

const std::string& MprisService::busName() const { return impl_->name; }

// Returns null when there is no socket, no connection, or the registration or name is refused,
// with the reason in error if given. The Impl's destructor then stops any bus already opened.
std::unique_ptr<MprisService> MprisService::start(const std::string& address, std::string* error) {
    const std::string where = address.empty() ? dbusaddress::session() : address;
    // Also turns away an empty address, which BusConnection::open() would take to mean the system
    // bus.
    if (!dbusaddress::present(where)) {
        if (error) *error = "no session bus";
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->bus = dbus::BusConnection::open(where);  // a session bus when given an address
    if (!impl->bus) {
        if (error) *error = "cannot connect to the session bus";
        return nullptr;
    }
    try {
        // The object before the name: calls may come as soon as the name is seen.
        impl->object = sdbus::createObject(impl->bus->connection(), kObjectPath);
        impl->registerInterfaces();
        impl->name = kBusName;
        // If the plain name is refused, for instance because another instance owns it, the process
        // id is added: pid 4711 gives ".instance4711". A second refusal reaches the outer catch
        // and fails the start.
        try {
            impl->bus->connection().requestName(impl->name);
        } catch (const sdbus::Error&) {
            impl->name += ".instance" + std::to_string(getpid());
            impl->bus->connection().requestName(impl->name);
        }
    } catch (const sdbus::Error& e) {
        if (error) *error = e.getMessage();
        return nullptr;
    }
    // Stays valid after the move below, which hands over ownership but leaves the Impl where it
    // is.
    Impl* raw = impl.get();
    impl->changes = SystemMusicPlayer::shared().changeCounter().observe([raw](const int&, const int&) { raw->refresh(); });
    // Publishes the present state at once instead of waiting for the player's next change.
    raw->refresh();
    return std::unique_ptr<MprisService>(new MprisService(std::move(impl)));
}

}  // namespace platform
