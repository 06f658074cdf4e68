/*
 * Turns samples from the headset's microphone into heart rates: a sample at or above the noise
 * threshold marks a pulse, the gaps between pulses carry a strap's code, and the gaps between that
 * strap's beats give an averaged rate. The main thread starts and stops the capture, picks the
 * strap and opens a pairing; the capture thread decodes each buffer either as heart rate or as
 * pairing. Both share the pulse and strap state under mutex_, which is not recursive, so the
 * delegate is called with it released. Gaps are measured on seconds_, a clock that advances with
 * the decoded audio, while silence is judged by the buffers' own timestamps.
 */
#include "framework/sensors/KVDongleConnection.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>

#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkSettings.h"
#include "framework/core/KVNotifications.h"
#include "framework/device/KVAudioSessionModule.h"
#include "platform/MainLoop.h"
#include "platform/audio/AudioSession.h"

namespace {

std::mutex sharedMutex;
std::shared_ptr<KVDongleConnection>& sharedSlot() {
    // The slot is allocated and never deleted, so no static destructor takes the decoder down at
    // program exit while another thread may still use it.
    static auto* slot = new std::shared_ptr<KVDongleConnection>;
    return *slot;
}

// Row gaps in the order they are tried, with the first id of their row; then the column gaps.
struct RowCode {
    double gap;
    std::int32_t base;
};
// An id is its row's base plus the column's index, 0 to 15 in all. The bases do not follow the
// size of the gaps: 0.04 has the highest.
constexpr RowCode kRows[] = {{0.05, 0}, {0.06, 4}, {0.07, 8}, {0.04, 12}};
constexpr double kColumns[] = {0.08, 0.10, 0.12, 0.14};
constexpr std::int32_t kFallbackStrapId = 8;  // whose gaps an id outside the table waits for

// A dead time given in samples at 44100 Hz, at another rate.
std::int64_t deadTimeSamples(std::int32_t at44100, double rate) {
    // Keeps the dead time's length in seconds: 441 samples at 44100 Hz become 480 at 48000 Hz.
    return rate == KVDongleConnection::kSampleRate ? at44100
                                                   : std::llround(at44100 * rate / KVDongleConnection::kSampleRate);
}

}  // namespace

// ---- the shared decoder

std::shared_ptr<KVDongleConnection> KVDongleConnection::sharedKVDongleConnection() {
    std::lock_guard lock(sharedMutex);
    auto& slot = sharedSlot();
    if (!slot) slot = std::make_shared<KVDongleConnection>();
    return slot;
}

void KVDongleConnection::resetSharedForTesting() {
    std::shared_ptr<KVDongleConnection> old;
    {
        std::lock_guard lock(sharedMutex);
        old.swap(sharedSlot());
    }
    // Stopped only after sharedMutex is released: stopping calls the delegate, which may ask for
    // the shared decoder and would then wait on a lock its own thread holds.
    if (old) old->stopListening();
}

KVDongleConnection::~KVDongleConnection() {
    // The handlers and the recorder's callback hold a plain this, so they must be gone before the
    // members they use are destroyed.
    observers_.clear();
    routeWatch_.reset();
    recorder_.reset();  // waits for a buffer being decoded
}

// ---- main thread

void KVDongleConnection::startListening() {
    if (!recorder_)
        recorder_ = std::make_unique<AQRecorder>(
            [this](const std::int16_t* samples, std::uint32_t count, std::uint64_t timestampMs, double rate) {
                processDataWithSizeAndSampleStartTime(samples, count, timestampMs, rate);
            });
    {
        std::lock_guard lock(mutex_);
        // 0 means no time base yet: the next buffer only supplies it and is not decoded.
        previousSampledTime_ = 0;
        seconds_ = 0;
        lastHRTime_.reset();
        numberOfAverage_ = 10;
        samplesToSkip_ = 0;
        code_.clear();
        heartRateArray_.clear();
    }
    readNoiseThreshold();
    listening_ = true;
    // The capture starts after the caller's turn (the listener connects the strap first).
    const std::uint64_t generation = ++listenGeneration_;
    // Needs the decoder to be owned by a shared_ptr; otherwise the weak pointer is empty and the
    // posted start does nothing.
    std::weak_ptr<KVDongleConnection> weak = weak_from_this();
    platform::MainLoop::main().post([weak, generation] {
        auto self = weak.lock();
        if (self && self->listening_ && self->listenGeneration_ == generation) self->beginListening();
    });
}

