/*
 * Turns the bytes of heart rate and cycling notifications into readings. The decoders walk a value
 * with a cursor, and the leading flag byte decides which fields follow. The accumulators carry
 * counts and times from one notification to the next, so they must be fed in order of arrival.
 */
#include "platform/sensors/BleMeasurements.h"

#include <algorithm>
#include <cmath>

namespace platform::sensors::ble {

namespace {

// Little-endian cursor over a value it does not own. The read methods check no bounds, so has()
// must be asked first.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    bool has(std::size_t n) const { return pos_ + n <= bytes_.size(); }
    std::uint8_t u8() { return bytes_[pos_++]; }
    std::uint16_t u16() {
        const auto v = static_cast<std::uint16_t>(bytes_[pos_] | (bytes_[pos_ + 1] << 8));
        pos_ += 2;
        return v;
    }
    std::uint32_t u32() {
        const std::uint32_t v = static_cast<std::uint32_t>(bytes_[pos_]) | (static_cast<std::uint32_t>(bytes_[pos_ + 1]) << 8) |
                                (static_cast<std::uint32_t>(bytes_[pos_ + 2]) << 16) | (static_cast<std::uint32_t>(bytes_[pos_ + 3]) << 24);
        pos_ += 4;
        return v;
    }
    std::size_t left() const { return bytes_.size() - pos_; }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

}  // namespace

std::optional<HeartRateMeasurement> decodeHeartRateMeasurement(std::span<const std::uint8_t> value) {
    Reader r(value);
    if (!r.has(1)) return std::nullopt;
    const std::uint8_t flags = r.u8();
    HeartRateMeasurement m;
    if (flags & 0x01) {
        if (!r.has(2)) return std::nullopt;
        m.heartRate = r.u16();
    } else {
        if (!r.has(1)) return std::nullopt;
        m.heartRate = r.u8();
    }
    // Bit 0x04 says that contact is reported at all, bit 0x02 what is reported; without 0x04 the
    // field stays empty rather than false.
    if (flags & 0x04) m.sensorContact = (flags & 0x02) != 0;
    if (flags & 0x08) {
        if (!r.has(2)) return std::nullopt;
        m.energyExpended = r.u16();
    }
    if (flags & 0x10) {
        // Intervals are two bytes long, so an odd byte left over means a damaged value.
        if (r.left() % 2 != 0) return std::nullopt;
        while (r.has(2)) m.rrIntervals.push_back(r.u16());
    }
    return m;
}

std::optional<CscMeasurement> decodeCscMeasurement(std::span<const std::uint8_t> value) {
    Reader r(value);
    if (!r.has(1)) return std::nullopt;
    const std::uint8_t flags = r.u8();
    CscMeasurement m;
    if (flags & 0x01) {
        // Count and event time are required together, four bytes and two, so either both are set
        // or neither.
        if (!r.has(6)) return std::nullopt;
        m.wheelRevolutions = r.u32();
        m.lastWheelEventTime = r.u16();
    }
    if (flags & 0x02) {
        if (!r.has(4)) return std::nullopt;
        m.crankRevolutions = r.u16();
        m.lastCrankEventTime = r.u16();
    }
    return m;
}

std::optional<CscFeature> decodeCscFeature(std::span<const std::uint8_t> value) {
    if (value.size() < 2) return std::nullopt;
    return CscFeature{(value[0] & 0x01) != 0, (value[0] & 0x02) != 0};
}

std::int32_t sensorCodeForCscFeature(const CscFeature& f) {
    if (f.wheel && !f.crank) return kCodeSpeed;
    if (f.crank && !f.wheel) return kCodeCadence;
    // A feature value that names neither kind ends here too.
    return kCodeSpeedCadence;
}

std::string decodeString(std::span<const std::uint8_t> value) { return std::string(value.begin(), value.end()); }

std::optional<double> revolutionsPerMinute(std::uint32_t revolutions, std::uint16_t previousEventTime, std::uint16_t eventTime) {
    // The 16-bit difference carries across the wrap: from 65000 to 488 is 1024 ticks, one second,
    // so 2 revolutions give 120 rpm.
    const auto ticks = static_cast<std::uint16_t>(eventTime - previousEventTime);
    if (ticks == 0) return std::nullopt;
    return revolutions * 60.0 * kTicksPerSecond / ticks;
}

HeartrateData HeartRateAccumulator::add(const HeartRateMeasurement& m, double receivedAt) {
    // The first notification has no predecessor, and a clock that went back counts as no time
    // passed.
    const double elapsed = started_ ? std::max(0.0, receivedAt - lastReceived_) : 0.0;
    started_ = true;
    lastReceived_ = receivedAt;
    if (!m.rrIntervals.empty()) {
        for (std::uint16_t rr : m.rrIntervals) {
            ++beats_;
            beatTime_ = static_cast<std::uint16_t>(beatTime_ + rr);
        }
        // The intervals have counted the beats, so the estimated fraction is dropped.
        phase_ = 0;
    } else if (m.heartRate > 0) {
        const double perSecond = m.heartRate / 60.0;
        // At 90 beats per minute one second adds 1.5: one beat is counted, 0.5 stays in phase_,
        // and the last beat is placed 0.5 / 1.5 = 0.33 s before receivedAt.
        phase_ += perSecond * elapsed;
        if (phase_ >= 1.0) {
            const double whole = std::floor(phase_);
            beats_ += static_cast<std::uint32_t>(whole);
            phase_ -= whole;
            const double lastBeat = receivedAt - phase_ / perSecond;
            beatTime_ = static_cast<std::uint16_t>(static_cast<std::int64_t>(std::llround(lastBeat * kTicksPerSecond)) & 0xffff);
        }
    }
    // Clamped, since a plain cast would turn 300 into 44.
    return HeartrateData{static_cast<std::uint8_t>(std::min<std::uint16_t>(m.heartRate, 255)), beats_, beatTime_};
}

void CscAccumulator::add(const CscMeasurement& m, double receivedAt, SensorData& data) {
    if (m.wheelRevolutions && m.lastWheelEventTime) {
        // Unsigned subtraction covers the wrap: 4294967295 to 1 is a step of 2. A count falling
        // from 100 to 90 gives a huge step, which the limit refuses.
        if (const std::uint32_t step = lastWheel_ ? *m.wheelRevolutions - *lastWheel_ : 0; step > 0 && step <= kMaxWheelStep) {
            if (auto rpm = revolutionsPerMinute(step, lastWheelTime_, *m.lastWheelEventTime); rpm && *rpm <= kMaxWheelRpm)
                wheelRpm_ = static_cast<std::uint16_t>(std::round(*rpm));
        }
        // Taken over even when the step was refused, so the next step is measured from the new
        // count.
        lastWheel_ = m.wheelRevolutions;
        lastWheelTime_ = *m.lastWheelEventTime;
        data.wheel = WheelData{*m.wheelRevolutions, wheelRpm_, receivedAt};
    }
    if (m.crankRevolutions && m.lastCrankEventTime) {
        if (!lastCrank_) {
            // The total begins at the sensor's own count.
            crankTotal_ = *m.crankRevolutions;
        } else if (const auto step = static_cast<std::uint16_t>(*m.crankRevolutions - *lastCrank_);
                   step > 0 && step <= kMaxCrankStep) {
            // The step is taken in 16 bits and added in 32: 65535 to 2 adds 3.
            crankTotal_ += step;
            if (auto rpm = revolutionsPerMinute(step, lastCrankTime_, *m.lastCrankEventTime); rpm && *rpm <= kMaxCrankRpm)
                crankRpm_ = static_cast<std::uint8_t>(std::round(*rpm));
        }
        lastCrank_ = m.crankRevolutions;
        lastCrankTime_ = *m.lastCrankEventTime;
        data.crank = CrankData{crankTotal_, crankRpm_, receivedAt};
    }
}

}  // namespace platform::sensors::ble
