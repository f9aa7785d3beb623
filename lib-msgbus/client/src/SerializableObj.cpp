#include "kavro/msgbus/SerializableObj.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>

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
void addArray(cJSON* parent, const MemberName& name, const std::vector<T>& values, Make make) {
    cJSON* array = cJSON_CreateArray();
    if (!array)
        return;
    for (const T& value : values)
        cJSON_AddItemToArray(array, make(value));
    SerializableObj::addMember(parent, name, array);
}

// Writes the list in place as addArray makes it, each value by write().
template <typename T, typename Write>
void writeArray(cJSON_Writer* writer, const MemberName& name, const std::vector<T>& values, Write write) {
    cJSON_WriteKey(writer, name.c_str());
    cJSON_WriteBeginArray(writer);
    for (const T& value : values)
        write(writer, value);
    cJSON_WriteEndArray(writer);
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

// Finds, for each member, the object's first child whose key is the
// member's name (ignoring case), as cJSON_GetObjectItem would, with one
// walk over the children: each key is matched against the members from the
// one after the last match, so a text written in the members' order costs
// one comparison a key.
class MemberMatch {
public:
    explicit MemberMatch(MemberList members)
        : mMembers(members), mCount(members.size()), mLower(*__ctype_tolower_loc()) {
        if (mCount <= kInline) {
            mFound = mInline;
            std::fill(mFound, mFound + mCount, nullptr);
        } else {
            mSpill.assign(mCount, nullptr);
            mFound = mSpill.data();
        }
        mNamesakes = tNames.namesakes(members, *this);
        if (mNamesakes)
            mStamp = nextStamp();
    }

    void walk(const cJSON* object) {
        size_t cursor = 0;
        if (!mNamesakes) {
            // Every member has a name of its own: the first child of each
            // name is the member's.
            for (const cJSON* c = object->child; c; c = c->next) {
                if (!c->string)
                    continue;
                const size_t k = memberOf(c->string, cursor);
                if (k == mCount)
                    continue;
                if (!mFound[k])
                    mFound[k] = const_cast<cJSON*>(c);
                cursor = k + 1 == mCount ? 0 : k + 1;
            }
            return;
        }
        for (const cJSON* c = object->child; c; c = c->next) {
            if (!c->string)
                continue;
            const size_t k = memberOf(c->string, cursor);
            if (k == mCount)
                continue;  // a key of no member
            if (!mFound[k]) {
                // A member sharing its name with one already matched reads
                // that one's child: the first of the name.
                if (mCount < 255) {
                    const unsigned slot = slotOfName(k);
                    const unsigned first = slotMember(slot);
                    mFound[k] = first ? mFound[first - 1] : const_cast<cJSON*>(c);
                    if (!first)
                        setSlotMember(slot, k + 1);
                } else {
                    cJSON* earlier = namesake(k);
                    mFound[k] = earlier ? earlier : const_cast<cJSON*>(c);
                }
            }
            cursor = k + 1 == mCount ? 0 : k + 1;
        }
        // A namesake of a matched member that the walk did not reach.
        for (size_t i = 0; i < mCount; ++i) {
            if (!mFound[i]) {
                if (mCount < 255) {
                    const unsigned first = slotMember(slotOfName(i));
                    if (first)
                        mFound[i] = mFound[first - 1];
                } else {
                    mFound[i] = namesake(i);
                }
            }
        }
    }

    cJSON* found(size_t i) const { return mFound[i]; }

private:
    static constexpr size_t kInline = 64;
    static constexpr unsigned kSlotBits = 10;
    static constexpr unsigned kSlots = 1u << kSlotBits;

    const MemberName& name(size_t i) const { return mMembers[i]->ValueName(); }
    int lower(char c) const { return mLower[static_cast<unsigned char>(c)]; }

    // Key equality as spelled. Reads the key no further than its first
    // byte that differs from the name (at the latest its NUL).
    static bool sameText(const char* key, const MemberName& member) {
        const char* n = member.c_str();
        const size_t size = member.size();
        for (size_t i = 0; i < size; ++i)
            if (key[i] != n[i])
                return false;
        return key[size] == 0;
    }

    // Key equality ignoring case, as cJSON_GetObjectItem compares.
    bool sameKey(const char* key, const MemberName& member) const {
        const char* n = member.c_str();
        const size_t size = member.size();
        for (size_t i = 0; i < size; ++i)
            if (key[i] != n[i] && lower(key[i]) != lower(n[i]))
                return false;
        return key[size] == 0;
    }

    // The first member from `cursor` on, then from the first, named `key`;
    // mCount when none is.
    size_t memberOf(const char* key, size_t cursor) const {
        // Most texts hold the keys in the members' order, spelled as the
        // members are: one plain comparison.
        if (cursor < mCount && sameText(key, name(cursor)))
            return cursor;
        for (size_t k = cursor; k < mCount; ++k)
            if (sameKey(key, name(k)))
                return k;
        for (size_t k = 0; k < cursor; ++k)
            if (sameKey(key, name(k)))
                return k;
        return mCount;
    }

    // A slot of the matched members' table, from the length and the first
    // two and last characters of the name: names equal but for case share
    // it. (n[1] of a one-character name is its NUL.)
    unsigned slotOf(size_t i) const {
        const MemberName& n = name(i);
        if (n.empty())
            return 0;
        const uint32_t key = (static_cast<uint32_t>(n.size()) & 0xFF) << 24 |
                             (static_cast<uint32_t>(lower(n[0])) & 0xFF) << 16 |
                             (static_cast<uint32_t>(lower(n[1])) & 0xFF) << 8 |
                             (static_cast<uint32_t>(lower(n.back())) & 0xFF);
        // Multiplicative hashing: the top bits of the product.
        return (key * 0x9E3779B1u) >> (32 - kSlotBits);
    }

    // The slot of member i's name: the slot that holds the first matched
    // member of that name, else the empty slot where it goes. Names that
    // share a slot's hash take the slots after it (linear probing; the
    // table never holds more than 254 of its 1024 slots).
    unsigned slotOfName(size_t i) const {
        const MemberName& n = name(i);
        for (unsigned slot = slotOf(i);; slot = (slot + 1) & (kSlots - 1)) {
            const unsigned m = slotMember(slot);
            if (!m)
                return slot;
            const MemberName& held = name(m - 1u);
            if (held.size() == n.size() && sameKey(held.c_str(), n))
                return slot;
        }
    }

    // With 255 members or more (past what a slot holds): the child of a
    // matched member with the name of member i, or null.
    cJSON* namesake(size_t i) const {
        for (size_t j = 0; j < mCount; ++j)
            if (j != i && mFound[j] && name(j).size() == name(i).size() && sameKey(name(j).c_str(), name(i)))
                return mFound[j];
        return nullptr;
    }

    const MemberList mMembers;
    const size_t mCount;
    // tolower in the calling thread's locale, read from the table that the
    // C library's tolower reads: a load in place of a call per character.
    const int32_t* mLower;
    cJSON* mInline[kInline];
    std::vector<cJSON*> mSpill;
    cJSON** mFound = nullptr;
    // The first matched member of each name (its index + 1), in the name's
    // slot (slotOfName), in a table of
    // the thread's: an entry counts only when this match wrote it (its
    // stamp), so that no match has to clear the table. Only walk() uses it,
    // and no other match runs on the thread during a walk.
    struct SlotTable {
        uint32_t stamp[kSlots];
        uint8_t member[kSlots];
        uint32_t current;
    };
    static thread_local SlotTable tSlots;

    // Whether two members may share a name (ignoring case), remembered for
    // the last lists of constant names seen on the thread: the records of a
    // list are of one class, whose members are named by the same constants
    // (a record holding records alternates between a few such lists). A
    // name made at run time may share its text with any other (and its
    // address with a name freed before), so a list holding one always
    // counts as having namesakes.
    class NameSignature {
    public:
        bool namesakes(MemberList members, const MemberMatch& match) {
            for (const Entry& entry : mEntries)
                if (entry.matches(members))
                    return entry.namesakes;
            for (SerializableObj* member : members)
                if (!member->ValueName().constant())
                    return true;
            Entry& entry = mEntries[mNext];
            mNext = (mNext + 1) % kEntries;
            entry.names.clear();
            for (SerializableObj* member : members)
                entry.names.push_back(member->ValueName().c_str());
            entry.namesakes = false;
            for (size_t i = 0; !entry.namesakes && i < members.size(); ++i)
                for (size_t j = i + 1; !entry.namesakes && j < members.size(); ++j)
                    entry.namesakes = match.name(i).size() == match.name(j).size() &&
                                      match.sameKey(match.name(i).c_str(), match.name(j));
            return entry.namesakes;
        }

    private:
        struct Entry {
            bool matches(MemberList members) const {
                if (members.size() != names.size() || names.empty())
                    return false;
                for (size_t i = 0; i < names.size(); ++i)
                    if (!members[i]->ValueName().constant() || members[i]->ValueName().c_str() != names[i])
                        return false;
                return true;
            }
            std::vector<const char*> names;
            bool namesakes = false;
        };
        static constexpr size_t kEntries = 8;
        Entry mEntries[kEntries];
        size_t mNext = 0;
    };
    static thread_local NameSignature tNames;

    static uint32_t nextStamp() {
        if (++tSlots.current == 0) {
            std::fill(tSlots.stamp, tSlots.stamp + kSlots, 0u);
            tSlots.current = 1;
        }
        return tSlots.current;
    }
    unsigned slotMember(unsigned slot) const { return tSlots.stamp[slot] == mStamp ? tSlots.member[slot] : 0u; }
    void setSlotMember(unsigned slot, size_t member) {
        tSlots.stamp[slot] = mStamp;
        tSlots.member[slot] = static_cast<uint8_t>(member);
    }

    bool mNamesakes = false;
    uint32_t mStamp = 0;
};

thread_local MemberMatch::SlotTable MemberMatch::tSlots;
thread_local MemberMatch::NameSignature MemberMatch::tNames;

}  // namespace

