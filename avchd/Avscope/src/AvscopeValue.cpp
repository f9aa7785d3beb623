#include "kavro/Avscope/AvscopeValue.h"

namespace kavro::avscope {

int64_t Value::asInt() const {
    if (const int64_t* i = std::get_if<int64_t>(&data_)) {
        return *i;
    }
    if (const double* d = std::get_if<double>(&data_)) {
        return static_cast<int64_t>(*d);
    }
    return 0;
}

double Value::asReal() const {
    if (const double* d = std::get_if<double>(&data_)) {
        return *d;
    }
    if (const int64_t* i = std::get_if<int64_t>(&data_)) {
        return static_cast<double>(*i);
    }
    return 0.0;
}

const std::string& Value::asText() const {
    static const std::string empty;
    const std::string* s = std::get_if<std::string>(&data_);
    return s != nullptr ? *s : empty;
}

const Value::Bytes& Value::asBytes() const {
    static const Bytes empty;
    const Bytes* b = std::get_if<Bytes>(&data_);
    return b != nullptr ? *b : empty;
}

const Value::List& Value::asList() const {
    static const List empty;
    const List* l = std::get_if<List>(&data_);
    return l != nullptr ? *l : empty;
}

const Value::Map& Value::asMap() const {
    static const Map empty;
    const Map* m = std::get_if<Map>(&data_);
    return m != nullptr ? *m : empty;
}

std::shared_ptr<AVCHD_Record> Value::asRecord() const {
    const auto* r = std::get_if<std::shared_ptr<AVCHD_Record>>(&data_);
    return r != nullptr ? *r : nullptr;
}

const Value* Value::find(const std::string& key) const {
    const Map* m = std::get_if<Map>(&data_);
    if (m == nullptr) {
        return nullptr;
    }
    auto it = m->find(key);
    return it == m->end() ? nullptr : &it->second;
}

const Value& Value::operator[](const std::string& key) const {
    static const Value none;
    const Value* v = find(key);
    return v != nullptr ? *v : none;
}

void Value::set(const std::string& key, Value v) {
    if (kind_ == Kind::None) {
        *this = Dictionary({});
    }
    Map* m = std::get_if<Map>(&data_);
    if (m != nullptr && !v.isNone()) {
        (*m)[key] = std::move(v);
    }
}

void Value::append(Value v) {
    if (kind_ == Kind::None) {
        *this = Array({});
    }
    if (List* l = std::get_if<List>(&data_)) {
        l->push_back(std::move(v));
    }
}

}  // namespace kavro::avscope