void KVDongleConnection::beginListening() {
    // The flag pairs one setActive with one setInActive, however often listening is started before
    // it is stopped.
    if (!holdsAudioSession_) {
        if (auto session = KVAudioSessionModule::sharedKVAudioSessionModule()) session->setActive();
        holdsAudioSession_ = true;
    }
    startRecorder();
    routeWatch_ = platform::AudioSession::shared().route().observe(
        [this](const std::string&, const std::string&) { setIsDongleConnected(dongleConnected()); });
    // Tells the delegate the present state at once, without waiting for the route to change.
    setIsDongleConnected(dongleConnected());
    registerNotifications();
}

void KVDongleConnection::stopListening() {
    listening_ = false;
    // Makes a start that is posted but has not run yet void.
    ++listenGeneration_;
    // Observers go before the recorder stops: the end of an interruption would otherwise start it
    // again, and a route change could report the receiver connected after the stop.
    observers_.clear();
    routeWatch_.reset();
    if (recorder_) recorder_->StopRecord();
    if (holdsAudioSession_) {
        holdsAudioSession_ = false;
        if (auto session = KVAudioSessionModule::sharedKVAudioSessionModule()) session->setInActive();
    }
    // Must come before the lock below, since delegate() takes the same mutex.
    setIsDongleConnected(false);
    std::lock_guard lock(mutex_);
    code_.clear();
    heartRateArray_.clear();
}

void KVDongleConnection::startRecorder() {
    if (recorder_) recorder_->StartRecord(kSampleRate);
}

void KVDongleConnection::registerNotifications() {
    auto& center = platform::NotificationCenter::defaultCenter();
    // A repeated start replaces the observers, so no notification is handled twice.
    observers_.clear();
    center.observe(observers_, kNotifyAudioSessionBeginInterruption, nullptr, [this](const platform::Notification&) {
        if (recorder_) recorder_->StopRecord();
    });
    center.observe(observers_, kNotifyAudioSessionEndInterruption, nullptr,
                   [this](const platform::Notification&) { startRecorder(); });
    // The web service's settings may bring another threshold.
    center.observe(observers_, kNotifySettingsData, nullptr, [this](const platform::Notification&) { readNoiseThreshold(); });
}

void KVDongleConnection::readNoiseThreshold() {
    // Without settings the threshold read before stays in force.
    if (auto settings = KVFramework::sharedKVFramework()->settings()) noiseThreshold_ = settings->hrmDongleNoiseThreshold();
}

// Asks the recorder and not listening_, so on a first start it is still false until the posted
// start has run.
bool KVDongleConnection::isListening() const { return recorder_ && recorder_->isRunning(); }

bool KVDongleConnection::isPairing() const {
    std::lock_guard lock(mutex_);
    return isPairingActive_;
}

void KVDongleConnection::setIsDongleConnected(bool connected) {
    isDongleConnected_ = connected;
    if (auto d = delegate()) d->dongleStatusChangedToConnected(connected);
}

bool KVDongleConnection::dongleConnected() {
    const std::string& route = platform::AudioSession::shared().route().get();
    // Only the route's name is tested: a plain wired headset counts as connected just as the
    // receiver does.
    return route == "MicrophoneWired" || route == "HeadsetInOut" || route == "Headphone";
}

void KVDongleConnection::pair() {
    std::lock_guard lock(mutex_);
    isPairingActive_ = true;
    detectedIdArray_.clear();
    // Restarts the clock that the pairing timeout is measured on. It advances with decoded buffers
    // only, so a pairing does not time out while no audio arrives.
    seconds_ = 0;
    lastHRTime_.reset();
}

void KVDongleConnection::connectToId(std::int32_t strapId) {
    std::lock_guard lock(mutex_);
    // With -1 each pulse counts as a beat; any other id makes the decoder wait for that strap's
    // code.
    strapId_ = strapId;
    seconds_ = 0;
    lastHRTime_.reset();
    // Rates of the strap used before must not enter the new one's average.
    heartRateArray_.clear();
}

std::int32_t KVDongleConnection::strapId() const {
    std::lock_guard lock(mutex_);
    return strapId_;
}

void KVDongleConnection::setStrapId(std::int32_t strapId) {
    std::lock_guard lock(mutex_);
    // Changes the id alone; connectToId also restarts the clock and the averaging.
    strapId_ = strapId;
}

std::shared_ptr<KVDongleConnectionDelegate> KVDongleConnection::delegate() const {
    std::lock_guard lock(mutex_);
    return delegate_.lock();
}

