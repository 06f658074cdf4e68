#pragma once
// The decoder of the headset-jack heart-rate receiver. The receiver turns what it hears from a
// chest strap into short pulses on the microphone signal; the decoder records the microphone
// (AQRecorder, one-second buffers), finds pulses by their amplitude, measures the time between
// them and turns them into:
//  - a heart rate in beats per minute, told to the delegate once per scanned buffer while it lies
//    in 30..240, and 0 once no beat was heard for more than 10 s;
//  - during pairing, the strap ids it recognised, most often heard first;
//  - the presence of the receiver, from the audio session's route.
//
// An uncoded strap sends one pulse per heartbeat. A coded strap sends each heartbeat as a group of
// pulses whose last two gaps spell its id (a column gap, then a row gap; see rowCodeWidth and
// columnCodeWidth); the decoder then counts only the groups of the strap it is connected to, so a
// neighbour's strap is ignored. Pairing learns the id of a coded strap; an uncoded one is -1.
//
// Times: the stream clock counts samples (seconds of sound since the last start, pairing or
// connect) and gives the gaps; the first beat after it started only marks the time the next one
// is measured from. The buffers' delivery times (milliseconds since 1970) drive the 10 s silence
// and 20 s clearing rules.
//
// Threads: start, stop, pair, connect and the presence run on the main thread; every buffer is
// decoded on the capture's thread, one at a time, and heartBeat / pairingFinished are told there,
// in order. The decoder's state is guarded by one lock, never held while the delegate is told.
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "framework/sensors/AQRecorder.h"
#include "platform/NotificationCenter.h"
#include "platform/Observable.h"

class KVDongleConnectionDelegate {
public:
    virtual ~KVDongleConnectionDelegate() = default;
    // Capture thread: the averaged rate, or 0 after silence.
    virtual void heartBeat(std::int32_t beatsPerMinute) = 0;
    // Capture thread: the ids heard, best first; just {-1} when pairing timed out.
    virtual void pairingFinished(const std::vector<std::int32_t>& strapIds) = 0;
    // Main thread: after every presence update, changed or not.
    virtual void dongleStatusChangedToConnected(bool connected) = 0;
};

// One vote counter of the pairing ranking.
class StrapIdProbability {
public:
    explicit StrapIdProbability(std::int32_t strapId) : strapId_(strapId) {}
    std::int32_t strapId() const { return strapId_; }
    std::int32_t probability() const { return probability_; }
    void incrementProbability() { ++probability_; }

private:
    std::int32_t strapId_;
    std::int32_t probability_ = 0;
};

class KVDongleConnection : public std::enable_shared_from_this<KVDongleConnection> {
public:
    static constexpr double kSampleRate = 44100;                   // asked of the capture
    // Rates whose sound the decoder reads: from the telephone rate, where a 2 ms pulse still
    // spans 16 samples and the 3 ms code tolerance 24, to the highest of sound cards.
    static constexpr double kMinDecodableSampleRate = 8000, kMaxDecodableSampleRate = 192000;  // Hz
    static constexpr std::int32_t kUncodedDeadTimeSamples = 10584;  // 0.24 s at 44100 Hz after a pulse
    static constexpr std::int32_t kCodedDeadTimeSamples = 1719;     // about 0.039 s; also pairing
    static constexpr double kCodeTolerance = 0.003;                 // s, on every gap of the code table
    static constexpr double kPairingGroupGap = 0.07 + kCodeTolerance;  // s: a shorter gap closes a group
    static constexpr double kPairingTimeoutSeconds = 15.0;          // of scanned sound
    static constexpr std::size_t kPairingAgreement = 9;             // ids decoded, the oldest 3 equal
    static constexpr std::int32_t kVoteCounters = 17;               // ids 0..16
    static constexpr double kMinBeatGapSeconds = 0.25;              // shorter gaps keep the last rate
    static constexpr float kMinPlausibleRate = 30, kMaxPlausibleRate = 240;  // bpm, both exclusive
    static constexpr float kMaxJump = 30;                           // bpm from the average, inclusive
    static constexpr std::int32_t kNoAverageBelow = 29;             // bpm: below, any plausible beat counts
    static constexpr std::size_t kBeatsBeforeAverage = 6;
    static constexpr std::size_t kAveragingWindow = 10;
    static constexpr std::int64_t kSilenceMs = 10000;               // no beat: report 0
    static constexpr std::int64_t kClearAverageMs = 20000;          // no valid beat: drop the average
    static constexpr std::int32_t kMinReported = 30, kMaxReported = 240;  // bpm, inclusive
    static constexpr std::int32_t kDefaultNoiseThreshold = 10000;   // of the 16-bit scale
    // Gaps of `code` that lie further back than this behind the newest pulse are dropped: a strap
    // group spans less than 0.25 s, so no group is lost, and noise cannot grow the list.
    static constexpr double kCodeWindowSeconds = 1.0;

    // The process's decoder, made on first use.
    static std::shared_ptr<KVDongleConnection> sharedKVDongleConnection();
    // Stops the shared decoder and makes the next call create a fresh one (tests).
    static void resetSharedForTesting();

