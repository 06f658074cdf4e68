#include "app/database/DBWrite.h"

void DBWrite::bindTo(DBStatement& st) const {
    for (std::size_t i = 0; i < values_.size(); ++i) {
        const int index = static_cast<int>(i) + 1;
        const Value& v = values_[i];
        if (const auto* n = std::get_if<std::int64_t>(&v))
            st.bindInt64(index, *n);
        else if (const auto* d = std::get_if<double>(&v))
            st.bindDouble(index, *d);
        else if (const auto* s = std::get_if<std::string>(&v))
            st.bindText(index, std::string_view(*s));
        else
            st.bindNull(index);
    }
}