void KVDongleConnection::setDelegate(std::weak_ptr<KVDongleConnectionDelegate> delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
}

bool KVDongleConnection::numberOfValuesForAveraging(std::int32_t count) {
    // A refused count, such as 0 or 51, leaves the earlier one in place.
    if (count < 1 || count > 50) return false;
    std::lock_guard lock(mutex_);
    numberOfAverage_ = count;
    return true;
}

std::int64_t KVDongleConnection::currentTimeInMilliseconds() { return platform::MainLoop::main().nowMs(); }

std::int32_t KVDongleConnection::heartRate() const {
    std::lock_guard lock(mutex_);
    return heartRate_;
}

float KVDongleConnection::pulsePerMinute() const {
    std::lock_guard lock(mutex_);
    return pulsePerMinute_;
}

double KVDongleConnection::streamSeconds() const {
    std::lock_guard lock(mutex_);
    return seconds_;
}

std::size_t KVDongleConnection::pendingGaps() const {
    std::lock_guard lock(mutex_);
    return code_.size();
}

// ---- the code table

std::int32_t KVDongleConnection::code(const std::deque<double>& gaps) {
    if (gaps.size() < 2) return -1;
    // The newest gap picks the row and the one before it the column: 0.10 then 0.06 gives base 4
    // plus column 1, id 5.
    const double last = gaps[gaps.size() - 1], previous = gaps[gaps.size() - 2];
    const auto row = std::find_if(std::begin(kRows), std::end(kRows),
                                  [last](const RowCode& r) { return std::abs(last - r.gap) <= kCodeTolerance; });
    if (row == std::end(kRows)) return -1;
    for (std::int32_t column = 0; column < 4; ++column)
        if (std::abs(previous - kColumns[column]) <= kCodeTolerance) return row->base + column;
    return -1;
}

double KVDongleConnection::rowCodeWidth(std::int32_t strapId) {
    if (strapId < 0 || strapId > 15) strapId = kFallbackStrapId;
    // Integer division rounds the id down to its row's base: 13 becomes 12, whose gap is 0.04.
    for (const auto& r : kRows)
        if (strapId / 4 * 4 == r.base) return r.gap;
    return kRows[2].gap;
}

double KVDongleConnection::columnCodeWidth(std::int32_t strapId) {
    if (strapId < 0 || strapId > 15) strapId = kFallbackStrapId;
    return kColumns[strapId % 4];
}

bool KVDongleConnection::compareColumnCode(const std::deque<double>& gaps, double columnGap) {
    // The first gap only leads up to the group and is never summed, so a column gap and a row gap
    // need three entries. This also keeps the unsigned index below from wrapping.
    if (gaps.size() < 3) return false;
    double sum = 0;
    for (std::size_t i = gaps.size() - 2; i >= 1; --i) {
        // Summing backwards finds a column gap that a stray pulse has split: with 0.9, 0.03, 0.07,
        // 0.06 and a column of 0.10, the sum reaches 0.07 + 0.03 = 0.10.
        sum += gaps[i];
        if (std::abs(sum - columnGap) <= kCodeTolerance) return true;
    }
    return false;
}

std::vector<std::int32_t> KVDongleConnection::sortStrapIds(const std::vector<std::int32_t>& detectedIds) {
    std::vector<StrapIdProbability> counters;
    // The index equals the id, so a vote is counted by direct access; ids outside the range, -1
    // among them, are dropped.
    for (std::int32_t id = 0; id < kVoteCounters; ++id) counters.emplace_back(id);
    for (std::int32_t id : detectedIds)
        if (id >= 0 && id < kVoteCounters) counters[std::size_t(id)].incrementProbability();
    // Stable, so ids with equal votes stay in ascending order: 5, 5, 3 ranks as 5, 3, and 7, 2 as
    // 2, 7.
    std::stable_sort(counters.begin(), counters.end(),
                     [](const StrapIdProbability& a, const StrapIdProbability& b) { return a.probability() > b.probability(); });
    std::vector<std::int32_t> ranked;
    for (const auto& c : counters)
        if (c.probability() > 0) ranked.push_back(c.strapId());
    return ranked;
}

// ---- decoding (capture thread)