std::ostream& operator<<(std::ostream& out, const MemberName& name) {
    return out.write(name.c_str(), static_cast<std::streamsize>(name.size()));
}

// ------------------------------------------------------------ SerializableObj

void SerializableObj::serialize(void* parent) {
    if (!parent || !isSet())
        return;
    onSerialize(static_cast<cJSON*>(parent));
}

namespace {
thread_local bool tPrintingInPlace = false;
}  // namespace

bool SerializableObj::printingInPlace() {
    return tPrintingInPlace;
}

SerializableObj::InPlacePrinting::InPlacePrinting(bool on) : mOuter(tPrintingInPlace) {
    tPrintingInPlace = on;
}

SerializableObj::InPlacePrinting::~InPlacePrinting() {
    tPrintingInPlace = mOuter;
}

void SerializableObj::write(cJSON_Writer* writer) {
    if (isSet())
        onWrite(writer);
}

void SerializableObj::onWrite(cJSON_Writer* writer) {
    // The member made as serialize() makes it, in a holder of the writer's
    // kind, and written from there.
    InPlacePrinting tree(false);
    cJSON_Build build;
    cJSON_BeginBuild(&build);
    cJSON* holder = cJSON_WriterInArray(writer) ? cJSON_CreateArray() : cJSON_CreateObject();
    try {
        if (holder)
            onSerialize(holder);
    } catch (...) {
        cJSON_EndBuild(&build, holder);
        cJSON_Delete(holder);
        throw;
    }
    cJSON_EndBuild(&build, holder);
    if (!holder)
        return;
    for (const cJSON* item = holder->child; item; item = item->next) {
        cJSON_WriteKey(writer, item->string);
        cJSON_WriteItem(writer, item);
    }
    cJSON_Delete(holder);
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

void serializeMembers(cJSON* object, MemberList members) {
    for (SerializableObj* member : members)
        member->serialize(object);
}

void deserializeMembers(cJSON* object, MemberList members) {
    if (!object)
        return;
    MemberMatch match(members);
    match.walk(object);
    for (size_t i = 0; i < members.size(); ++i)
        if (cJSON* found = match.found(i))
            members[i]->deserializeFound(found);
}

void writeRecord(cJSON_Writer* writer, const MemberName& name, MemberList members) {
    cJSON_WriteKey(writer, name.c_str());
    cJSON_WriteBeginObject(writer);
    for (SerializableObj* member : members)
        member->write(writer);
    cJSON_WriteEndObject(writer);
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

void SerializableObj::addMember(cJSON* parent, const MemberName& name, cJSON* item) {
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

cJSON* SerializableObj::addRecordObject(cJSON* parent, const MemberName& name) {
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

void IntValueObj::onWrite(cJSON_Writer* writer) {
    cJSON_WriteKey(writer, mValueName.c_str());
    cJSON_WriteNumber(writer, mValue);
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

void Int64ValueObj::onWrite(cJSON_Writer* writer) {
    cJSON_WriteKey(writer, mValueName.c_str());
    cJSON_WriteLargeNumber(writer, mValue);
}

void Int64ValueObj::onDeserialize(cJSON* member) {
    int64_t value = 0;
    if (read(member, &value))
        setVal(value);
}

void StringValueObj::onSerialize(cJSON* parent) {
    addMember(parent, mValueName, cJSON_CreateString(mValue.c_str()));
}

void StringValueObj::onWrite(cJSON_Writer* writer) {
    cJSON_WriteKey(writer, mValueName.c_str());
    cJSON_WriteString(writer, mValue.c_str());
}

void StringValueObj::onDeserialize(cJSON* member) {
    if (kindOf(member) != cJSON_String)
        return;
    // Assigned in place, without a temporary string.
    mValue.assign(member->valuestring);
    mIsSet = true;
}

void BoolValueObj::onSerialize(cJSON* parent) {
    addMember(parent, mValueName, cJSON_CreateBool(mValue));
}

void BoolValueObj::onWrite(cJSON_Writer* writer) {
    cJSON_WriteKey(writer, mValueName.c_str());
    cJSON_WriteBool(writer, mValue);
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

void FloatingPtValueObj::onWrite(cJSON_Writer* writer) {
    cJSON_WriteKey(writer, mValueName.c_str());
    cJSON_WriteNumber(writer, mValue);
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

void StringArrayValueObj::onWrite(cJSON_Writer* writer) {
    writeArray(writer, mValueName, mValue, [](cJSON_Writer* w, const std::string& v) { cJSON_WriteString(w, v.c_str()); });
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

void IntArrayValueObj::onWrite(cJSON_Writer* writer) {
    writeArray(writer, mValueName, mValue, [](cJSON_Writer* w, int v) { cJSON_WriteNumber(w, v); });
}

void IntArrayValueObj::onDeserialize(cJSON* member) {
    appendEach(member, *this, IntValueObj::read);
}

void Int64ArrayValueObj::onSerialize(cJSON* parent) {
    addArray(parent, mValueName, mValue, [](int64_t v) { return cJSON_CreateLargeNumber(v); });
}

void Int64ArrayValueObj::onWrite(cJSON_Writer* writer) {
    writeArray(writer, mValueName, mValue, [](cJSON_Writer* w, int64_t v) { cJSON_WriteLargeNumber(w, v); });
}

void Int64ArrayValueObj::onDeserialize(cJSON* member) {
    appendEach(member, *this, Int64ValueObj::read);
}

void FloatingPtArrayValueObj::onSerialize(cJSON* parent) {
    addArray(parent, mValueName, mValue, [](double v) { return cJSON_CreateNumber(v); });
}

void FloatingPtArrayValueObj::onWrite(cJSON_Writer* writer) {
    writeArray(writer, mValueName, mValue, [](cJSON_Writer* w, double v) { cJSON_WriteNumber(w, v); });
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
