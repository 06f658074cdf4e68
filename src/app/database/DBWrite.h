#pragma once
// A write taken down with its values when it is asked for, stepped later on the database's
// queue (grouped writes) or at once. The bind calls are DBStatement's, so one piece of binding
// code serves both, and the values are copied: the caller may change its objects meanwhile.
// Numbers are kept inline (no allocation per point or sample); only texts allocate.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/database/DBStatement.h"

class DBWrite {
public:
    static constexpr int kMaxParameters = 40;

    // `sql` and `method` are string constants (they outlive the write).
    DBWrite(const char* sql, const char* method) : sql_(sql), method_(method) {}

    void bindInt(int index, std::int32_t v) { bindInt64(index, v); }
    void bindInt64(int index, std::int64_t v) {
        if (Value* slot = at(index)) *slot = {Kind::Integer, {.integer = v}};
    }
    void bindDouble(int index, double v) {
        if (Value* slot = at(index)) *slot = {Kind::Real, {.real = v}};
    }
    void bindText(int index, const std::optional<std::string>& v) {
        if (!v) return bindNull(index);
        if (Value* slot = at(index)) {
            texts_.push_back(*v);
            *slot = {Kind::Text, {.text = texts_.size() - 1}};
        }
    }
    void bindNull(int index) {
        if (Value* slot = at(index)) *slot = {Kind::Null, {.integer = 0}};
    }

    const char* sql() const { return sql_; }
    const char* method() const { return method_; }
    // Binds the values taken down onto a statement prepared from sql().
    void bindTo(DBStatement& st) const;

private:
    enum class Kind : std::uint8_t { Null, Integer, Real, Text };
    struct Value {
        Kind kind = Kind::Null;
        union {
            std::int64_t integer;
            double real;
            std::size_t text;  // index into texts_
        } as{.integer = 0};
    };
    // Statements of ours have at most kMaxParameters parameters.
    Value* at(int index) {
        if (index < 1 || index > kMaxParameters) return nullptr;
        if (index > count_) count_ = index;
        return &values_[static_cast<std::size_t>(index) - 1];
    }

    const char* sql_;
    const char* method_;
    int count_ = 0;
    std::array<Value, kMaxParameters> values_{};
    std::vector<std::string> texts_;
};