void KVDongleConnection::processDataWithSizeAndSampleStartTime(const std::int16_t* samples, std::uint32_t count,
                                                               std::uint64_t timestampMs, double sampleRate) {
    if (!samples || count == 0 || !(sampleRate > 0)) return;
    // A buffer is at most a few seconds: counts fit in 32 bits as signed numbers.
    const auto n = static_cast<std::int32_t>(std::min<std::uint32_t>(count, 1u << 30));
    const auto t = static_cast<std::int64_t>(timestampMs);
    // Results are collected under the lock and told after it, so the delegate may call back into
    // the decoder, for instance to connect to the strap just paired.
    std::vector<Report> reports;
    std::shared_ptr<KVDongleConnectionDelegate> listener;
    {
        std::lock_guard lock(mutex_);
        if (previousSampledTime_ == 0) {
            previousSampledTime_ = t;  // the first buffer after a start only sets the time base
            return;
        }
        if (isPairingActive_) {
            processPairing(samples, n, t, sampleRate, reports);
        } else {
            processHeartrate(samples, n, t, sampleRate, reports);
        }
        listener = delegate_.lock();
    }
    if (!listener) return;
    for (const auto& r : reports) {
        if (r.pairing) {
            listener->pairingFinished(r.strapIds);
        } else {
            listener->heartBeat(r.beatsPerMinute);
        }
    }
}

void KVDongleConnection::processHeartrate(const std::int16_t* samples, std::int32_t n, std::int64_t t, double rate,
                                          std::vector<Report>& reports) {
    // previousSampledTime_ is the time of the last buffer with a counted beat. It is not moved
    // here, so a rate of 0 is told for each further buffer until a beat is found.
    if (t - previousSampledTime_ > kSilenceMs) {
        heartRateArray_.clear();
        pulsePerMinute_ = 0;
        heartRate_ = 0;
        reports.push_back({false, 0, {}});
    }
    const double duration = n / rate;
    if (samplesToSkip_ >= n) {
        samplesToSkip_ -= n;
        seconds_ += duration;  // the buffer passed in the dead time: its time still counts
        return;
    }
    if (samplesToSkip_ < 0) samplesToSkip_ = 0;
    // Read once, so one threshold applies to the whole buffer.
    const std::int32_t threshold = noiseThreshold_;
    const std::int64_t dead = deadTimeSamples(strapId_ == -1 ? kUncodedDeadTimeSamples : kCodedDeadTimeSamples, rate);
    for (std::int64_t i = samplesToSkip_; i < n;) {
        samplesToSkip_ = 0;
        if (std::abs(std::int32_t(samples[i])) < threshold) {
            ++i;
            continue;
        }
        const std::int64_t j = i + dead;
        // What is left of the dead time runs on into the next buffer: with 1000 samples, a pulse
        // at 900 and a dead time of 300, scanning resumes there at sample 200. A negative value
        // means it ended inside this buffer.
        samplesToSkip_ = j - n;
        // The dead time shifts each pulse by the same amount and so cancels out in the gaps.
        // Adding seconds_ lets a gap span two buffers.
        const double pulseTime = double(j) / rate + seconds_;  // at the end of the dead time
        if (strapId_ == -1) {
            previousSampledTime_ = t;
            updateHeartRateWithCurrentHRTimeAndTime(pulseTime, t);
        } else {
            codedBeat(pulseTime, t);
        }
        i = j + 1;
    }
    seconds_ += duration;
    // Told once per buffer, not per beat, and from the average; a rate outside the range is not
    // told.
    if (heartRate_ >= kMinReported && heartRate_ <= kMaxReported) reports.push_back({false, heartRate_, {}});
}

void KVDongleConnection::codedBeat(double pulseTime, std::int64_t t) {
    const double gap = pulseTime - lastCodeTime_;
    lastCodeTime_ = pulseTime;
    appendGap(gap);
    // A gap of the strap's row width closes a group. The group is dropped even if its column does
    // not match, so the next gap becomes the leading one of a new group.
    if (std::abs(gap - rowCodeWidth(strapId_)) < kCodeTolerance && code_.size() >= 2) {
        if (compareColumnCode(code_, columnCodeWidth(strapId_))) {
            updateHeartRateWithCurrentHRTimeAndTime(pulseTime, t);
            previousSampledTime_ = t;
        }
        code_.clear();
    }
}

// A gap can be negative, because a restart sets seconds_ to 0 but leaves lastCodeTime_; the span
// therefore adds magnitudes.
void KVDongleConnection::appendGap(double gap) {
    code_.push_back(gap);
    // The span behind the newest pulse, without the oldest gap (which only leads up to a group).
    auto span = [this] {
        return std::accumulate(code_.begin() + 1, code_.end(), 0.0, [](double s, double g) { return s + std::abs(g); });
    };
    while (code_.size() > 3 && span() > kCodeWindowSeconds) code_.pop_front();
}

