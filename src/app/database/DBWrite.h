#pragma once
// A write taken down with its values when it is asked for, stepped later on the database's
// queue (grouped writes) or at once. The bind calls are DBStatement's, so one piece of binding
// code serves both, and the values are copied: the caller may change its objects meanwhile.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/database/DBStatement.h"

class DBWrite {
public:
    // `sql` and `method` are string constants (they outlive the write).
    DBWrite(const char* sql, const char* method) : sql_(sql), method_(method) {}

    void bindInt(int index, std::int32_t v) { set(index, std::int64_t{v}); }
    void bindInt64(int index, std::int64_t v) { set(index, v); }
    void bindDouble(int index, double v) { set(index, v); }
    void bindText(int index, const std::optional<std::string>& v) {
        if (v)
            set(index, *v);
        else
            bindNull(index);
    }
    void bindNull(int index) { set(index, std::monostate{}); }

    const char* sql() const { return sql_; }
    const char* method() const { return method_; }
    // Binds the values taken down onto a statement prepared from sql().
    void bindTo(DBStatement& st) const;

private:
    using Value = std::variant<std::monostate, std::int64_t, double, std::string>;
    void set(int index, Value v) {
        if (index < 1) return;
        if (values_.size() < static_cast<std::size_t>(index)) values_.resize(static_cast<std::size_t>(index));
        values_[static_cast<std::size_t>(index) - 1] = std::move(v);
    }

    const char* sql_;
    const char* method_;
    std::vector<Value> values_;
};
