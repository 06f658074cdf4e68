#include "app/database/DBWrite.h"

#include <cstring>

namespace {

constexpr std::size_t kHeaderWords = 4;

std::size_t kindWords(std::size_t count) { return (count + 7) / 8; }

}  // namespace

void DBWriteGroup::add(DBWrite&& write) {
    const auto count = static_cast<std::size_t>(write.count_);
    starts_.push_back(static_cast<std::uint32_t>(words_.size()));
    const std::size_t at = words_.size();
    words_.resize(at + kHeaderWords + kindWords(count) + count);
    std::uint64_t* w = words_.data() + at;
    w[0] = reinterpret_cast<std::uintptr_t>(write.sql_);
    w[1] = reinterpret_cast<std::uintptr_t>(write.method_);
    w[2] = count | (std::uint64_t{write.replaceable_} << 8) | (std::uint64_t{write.multiRow_} << 9);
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
    const std::size_t firstText = texts_.size();
    for (std::size_t i = 0; i < count; ++i)
        values[i] = write.kinds_[i] == DBWrite::Kind::Text ? firstText + write.bits_[i] : write.bits_[i];
    for (auto& t : write.texts_) texts_.push_back(std::move(t));
}

void DBWriteGroup::Entry::bindTo(DBStatement& st, int first, BoundValues* bound) const {
    const std::size_t count = words_[2] & 0xff;
    const auto* kinds = reinterpret_cast<const DBWrite::Kind*>(words_ + kHeaderWords);
    const std::uint64_t* values = words_ + kHeaderWords + kindWords(count);
    for (std::size_t i = 0; i < count; ++i) {
        const int index = static_cast<int>(i) + first;
        if (bound && bound->holds(index, kinds[i], values[i])) continue;
        switch (kinds[i]) {
            case DBWrite::Kind::Integer: st.bindInt64(index, static_cast<std::int64_t>(values[i])); break;
            case DBWrite::Kind::Real: st.bindDouble(index, std::bit_cast<double>(values[i])); break;
            case DBWrite::Kind::Text: st.bindText(index, std::string_view((*texts_)[values[i]])); break;
            case DBWrite::Kind::Null: st.bindNull(index); break;
        }
    }
}