    KVDongleConnection() = default;
    ~KVDongleConnection();
    KVDongleConnection(const KVDongleConnection&) = delete;
    KVDongleConnection& operator=(const KVDongleConnection&) = delete;

    // Main thread. startListening resets the stream and the averaging and, once the caller's
    // turn of the main loop is over, takes a use of the audio session, starts the capture and
    // reports the presence; stopListening undoes all of it (a buffer arriving after it is not
    // decoded). The strap id, the average and pairing mode survive both.
    void startListening();
    void stopListening();
    void startRecorder();
    bool isListening() const;
    bool isPairing() const;
    bool isDongleConnected() const { return isDongleConnected_; }
    // Stores the presence and tells the delegate, changed or not.
    void setIsDongleConnected(bool connected);
    // Pairing mode: the ids heard are collected from the stream clock's new start.
    void pair();
    // Listens to strap `strapId` (-1 uncoded; an id outside 0..15 waits for id 8's gaps) from the
    // stream clock's new start, with a new average.
    void connectToId(std::int32_t strapId);
    std::int32_t strapId() const;
    void setStrapId(std::int32_t strapId);
    std::shared_ptr<KVDongleConnectionDelegate> delegate() const;
    void setDelegate(std::weak_ptr<KVDongleConnectionDelegate> delegate);
    // 1..50: stored, true; otherwise false. The averaging does not consult it.
    bool numberOfValuesForAveraging(std::int32_t count);
    static std::int64_t currentTimeInMilliseconds();
    // The route names a receiver in the jack: "MicrophoneWired", "HeadsetInOut", "Headphone".
    static bool dongleConnected();

    // Capture thread: one buffer of mono samples recorded at `sampleRate`, delivered at
    // `timestampMs`. The first buffer after a start only sets the time base.
    void processDataWithSizeAndSampleStartTime(const std::int16_t* samples, std::uint32_t count,
                                               std::uint64_t timestampMs, double sampleRate = kSampleRate);

    // The code table: the strap id of a group's last two gaps (-1 when none fits), the row and
    // column gaps of an id, and the column check of the connected strap, which adds up the gaps
    // before the closing row gap (never the oldest) so that noise splitting the column gap is
    // tolerated.
    static std::int32_t code(const std::deque<double>& gaps);
    static double rowCodeWidth(std::int32_t strapId);
    static double columnCodeWidth(std::int32_t strapId);
    static bool compareColumnCode(const std::deque<double>& gaps, double columnGap);
    // Ids heard in pairing, by votes, most first (equal votes: lower id first).
    static std::vector<std::int32_t> sortStrapIds(const std::vector<std::int32_t>& detectedIds);

    // State, for tests and the settings screens.
    std::int32_t heartRate() const;
    float pulsePerMinute() const;
    double streamSeconds() const;
    std::size_t pendingGaps() const;
    std::int32_t noiseThreshold() const { return noiseThreshold_; }

private:
    struct Report {
        bool pairing = false;
        std::int32_t beatsPerMinute = 0;
        std::vector<std::int32_t> strapIds;
    };
    void beginListening();
    void registerNotifications();
    void readNoiseThreshold();
    // With the lock held.
    void processHeartrate(const std::int16_t* samples, std::int32_t n, std::int64_t t, double rate,
                          std::vector<Report>& reports);
    void processPairing(const std::int16_t* samples, std::int32_t n, std::int64_t t, double rate,
                        std::vector<Report>& reports);
    void codedBeat(double pulseTime, std::int64_t t);
    void updateHeartRateWithCurrentHRTimeAndTime(double beatTime, std::int64_t t);
    bool heartRateIsValid() const;
    void appendGap(double gap);

    mutable std::mutex mutex_;
    std::unique_ptr<AQRecorder> recorder_;
    std::deque<float> heartRateArray_;
    std::deque<double> code_;
    std::optional<double> lastHRTime_;  // stream time of the last beat that set the rate; none since the clock started
    double seconds_ = 0;
    std::int64_t lastValidHRTime_ = 0;
    std::int32_t heartRate_ = 0;
    std::int32_t strapId_ = -1;
    std::int64_t samplesToSkip_ = 0;
    float pulsePerMinute_ = 0;
    double lastCodeTime_ = 0;
    std::int64_t previousSampledTime_ = 0;
    std::int32_t numberOfAverage_ = 0;
    std::vector<std::int32_t> detectedIdArray_;
    bool isPairingActive_ = false;
    std::weak_ptr<KVDongleConnectionDelegate> delegate_;

    // Main thread only.
    bool isDongleConnected_ = false;
    std::uint64_t listenGeneration_ = 0;  // a start posted for an older generation does nothing
    bool listening_ = false;
    bool holdsAudioSession_ = false;
    platform::Subscription routeWatch_;
    platform::ObserverBag observers_;
    std::atomic<std::int32_t> noiseThreshold_{kDefaultNoiseThreshold};
};
