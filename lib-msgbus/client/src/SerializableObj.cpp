#include "kavro/msgbus/SerializableObj.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace PVMessageBus {

namespace {

int kindOf(const cJSON* item) {
    return item->type & 0xFF;
}

// Reads each element of a JSON array with read(); elements it refuses are
// skipped.
template <typename T, typename Read>
void appendEach(const cJSON* member, ArrayValueObj<T>& list, Read read) {
    if (kindOf(member) != cJSON_Array)
        return;
    for (const cJSON* item = member->child; item; item = item->next) {
        T value{};
        if (read(item, &value))
            list.push_back(value);
    }
}

// Writes the list as a JSON array of items made by make().
template <typename T, typename Make>
void addArray(cJSON* parent, const std::string& name, const std::vector<T>& values, Make make) {
    cJSON* array = cJSON_CreateArray();
    if (!array)
        return;
    for (const T& value : values)
        cJSON_AddItemToArray(array, make(value));
    SerializableObj::addMember(parent, name, array);
}

// A whole-string integer conversion with strtol/strtoll.
template <typename T, typename Conv>
bool convertWhole(const char* text, T* out, Conv conv) {
    if (!text || !*text)
        return false;
    char* end = nullptr;
    errno = 0;
    auto value = conv(text, &end, 10);
    if (*end != 0)
        return false;
    *out = static_cast<T>(value);
    return true;
}

// tolower in the calling thread's locale, read from the table that the C
// library's tolower reads: a load in place of a call per character.
int lower(char c) {
    return (*__ctype_tolower_loc())[static_cast<unsigned char>(c)];
}

// A set of keys, ignoring case, that may hold false positives: one bit of 256
// per key, from its first two characters and its length (keys equal but for
// case have the same length; "VantelISOLimit" and "VantelSharpness" differ).
class KeyFilter {
public:
    static unsigned bitOf(const char* key) {
        const unsigned first = static_cast<unsigned>(lower(key[0]));
        const unsigned second = key[0] ? static_cast<unsigned>(lower(key[1])) : 0u;
        const unsigned length = static_cast<unsigned>(std::strlen(key));
        return (first * 37u + second + length * 101u) & 255u;
    }
    void add(const char* key) {
        if (key) {
            const unsigned bit = bitOf(key);
            mBits[bit / 64] |= uint64_t{1} << (bit % 64);
        }
    }
    bool mayHold(unsigned bit) const { return (mBits[bit / 64] >> (bit % 64)) & 1u; }

private:
    uint64_t mBits[4] = {0, 0, 0, 0};
};

// Finds the members of one object by name as cJSON_GetObjectItem does: the
// first child whose key equals the name, ignoring case. Each search starts
// at the child after the previous match, so an object read in the order it
// was written costs about one comparison per member. A child found from
// there is the first of its name unless a child before the start has that
// name too; the keys before the start are kept in a filter, and when the
// name may be among them the search is made again from the first child.
// Names that no key can have (by the filter of all keys) are not searched.
class MemberFinder {
public:
    explicit MemberFinder(const cJSON* object) : mFirst(object->child), mStart(mFirst), mUnfiltered(mFirst) {
        for (const cJSON* c = mFirst; c; c = c->next)
            mAll.add(c->string);
    }

    cJSON* find(const char* name) {
        const unsigned bit = KeyFilter::bitOf(name);
        if (!mAll.mayHold(bit))
            return nullptr;
        size_t index = mStartIndex;
        const cJSON* found = search(mStart, nullptr, name, &index);
        if (found) {
            // The keys before the start join the filter.
            for (; mUnfilteredIndex < mStartIndex; ++mUnfilteredIndex, mUnfiltered = mUnfiltered->next)
                mBeforeStart.add(mUnfiltered->string);
            if (mBeforeStart.mayHold(bit)) {
                index = 0;
                found = search(mFirst, nullptr, name, &index);
            }
        } else {
            index = 0;
            found = search(mFirst, mStart, name, &index);
        }
        if (found) {
            mStart = found->next;
            mStartIndex = index + 1;
        }
        return const_cast<cJSON*>(found);
    }

private:
    // The first child in [from, to) whose key is name, ignoring case;
    // *index counts the children passed.
    static const cJSON* search(const cJSON* from, const cJSON* to, const char* name, size_t* index) {
        for (const cJSON* c = from; c != to; c = c->next, ++*index)
            if (c->string && sameKey(c->string, name))
                return c;
        return nullptr;
    }
    static bool sameKey(const char* a, const char* b) {
        for (; *a == *b || lower(*a) == lower(*b); ++a, ++b)
            if (*a == 0)
                return true;
        return false;
    }

