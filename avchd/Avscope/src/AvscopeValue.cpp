/*
 * Gives typed access to a value whose payload is a variant, with lists, maps and records held
 * through shared pointers. A read of the wrong kind yields zero, an empty object or null instead
 * of failing, so lookups can be chained without checks. Changes go through own(), which splits a
 * shared list or map first, and a None value turns into the container that the change needs.
 * Equality compares contents, except that records are equal only when they are the same object.
 */
#include "kavro/Avscope/AvscopeValue.h"

namespace kavro::avscope {

namespace {

// The list or map held in `data`, or null for another kind.
template <typename T, typename Data>
const T* shared(const Data& data) {
    const auto* p = std::get_if<std::shared_ptr<T>>(&data);
    return p != nullptr ? p->get() : nullptr;
}

// The same for a change: a list or map that other copies share is copied
// first, so that they keep what they had.
template <typename T, typename Data>
T* own(Data& data) {
    auto* p = std::get_if<std::shared_ptr<T>>(&data);
    if (p == nullptr) {
        return nullptr;
    }
    // The copy is one level deep: nested lists and maps stay shared until they are themselves
    // changed through own().
    if (p->use_count() > 1) {
        *p = std::make_shared<T>(**p);
    }
    return p->get();
}

}  // namespace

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

// The fallback is static because a reference is returned; a local object would be gone before the
// caller could read it.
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
    const List* l = shared<List>(data_);
    return l != nullptr ? *l : empty;
}

const Value::Map& Value::asMap() const {
    static const Map empty;
    const Map* m = shared<Map>(data_);
    return m != nullptr ? *m : empty;
}

std::shared_ptr<AVCHD_Record> Value::asRecord() const {
    const auto* r = std::get_if<std::shared_ptr<AVCHD_Record>>(&data_);
    return r != nullptr ? *r : nullptr;
}

const Value* Value::find(const std::string& key) const {
    const Map* m = shared<Map>(data_);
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
    // A None value is dropped, so an existing entry keeps what it had. The conversion above has
    // already happened by then, so setting None on a None value leaves an empty map.
    if (v.isNone()) {
        return;
    }
    if (Map* m = own<Map>(data_)) {
        (*m)[key] = std::move(v);
    }
}

void Value::append(Value v) {
    if (kind_ == Kind::None) {
        *this = Array({});
    }
    if (List* l = own<List>(data_)) {
        l->push_back(std::move(v));
    }
}

bool Value::operator==(const Value& o) const {
    if (kind_ != o.kind_) {
        return false;
    }
    if (const List* l = shared<List>(data_)) {
        const List* r = shared<List>(o.data_);
        // Copies that still share one list match at once, without a walk through the items.
        return l == r || (r != nullptr && *l == *r);
    }
    if (const Map* m = shared<Map>(data_)) {
        const Map* r = shared<Map>(o.data_);
        return m == r || (r != nullptr && *m == *r);
    }
    return data_ == o.data_;
}

}  // namespace kavro::avscope
