// The dynamically typed values of the analysis results: none, integers,
// floating numbers, texts, byte blocks, dates (seconds since 1970, UTC),
// lists, maps from text keys to values, and result records.
//
// Ownership: a Value owns its contents. Copies of a list or a map share its
// elements until one of them is changed (the changed one then takes its own
// copy first), so a large analysis is handed around and stored without being
// copied; records are shared by every copy.
// Threading: a Value is used by one thread at a time; copies held by other
// threads may share its elements, which are never changed while shared.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace kavro::avscope {

class AVCHD_Record;

class Value {
public:
    enum class Kind { None, Int, Real, Text, Bytes, Date, List, Map, Record };
    using Bytes = std::vector<uint8_t>;
    using List = std::vector<Value>;
    using Map = std::map<std::string, Value>;

    Value() = default;
    static Value Int(int64_t v) { return Value(Kind::Int, v); }
    static Value Real(double v) { return Value(Kind::Real, v); }
    static Value Text(std::string v) { return Value(Kind::Text, std::move(v)); }
    static Value Data(Bytes v) { return Value(Kind::Bytes, std::move(v)); }
    static Value Date(int64_t secondsSince1970) { return Value(Kind::Date, secondsSince1970); }
    static Value Array(List v) { return Value(Kind::List, std::make_shared<List>(std::move(v))); }
    static Value Dictionary(Map v) { return Value(Kind::Map, std::make_shared<Map>(std::move(v))); }
    // A record, shared by every copy of the value.
    static Value Object(std::shared_ptr<AVCHD_Record> r) { return r ? Value(Kind::Record, std::move(r)) : Value(); }

    Kind kind() const { return kind_; }
    bool isNone() const { return kind_ == Kind::None; }
    bool is(Kind k) const { return kind_ == k; }

    // Returns: the integer (a date's seconds, a real cut to an integer), or 0.
    int64_t asInt() const;
    // Returns: the number as a double (integers converted), or 0.
    double asReal() const;
    // Returns: the text, or "" for any other kind.
    const std::string& asText() const;
    // Returns: the bytes, or an empty block for any other kind.
    const Bytes& asBytes() const;
    // Returns: the list, or an empty list for any other kind.
    const List& asList() const;
    // Returns: the map, or an empty map for any other kind.
    const Map& asMap() const;
    // Returns: the record, or null for any other kind.
    std::shared_ptr<AVCHD_Record> asRecord() const;

    // A map's value under `key`; null when the value is not a map or has
    // no such key.
    const Value* find(const std::string& key) const;
    // The same, with a shared none value in place of null.
    const Value& operator[](const std::string& key) const;

    // Stores `v` under `key` in a map (a none value makes this value an
    // empty map first); a none `v` is not stored.
    void set(const std::string& key, Value v);
    // Appends to a list (a none value becomes an empty list first).
    void append(Value v);

    // Lists and maps compare by their elements, records by identity.
    bool operator==(const Value& o) const;
    bool operator!=(const Value& o) const { return !(*this == o); }

private:
    // Lists and maps are held through shared pointers: copies share them
    // until set() or append() changes one.
    using Data_ = std::variant<std::monostate, int64_t, double, std::string, Bytes, std::shared_ptr<List>,
                               std::shared_ptr<Map>, std::shared_ptr<AVCHD_Record>>;
    template <typename T>
    Value(Kind k, T v) : kind_(k), data_(std::move(v)) {}

    Kind kind_ = Kind::None;
    Data_ data_;
};

// An empty map value.
inline Value NewMap() {
    return Value::Dictionary({});
}

}  // namespace kavro::avscope