    const cJSON* mFirst;
    const cJSON* mStart;  // where the next search begins
    size_t mStartIndex = 0;
    const cJSON* mUnfiltered;  // the first child whose key is not in mBeforeStart
    size_t mUnfilteredIndex = 0;
    KeyFilter mAll;
    KeyFilter mBeforeStart;
};

}  // namespace

// ------------------------------------------------------------ SerializableObj

void SerializableObj::serialize(void* parent) {
    if (!parent || !isSet())
        return;
    onSerialize(static_cast<cJSON*>(parent));
}

void SerializableObj::deserialize(void* parent) {
    if (parent)
        deserializeFound(cJSON_GetObjectItem(static_cast<cJSON*>(parent), mValueName.c_str()));
}

void SerializableObj::deserializeFound(cJSON* member) {
    if (member && kindOf(member) != cJSON_NULL)
        onDeserialize(member);
}

void SerializableObj::deserializeArrayItem(void* item) {
    if (item)
        onDeserialize(static_cast<cJSON*>(item));
}

void serializeMembers(cJSON* object, const std::vector<SerializableObj*>& members) {
    for (SerializableObj* member : members)
        member->serialize(object);
}

void deserializeMembers(cJSON* object, const std::vector<SerializableObj*>& members) {
    if (!object)
        return;
    MemberFinder finder(object);
    for (SerializableObj* member : members)
        member->deserializeFound(finder.find(member->ValueName().c_str()));
}

void setDecimalText(StringValueObj& member, unsigned long long value) {
    char text[24];
    std::snprintf(text, sizeof text, "%llu", value);
    member.setVal(text);
}

unsigned long long decimalTextValue(const StringValueObj& member) {
    if (!member.isSet())
        return 0;
    const std::string text = member.getVal();
    return std::strtoull(text.c_str(), nullptr, 10);
}

void SerializableObj::addMember(cJSON* parent, const std::string& name, cJSON* item) {
    if (!item)
        return;
    if (!parent) {
        cJSON_Delete(item);
        return;
    }
    if (kindOf(parent) == cJSON_Array)
        cJSON_AddItemToArray(parent, item);
    else
        cJSON_AddItemToObject(parent, name.c_str(), item);
}

cJSON* SerializableObj::addRecordObject(cJSON* parent, const std::string& name) {
    if (!parent)
        return nullptr;
    cJSON* object = cJSON_CreateObject();
    addMember(parent, name, object);
    return object;
}

// -------------------------------------------------------------- value objects

bool IntValueObj::read(const cJSON* item, int* out) {
    switch (kindOf(item)) {
        case cJSON_False:
            *out = 0;
            return true;
        case cJSON_True:
            *out = 1;
            return true;
        case cJSON_Number:
            *out = static_cast<int>(static_cast<uint32_t>(item->valueint));
            return true;
        case cJSON_String:
            return convertWhole(item->valuestring, out, std::strtol);
        default:
            return false;
    }
}

void IntValueObj::onSerialize(cJSON* parent) {
    addMember(parent, mValueName, cJSON_CreateNumber(mValue));
}

void IntValueObj::onDeserialize(cJSON* member) {
    int value = 0;
    if (read(member, &value))
        setVal(value);
}

bool Int64ValueObj::read(const cJSON* item, int64_t* out) {
    switch (kindOf(item)) {
        case cJSON_False:
            *out = 0;
            return true;
        case cJSON_True:
            *out = 1;
            return true;
        case cJSON_Number:
        case cJSON_LargeNumber:
            *out = item->valueint;
            return true;
        case cJSON_String:
            return convertWhole(item->valuestring, out, std::strtoll);
        default:
            return false;
    }
}

void Int64ValueObj::onSerialize(cJSON* parent) {
    addMember(parent, mValueName, cJSON_CreateLargeNumber(mValue));
}

void Int64ValueObj::onDeserialize(cJSON* member) {
    int64_t value = 0;
    if (read(member, &value))
        setVal(value);
}

