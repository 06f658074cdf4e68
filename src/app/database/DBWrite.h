#pragma once
// A write taken down with its values when it is asked for, stepped later on the database's
// queue (grouped writes) or at once. The bind calls are DBStatement's, so one piece of binding
// code serves both, and the values are copied: the caller may change its objects meanwhile.
//
// A DBWrite is built on the caller's stack; a DBWriteGroup keeps many of them packed in one
// reused buffer (a point takes 24 words), so handing a write over allocates nothing once the
// buffer has grown, and only texts allocate.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/database/DBStatement.h"

class DBWrite {
public:
    static constexpr int kMaxParameters = 40;
    static_assert(kMaxParameters <= 0xff, "a group keeps the count in one byte");

    // `sql` and `method` are string constants (they outlive the write); a failure of a write
    // without a method is answered, not reported.
    DBWrite(const char* sql, const char* method) : sql_(sql), method_(method) {}

    void bindInt(int index, std::int32_t v) { bindInt64(index, v); }
    void bindInt64(int index, std::int64_t v) {
        if (at(index)) set(index, Kind::Integer, static_cast<std::uint64_t>(v));
    }
    void bindDouble(int index, double v) {
        if (at(index)) set(index, Kind::Real, std::bit_cast<std::uint64_t>(v));
    }
    void bindText(int index, const std::optional<std::string>& v) {
        if (!v) return bindNull(index);
        if (at(index)) {
            texts_.push_back(*v);
            set(index, Kind::Text, texts_.size() - 1);
        }
    }
    void bindTextOrNull(int index, const std::string& v) {  // empty binds NULL
        if (v.empty()) return bindNull(index);
        bindText(index, v);
    }
    void bindNull(int index) {
        if (at(index)) set(index, Kind::Null, 0);
    }

    // A later write of the same statement and key makes this one redundant (an update that
    // sets a whole row), so a group steps only the last of them.
    void setReplaceKey(std::int64_t key) {
        replaceKey_ = key;
        replaceable_ = true;
    }
    bool replaceable() const { return replaceable_; }
    std::int64_t replaceKey() const { return replaceKey_; }

    // One row of an `INSERT ... VALUES (...)`: the rows of one statement in a group may be
    // stepped as one statement of many rows, which costs SQLite far less per row.
    void setMultiRow() { multiRow_ = true; }

    // A write of the ride being recorded (a point, a sample, a save while it runs): once one of
    // them failed, the ride's later ones are left out, so that what is stored of it stays the
    // ride up to that moment.
    void setRunningRide(std::int32_t sessionId) {
        runningRide_ = true;
        session_ = sessionId;
    }

    const char* sql() const { return sql_; }
    const char* method() const { return method_; }

private:
    friend class DBWriteGroup;
    enum class Kind : std::uint8_t { Null, Integer, Real, Text };

    // Statements of ours have at most kMaxParameters parameters; a parameter skipped over is NULL.
    bool at(int index) {
        if (index < 1 || index > kMaxParameters) return false;
        while (count_ < index) set(++count_, Kind::Null, 0);
        return true;
    }
    void set(int index, Kind kind, std::uint64_t bits) {
        kinds_[index - 1] = kind;
        bits_[index - 1] = bits;
    }

    const char* sql_;
    const char* method_;
    int count_ = 0;
    bool replaceable_ = false;
    bool multiRow_ = false;
    bool runningRide_ = false;
    std::int32_t session_ = -1;
    std::int64_t replaceKey_ = 0;
    // Left uninitialised past count_: a write is built for every point and sample.
    Kind kinds_[kMaxParameters];
    std::uint64_t bits_[kMaxParameters];  // integer, double bits, or index into texts_
    std::vector<std::string> texts_;
};

// Writes packed one after another, in the order they were added.
class DBWriteGroup {
public:
    // The values a kept statement's parameters hold. SQLite keeps bound values across a rewind,
    // so a value equal to the one a parameter already holds (the ride's id in every row, a
    // constant column) is not bound again.
    class BoundValues {
    public:
        explicit BoundValues(int parameters = 0)
            : kinds_(static_cast<std::size_t>(parameters), kUnknown), bits_(static_cast<std::size_t>(parameters)) {}
        void forget() { std::fill(kinds_.begin(), kinds_.end(), kUnknown); }
        // What parameters first..first+count-1 hold, in place; false when the statement has fewer.
        bool span(int first, std::size_t count, std::uint8_t*& kinds, std::uint64_t*& bits) {
            const auto at = static_cast<std::size_t>(first - 1);
            if (first < 1 || at + count > kinds_.size()) return false;
            kinds = kinds_.data() + at;
            bits = bits_.data() + at;
            return true;
        }
        static constexpr std::uint8_t kUnknown = 0xff;

    private:
        std::vector<std::uint8_t> kinds_;
        std::vector<std::uint64_t> bits_;
    };

    // One write of the group, read in place.
    class Entry {
    public:
        const char* sql() const { return reinterpret_cast<const char*>(words_[0]); }
        const char* method() const { return reinterpret_cast<const char*>(words_[1]); }
        bool replaceable() const { return (words_[2] >> 8) & 1; }
        bool multiRow() const { return (words_[2] >> 9) & 1; }
        bool runningRide() const { return (words_[2] >> 10) & 1; }
        std::int32_t session() const { return static_cast<std::int32_t>(static_cast<std::uint32_t>(words_[2] >> 32)); }
        std::int64_t replaceKey() const { return static_cast<std::int64_t>(words_[3]); }
        int parameterCount() const { return static_cast<int>(words_[2] & 0xff); }
        // Binds the values to the parameters from `first` on (a later row of a many-row statement);
        // with `bound`, only those the statement does not hold already.
        void bindTo(DBStatement& st, int first = 1, BoundValues* bound = nullptr) const;

    private:
        friend class DBWriteGroup;
        Entry(const std::uint64_t* words, const std::vector<std::string>* texts) : words_(words), texts_(texts) {}
        const std::uint64_t* words_;
        const std::vector<std::string>* texts_;
    };

    DBWriteGroup() = default;
    DBWriteGroup(DBWrite&& write) { add(std::move(write)); }  // NOLINT: a single write is a group

    void add(DBWrite&& write);
    std::size_t size() const { return starts_.size(); }
    bool empty() const { return starts_.empty(); }
    Entry operator[](std::size_t i) const { return Entry(words_.data() + starts_[i], &texts_); }
    // Keeps the buffers for the next writes.
    void clear() {
        words_.clear();
        starts_.clear();
        texts_.clear();
    }
    void swap(DBWriteGroup& other) noexcept {
        words_.swap(other.words_);
        starts_.swap(other.starts_);
        texts_.swap(other.texts_);
    }

private:
    // Per write: sql, method, count | replaceable << 8 | multiRow << 9 | runningRide << 10 | ride id << 32,
    // replace key, the kinds (8 a word), then one word per value.
    std::vector<std::uint64_t> words_;
    std::vector<std::uint32_t> starts_;
    std::vector<std::string> texts_;
};
