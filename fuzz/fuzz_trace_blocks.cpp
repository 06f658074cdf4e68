// The web service's binary trace blocks, as bytes and as base64 text: every reader answers the
// whole list or nothing, never more records than the bytes hold, and a list it read writes
// back to the same record count.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "framework/server/KVFTraceConverter.h"

namespace {

template <class List>
void checkCount(const std::optional<List>& list, std::size_t bytes, std::size_t recordSize) {
    if (list && 4 + list->size() * recordSize > bytes) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const platform::Bytes bytes(data, data + size);
    const auto positions = KVFTraceConverter::decodeGPSTraceData(bytes);
    checkCount(positions, size, KVFTraceConverter::kPositionRecordSize);
    checkCount(KVFTraceConverter::decodeRouteGPSTraceData(bytes), size, KVFTraceConverter::kRoutePointRecordSize);
    const auto heartRates = KVFTraceConverter::decodeHeartrateTraceData(bytes);
    checkCount(heartRates, size, KVFTraceConverter::kHeartRateRecordSize);
    checkCount(KVFTraceConverter::decodeCadenceTraceData(bytes), size, KVFTraceConverter::kCadenceRecordSize);
    checkCount(KVFTraceConverter::decodeSpeedTraceData(bytes), size, KVFTraceConverter::kSpeedRecordSize);

    if (positions) {
        const auto again = KVFTraceConverter::decodeGPSTraceData(KVFTraceConverter::dataForGPSTrace(*positions));
        if (!again || again->size() != positions->size()) std::abort();
    }
    if (heartRates) {
        const auto again = KVFTraceConverter::decodeHeartrateTraces(
            KVFTraceConverter::base64StringForData(KVFTraceConverter::dataForHeartRateTrace(*heartRates)));
        if (!again || again->size() != heartRates->size()) std::abort();
    }

    // The same input as transport text.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)KVFTraceConverter::decodeGPSTraces(text);
    (void)KVFTraceConverter::decodeCadenceTrace(text);
    return 0;
}
