#include "app/database/DBWrite.h"

void DBWrite::bindTo(DBStatement& st) const {
    for (int i = 0; i < count_; ++i) {
        const Value& v = values_[static_cast<std::size_t>(i)];
        switch (v.kind) {
            case Kind::Integer: st.bindInt64(i + 1, v.as.integer); break;
            case Kind::Real: st.bindDouble(i + 1, v.as.real); break;
            case Kind::Text: st.bindText(i + 1, std::string_view(texts_[v.as.text])); break;
            case Kind::Null: st.bindNull(i + 1); break;
        }
    }
}
