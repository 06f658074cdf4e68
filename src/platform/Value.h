#pragma once
// A dynamically typed value: user-info payloads, user defaults, property lists, JSON, settings.
//
//   Value v = Dictionary{{"speed", 4.5}, {"name", "Morning"}};
//   v["speed"].toDouble();          // 4.5; a missing key reads as null, so toDouble() gives 0
//   v["missing"]["deeper"].isNull(); // lookups chain safely
//   Value::object(ride).asObject<Ride>();  // shared objects travel by reference
//   Value list; list.append(1).append("two");   // builds an array in place
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <variant>
#include <vector>

namespace platform {

class Value;
using Array = std::vector<Value>;
// Transparent: a key can be looked up as a literal or a view without making a string.
using Dictionary = std::map<std::string, Value, std::less<>>;
using Bytes = std::vector<std::uint8_t>;

// A point in time as seconds since 1970 (fractional), like the phone's date objects.
struct Date {
    double secondsSince1970 = 0;
    std::int64_t milliseconds() const;
    static Date fromMilliseconds(std::int64_t ms);
    static Date now();  // the main loop's clock (wall or virtual)
    friend bool operator==(const Date&, const Date&) = default;
};

// A shared object of any type carried by reference (records in notification payloads). It holds
// the object's ownership and the exact type of the pointer it came as, so copying one only counts
// a reference (no allocation, unlike a std::any of a shared pointer).
struct ObjectRef {
    std::shared_ptr<void> ptr;
    const std::type_info* type = nullptr;  // typeid(std::shared_ptr<T>)
    const void* raw = nullptr;
    friend bool operator==(const ObjectRef& a, const ObjectRef& b) { return a.raw == b.raw; }
};

class Value {
public:
    // UInt holds only unsigned values beyond the int64 range (64-bit identifiers); smaller
    // unsigned values are Int.
    enum class Type { Null, Bool, Int, Double, String, Date, Bytes, Array, Dictionary, Object, UInt };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : v_(b) {}
    Value(int i) : v_(static_cast<std::int64_t>(i)) {}
    Value(unsigned i) : v_(static_cast<std::int64_t>(i)) {}
    Value(long i) : v_(static_cast<std::int64_t>(i)) {}
    Value(long long i) : v_(static_cast<std::int64_t>(i)) {}
    Value(unsigned long i) { setUnsigned(i); }
    Value(unsigned long long i) { setUnsigned(i); }
    Value(float d) : v_(static_cast<double>(d)) {}
    Value(double d) : v_(d) {}
    Value(const char* s) {  // a null pointer is a null value
        if (s) v_ = std::string(s);
    }
    Value(std::string s) : v_(std::move(s)) {}
    Value(std::string_view s) : v_(std::string(s)) {}
    Value(Date d) : v_(d) {}
    Value(Bytes b) : v_(std::move(b)) {}
    Value(Array a) : v_(std::move(a)) {}
    Value(Dictionary d) : v_(std::move(d)) {}

    template <class T>
    static Value object(std::shared_ptr<T> p) {
        Value v;
        if (p) {
            const void* raw = p.get();
            v.v_ = ObjectRef{std::const_pointer_cast<std::remove_cv_t<T>>(std::move(p)), &typeid(std::shared_ptr<T>), raw};
        }
        return v;
    }

    Type type() const { return static_cast<Type>(v_.index()); }
    bool isNull() const { return type() == Type::Null; }
    bool isNumber() const {
        return type() == Type::Int || type() == Type::Double || type() == Type::Bool || type() == Type::UInt;
    }
    bool isString() const { return type() == Type::String; }
    bool isArray() const { return type() == Type::Array; }
    bool isDictionary() const { return type() == Type::Dictionary; }
    bool isBool() const { return type() == Type::Bool; }
    bool isInt() const { return type() == Type::Int; }
    bool isDouble() const { return type() == Type::Double; }
    bool isDate() const { return type() == Type::Date; }
    bool isBytes() const { return type() == Type::Bytes; }
    bool isObject() const { return type() == Type::Object; }
    bool isUInt() const { return type() == Type::UInt; }

    // Lenient readers in the manner of the phone's boolValue/intValue/doubleValue:
    // numbers convert between each other, numeric strings parse, anything else gives the fallback.
    bool toBool(bool fallback = false) const;
    std::int64_t toInt(std::int64_t fallback = 0) const;  // saturates
    std::uint64_t toUInt(std::uint64_t fallback = 0) const;  // negative integers wrap, as the phone's do
    double toDouble(double fallback = 0) const;
    std::string toString(const std::string& fallback = {}) const;

    // Strict accessors: nullptr when the value is of another type.
    const bool* asBool() const { return std::get_if<bool>(&v_); }
    const std::int64_t* asInt() const { return std::get_if<std::int64_t>(&v_); }
    const double* asDouble() const { return std::get_if<double>(&v_); }
    const std::uint64_t* asUInt() const { return std::get_if<std::uint64_t>(&v_); }
    const std::string* asString() const { return std::get_if<std::string>(&v_); }
    const Date* asDate() const { return std::get_if<Date>(&v_); }
    const Bytes* asBytes() const { return std::get_if<Bytes>(&v_); }
    const Array* asArray() const { return std::get_if<Array>(&v_); }
    Array* asArray() { return std::get_if<Array>(&v_); }
    const Dictionary* asDictionary() const { return std::get_if<Dictionary>(&v_); }
    Dictionary* asDictionary() { return std::get_if<Dictionary>(&v_); }

    // The shared object, when this value holds exactly a std::shared_ptr<T>.
    template <class T>
    std::shared_ptr<T> asObject() const {
        if (auto* o = std::get_if<ObjectRef>(&v_))
            if (o->type && *o->type == typeid(std::shared_ptr<T>)) return std::static_pointer_cast<T>(o->ptr);
        return nullptr;
    }

    // Dictionary lookup; a null value when this is no dictionary or the key is missing.
    const Value& operator[](std::string_view key) const;
    bool contains(std::string_view key) const;
    // Array element; a null value when this is no array or the index is out of range.
    const Value& at(std::size_t index) const;
    // Elements of an array or dictionary; 0 for anything else.
    std::size_t size() const;
    // Builders: turn this value into a dictionary (or array) when it is not one, then add.
    Value& set(const std::string& key, Value value);
    Value& append(Value value);

    friend bool operator==(const Value& a, const Value& b);

private:
    void setUnsigned(unsigned long long i) {
        if (i > static_cast<unsigned long long>(INT64_MAX))
            v_ = static_cast<std::uint64_t>(i);
        else
            v_ = static_cast<std::int64_t>(i);
    }

    std::variant<std::monostate, bool, std::int64_t, double, std::string, Date, Bytes, Array,
                 Dictionary, ObjectRef, std::uint64_t>
        v_;
};

}  // namespace platform