void StringValueObj::onSerialize(cJSON* parent) {
    addMember(parent, mValueName, cJSON_CreateString(mValue.c_str()));
}

void StringValueObj::onDeserialize(cJSON* member) {
    if (kindOf(member) == cJSON_String)
        setVal(member->valuestring);
}

void BoolValueObj::onSerialize(cJSON* parent) {
    addMember(parent, mValueName, cJSON_CreateBool(mValue));
}

void BoolValueObj::onDeserialize(cJSON* member) {
    if (kindOf(member) == cJSON_False)
        setVal(false);
    if (kindOf(member) == cJSON_True)
        setVal(true);
}

void FloatingPtValueObj::onSerialize(cJSON* parent) {
    addMember(parent, mValueName, cJSON_CreateNumber(mValue));
}

void FloatingPtValueObj::onDeserialize(cJSON* member) {
    if (kindOf(member) == cJSON_Number || kindOf(member) == cJSON_LargeNumber)
        setVal(member->valuedouble);
}

// ---------------------------------------------------------- BinaryDataValueObj

BinaryDataValueObj::BinaryDataValueObj(const BinaryDataValueObj& other) : SerializableValueObj<BinaryData*>(other) {
    mValue = other.mValue ? new BinaryData(*other.mValue) : nullptr;
}

BinaryDataValueObj& BinaryDataValueObj::operator=(const BinaryDataValueObj& other) {
    if (this == &other)
        return *this;
    BinaryData* copy = other.mValue ? new BinaryData(*other.mValue) : nullptr;
    delete mValue;
    mValueName = other.mValueName;
    mIsSet = other.mIsSet;
    mValue = copy;
    return *this;
}

BinaryDataValueObj::~BinaryDataValueObj() {
    delete mValue;
}

void BinaryDataValueObj::setVal(BinaryData* value) {
    if (value)
        setData(value->data, value->size);
    else
        setData(nullptr, 0);
}

void BinaryDataValueObj::setData(const uint8_t* bytes, int len) {
    if (!mValue)
        mValue = new BinaryData(bytes, len);
    else
        mValue->setData(bytes, len);
    mIsSet = true;
}

void BinaryDataValueObj::onSerialize(cJSON* parent) {
    std::string text = mValue ? sBase64Encoder.encodeData(*mValue) : std::string();
    addMember(parent, mValueName, cJSON_CreateString(text.c_str()));
}

void BinaryDataValueObj::onDeserialize(cJSON* member) {
    if (kindOf(member) != cJSON_String)
        return;
    BinaryData* decoded = sBase64Encoder.decodeData(member->valuestring);
    if (decoded) {
        setVal(decoded);
        delete decoded;
        return;
    }
    delete mValue;
    mValue = new BinaryData();
    mIsSet = true;
}

// ---------------------------------------------------------------------- lists

void StringArrayValueObj::onSerialize(cJSON* parent) {
    addArray(parent, mValueName, mValue, [](const std::string& s) { return cJSON_CreateString(s.c_str()); });
}

void StringArrayValueObj::onDeserialize(cJSON* member) {
    appendEach(member, *this, [](const cJSON* item, std::string* out) {
        if (kindOf(item) != cJSON_String)
            return false;
        *out = item->valuestring;
        return true;
    });
}

void IntArrayValueObj::onSerialize(cJSON* parent) {
    addArray(parent, mValueName, mValue, [](int v) { return cJSON_CreateNumber(v); });
}

void IntArrayValueObj::onDeserialize(cJSON* member) {
    appendEach(member, *this, IntValueObj::read);
}

void Int64ArrayValueObj::onSerialize(cJSON* parent) {
    addArray(parent, mValueName, mValue, [](int64_t v) { return cJSON_CreateLargeNumber(v); });
}

void Int64ArrayValueObj::onDeserialize(cJSON* member) {
    appendEach(member, *this, Int64ValueObj::read);
}

void FloatingPtArrayValueObj::onSerialize(cJSON* parent) {
    addArray(parent, mValueName, mValue, [](double v) { return cJSON_CreateNumber(v); });
}

void FloatingPtArrayValueObj::onDeserialize(cJSON* member) {
    appendEach(member, *this, [](const cJSON* item, double* out) {
        if (kindOf(item) != cJSON_Number)
            return false;
        *out = item->valuedouble;
        return true;
    });
}

}  // namespace PVMessageBus
