/*
 * Packs writes into one run of 64-bit words and later replays them into prepared statements.
 * Adding a write appends a header, its kinds and its values, and moves its texts to a list shared
 * by the group. An Entry points into those buffers, so it must not be used after a further add, a
 * clear or a swap.
 */
#include "app/database/DBWrite.h"

#include <cstring>

namespace {

constexpr std::size_t kHeaderWords = 4;

// Rounds up to whole words, so the values that follow stay aligned: 8 kinds take 1 word, 9 take 2.
std::size_t kindWords(std::size_t count) { return (count + 7) / 8; }

}  // namespace

void DBWriteGroup::add(DBWrite&& write) {
    const auto count = static_cast<std::size_t>(write.count_);
    starts_.push_back(static_cast<std::uint32_t>(words_.size()));
    const std::size_t at = words_.size();
    // A write of 17 parameters takes 4 + 3 + 17 = 24 words. The pointer below is taken after this
    // resize, which may move the buffer.
    words_.resize(at + kHeaderWords + kindWords(count) + count);
    std::uint64_t* w = words_.data() + at;
    w[0] = reinterpret_cast<std::uintptr_t>(write.sql_);
    w[1] = reinterpret_cast<std::uintptr_t>(write.method_);
    // Entry's accessors undo exactly this layout, so both must change together.
    w[2] = count | (std::uint64_t{write.replaceable_} << 8) | (std::uint64_t{write.multiRow_} << 9) |
           (std::uint64_t{write.runningRide_} << 10) |
           (std::uint64_t{static_cast<std::uint32_t>(write.session_)} << 32);
    w[3] = static_cast<std::uint64_t>(write.replaceKey_);
    std::uint64_t* kinds = w + kHeaderWords;
    std::fill_n(kinds, kindWords(count), 0);
    std::memcpy(kinds, write.kinds_, count);
    std::uint64_t* values = kinds + kindWords(count);
    // Points and samples carry no text: their values are copied as they are.
    if (write.texts_.empty()) {
        std::memcpy(values, write.bits_, count * sizeof(std::uint64_t));
        return;
    }
    // Text indexes are shifted from the write's list to the group's: with 3 texts already held,
    // the write's index 1 becomes 4.
    const std::size_t firstText = texts_.size();
    for (std::size_t i = 0; i < count; ++i)
        values[i] = write.kinds_[i] == DBWrite::Kind::Text ? firstText + write.bits_[i] : write.bits_[i];
    for (auto& t : write.texts_) texts_.push_back(std::move(t));
}

void DBWriteGroup::Entry::bindTo(DBStatement& st, int first, BoundValues* bound) const {
    const std::size_t count = words_[2] & 0xff;
    const auto* kinds = reinterpret_cast<const DBWrite::Kind*>(words_ + kHeaderWords);
    const std::uint64_t* values = words_ + kHeaderWords + kindWords(count);
    std::uint8_t* heldKinds = nullptr;
    std::uint64_t* heldBits = nullptr;
    // If the statement has too few parameters for the span, the pointers stay null and every value
    // is bound.
    if (bound) bound->span(first, count, heldKinds, heldBits);
    // Straight to SQLite: this runs for every value of every point and sample.
    sqlite3_stmt* h = st.handle();
    for (std::size_t i = 0; i < count; ++i) {
        const DBWrite::Kind kind = kinds[i];
        const std::uint64_t v = values[i];
        if (heldKinds) {
            const auto k = static_cast<std::uint8_t>(kind);
            // Compares raw bits, so 0.0 and -0.0 count as different and are bound again.
            if (heldKinds[i] == k && heldBits[i] == v) continue;
            // A text's value is its place in one group's list: never the same across groups.
            heldKinds[i] = kind == DBWrite::Kind::Text ? BoundValues::kUnknown : k;
            heldBits[i] = v;
        }
        // For a second row of 17 parameters, first is 18, so i = 2 binds parameter 20.
        const int index = static_cast<int>(i) + first;
        switch (kind) {
            case DBWrite::Kind::Integer: sqlite3_bind_int64(h, index, static_cast<sqlite3_int64>(v)); break;
            case DBWrite::Kind::Real: sqlite3_bind_double(h, index, std::bit_cast<double>(v)); break;
            case DBWrite::Kind::Text: st.bindText(index, std::string_view((*texts_)[v])); break;
            case DBWrite::Kind::Null: sqlite3_bind_null(h, index); break;
        }
    }
}