void KVDongleConnection::updateHeartRateWithCurrentHRTimeAndTime(double beatTime, std::int64_t t) {
    // The first beat after the clock started has nothing before it to be measured from.
    if (!lastHRTime_) {
        lastHRTime_ = beatTime;
        return;
    }
    const double gap = beatTime - *lastHRTime_;
    // A gap of 0.8 s gives 75 beats per minute. After a shorter gap than allowed, the earlier beat
    // stays the one to measure from.
    if (gap > kMinBeatGapSeconds) {
        pulsePerMinute_ = static_cast<float>(60.0 / gap);
        lastHRTime_ = beatTime;
    }
    if (heartRateIsValid()) {
        heartRateArray_.push_back(pulsePerMinute_);
        lastValidHRTime_ = t;
    } else if (t - lastValidHRTime_ > kClearAverageMs) {
        // When no rate has been accepted for this long, the average is given up. Otherwise a heart
        // rate that really moved away from it would be rejected for good.
        heartRateArray_.clear();
        heartRate_ = 0;
    }
    if (heartRateArray_.size() < kBeatsBeforeAverage) return;
    if (heartRateArray_.size() > kAveragingWindow) heartRateArray_.pop_front();
    float sum = 0;
    for (float r : heartRateArray_) sum += r;
    heartRate_ = static_cast<std::int32_t>(std::lround(sum / static_cast<float>(heartRateArray_.size())));
}

bool KVDongleConnection::heartRateIsValid() const {
    if (!(pulsePerMinute_ > kMinPlausibleRate && pulsePerMinute_ < kMaxPlausibleRate)) return false;
    // Without a usable average there is nothing to compare with, so any plausible rate is taken;
    // later ones must stay within kMaxJump of the average.
    if (heartRate_ < kNoAverageBelow) return true;
    return std::abs(pulsePerMinute_ - static_cast<float>(heartRate_)) <= kMaxJump;
}

void KVDongleConnection::processPairing(const std::int16_t* samples, std::int32_t n, std::int64_t t, double rate,
                                        std::vector<Report>& reports) {
    const double duration = n / rate;
    if (seconds_ > kPairingTimeoutSeconds) {
        isPairingActive_ = false;
        // A list holding only -1 tells the delegate that no strap was found.
        reports.push_back({true, 0, {-1}});
        seconds_ += duration;
        return;
    }
    if (samplesToSkip_ >= n) {
        samplesToSkip_ -= n;
        seconds_ += duration;
        return;
    }
    if (samplesToSkip_ < 0) samplesToSkip_ = 0;
    const std::int32_t threshold = noiseThreshold_;
    const std::int64_t dead = deadTimeSamples(kCodedDeadTimeSamples, rate);
    for (std::int64_t i = samplesToSkip_; i < n;) {
        samplesToSkip_ = 0;
        if (std::abs(std::int32_t(samples[i])) < threshold) {
            ++i;
            continue;
        }
        // Any pulse counts as a sign of life here, so heart-rate decoding does not start with a
        // silence report right after a pairing.
        previousSampledTime_ = t;
        const std::int64_t j = i + dead;
        samplesToSkip_ = j - n;
        const double pulseTime = double(j) / rate + seconds_;
        const double gap = pulseTime - lastCodeTime_;
        appendGap(gap);
        if (gap < kPairingGroupGap && code_.size() >= 2) {
            // Overwrites the id that heart-rate decoding uses, with -1 when the gaps match no
            // strap.
            strapId_ = code(code_);
            if (strapId_ != -1) {
                detectedIdArray_.push_back(strapId_);
                if (detectedIdArray_.size() >= kPairingAgreement) {
                    // Three equal ids in a row are needed, so kPairingAgreement must be at least 3
                    // for these reads. If they differ, the oldest is dropped and the next id
                    // decides again.
                    if (detectedIdArray_[0] == detectedIdArray_[1] && detectedIdArray_[1] == detectedIdArray_[2]) {
                        isPairingActive_ = false;
                        reports.push_back({true, 0, sortStrapIds(detectedIdArray_)});
                        seconds_ += duration;  // the rest of the buffer is not scanned, but its time passes
                        return;
                    }
                    detectedIdArray_.erase(detectedIdArray_.begin());
                }
            }
            code_.clear();
        }
        lastCodeTime_ = pulseTime;
        i = j + 1;
    }
    seconds_ += duration;
}
