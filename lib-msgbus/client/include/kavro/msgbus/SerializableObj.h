// Named JSON members of messages and records ("value objects"). Each knows
// its JSON name and whether it was set; only set members are written.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iosfwd>
#include <string>
#include <type_traits>
#include <vector>

#include "kavro/json/cJSON.h"
#include "kavro/msgbus/BinaryData.h"

namespace PVMessageBus {

// The JSON name of a member: a constant text kept by its pointer (records
// name their members by constants, and a long list of records makes dozens
// of members for each record), or a copy of a text made at run time.
class MemberName {
public:
    MemberName() noexcept : mText(""), mSize(0), mOwned(false) {}
    // A constant name, kept by its pointer: the text must outlive the name
    // (a literal or a named constant). A text made at run time is given as
    // a std::string, which is copied.
    MemberName(const char* constant) noexcept
        : mText(constant ? constant : ""), mSize(constant ? std::strlen(constant) : 0), mOwned(false) {}
    MemberName(const std::string& text) : MemberName() { assignCopy(text.data(), text.size()); }
    MemberName(const MemberName& other) : MemberName() { *this = other; }
    MemberName(MemberName&& other) noexcept : mText(other.mText), mSize(other.mSize), mOwned(other.mOwned) {
        other.mOwned = false;
    }
    MemberName& operator=(const MemberName& other) {
        if (this == &other)
            return *this;
        if (!other.mOwned) {
            release();
            mText = other.mText;
            mSize = other.mSize;
        } else {
            assignCopy(other.mText, other.mSize);
        }
        return *this;
    }
    MemberName& operator=(MemberName&& other) noexcept {
        if (this != &other) {
            release();
            mText = other.mText;
            mSize = other.mSize;
            mOwned = other.mOwned;
            other.mOwned = false;
        }
        return *this;
    }
    ~MemberName() { release(); }

    const char* c_str() const { return mText; }
    size_t size() const { return mSize; }
    bool empty() const { return mSize == 0; }
    // True for a name kept by its pointer (made from a constant).
    bool constant() const { return !mOwned; }
    char operator[](size_t i) const { return mText[i]; }
    char back() const { return mText[mSize - 1]; }
    std::string str() const { return std::string(mText, mSize); }
    operator std::string() const { return str(); }

    friend bool operator==(const MemberName& a, const MemberName& b) {
        return a.mSize == b.mSize && std::memcmp(a.mText, b.mText, a.mSize) == 0;
    }
    friend bool operator==(const MemberName& a, const char* b) { return b && std::strcmp(a.mText, b) == 0; }
    friend bool operator==(const char* a, const MemberName& b) { return b == a; }
    friend bool operator==(const MemberName& a, const std::string& b) {
        return a.mSize == b.size() && std::memcmp(a.mText, b.data(), a.mSize) == 0;
    }
    friend bool operator==(const std::string& a, const MemberName& b) { return b == a; }
    template <typename T>
    friend bool operator!=(const MemberName& a, const T& b) {
        return !(a == b);
    }

private:
    void release() noexcept {
        if (mOwned)
            delete[] mText;
        mText = "";
        mSize = 0;
        mOwned = false;
    }
    void assignCopy(const char* text, size_t size) {
        char* copy = new char[size + 1];
        std::memcpy(copy, text, size);
        copy[size] = 0;
        release();
        mText = copy;
        mSize = size;
        mOwned = true;
    }

    const char* mText;
    uint64_t mSize : 63;
    uint64_t mOwned : 1;
};
static_assert(sizeof(MemberName) == 2 * sizeof(void*), "a member's name is a pointer and a length");

std::ostream& operator<<(std::ostream& out, const MemberName& name);

class SerializableObj {
public:
    SerializableObj() = default;
    explicit SerializableObj(MemberName valueName) : mValueName(std::move(valueName)) {}
    virtual ~SerializableObj() = default;

    // Adds this member to the parent (a cJSON object, or an array for the
    // elements of a list) when the parent is not null and the member is set.
    virtual void serialize(void* parent);
    // Reads the member named ValueName() (ignoring case) from the parent
    // object; a missing or null member changes nothing.
    virtual void deserialize(void* parent);
    // Reads this object from one element of a JSON array.
    virtual void deserializeArrayItem(void* item);
    // Reads the member already found in its parent (by deserialize or by
    // deserializeMembers); a missing (null) or JSON null member changes nothing.
    void deserializeFound(cJSON* member);

    virtual bool isSet() const = 0;
    virtual void onSerialize(cJSON* parent) = 0;
    virtual void onDeserialize(cJSON* member) = 0;

    // Writes this member, when set, where serialize() would add it to the
    // object or array the writer is in, with the same bytes once printed.
    void write(cJSON_Writer* writer);
    // By default through a small tree made with onSerialize; value objects
    // and the records that write their members in place override it.
    virtual void onWrite(cJSON_Writer* writer);
    // True for a record whose onWrite writes in place: a list of such
    // records is printed straight from the records by SerializeAsString.
    virtual bool writesInPlace() const { return false; }
    // True while the tree being made on this thread is printed at once,
    // while its message stays as it is (SerializeAsString): a list of
    // records then goes into the tree as a written value (cJSON_Written)
    // that prints the records themselves.
    static bool printingInPlace();
    // Sets printingInPlace() for the life of the object, on this thread.
    class InPlacePrinting {
    public:
        explicit InPlacePrinting(bool on);
        ~InPlacePrinting();
        InPlacePrinting(const InPlacePrinting&) = delete;
        InPlacePrinting& operator=(const InPlacePrinting&) = delete;

    private:
        bool mOuter;
    };

    const MemberName& ValueName() const { return mValueName; }
    void SetValueName(const std::string& name) { mValueName = MemberName(name); }

    // Adds item to parent: appended when parent is an array, else under name.
    static void addMember(cJSON* parent, const MemberName& name, cJSON* item);
    // For records: a new JSON object added to parent as addMember does; the
    // record writes its own members into it. Null when out of memory.
    static cJSON* addRecordObject(cJSON* parent, const MemberName& name);

protected:
    MemberName mValueName;
};

template <typename T>
class SerializableValueObj : public SerializableObj {
public:
    explicit SerializableValueObj(MemberName valueName)
        : SerializableObj(std::move(valueName)), mIsSet(false), mValue() {}

    virtual void setVal(T value) {
        mValue = std::move(value);
        mIsSet = true;
    }
    virtual T getVal() const { return mValue; }
    // The value moved out, leaving an empty one behind: for a message that
    // was read only to hand its value on (a list of records is not copied).
    T takeVal() { return std::move(mValue); }
    bool isSet() const override { return mIsSet; }

protected:
    bool mIsSet;
    T mValue;
};

template <typename T>
class ArrayValueObj : public SerializableValueObj<std::vector<T>> {
public:
    explicit ArrayValueObj(MemberName valueName) : SerializableValueObj<std::vector<T>>(std::move(valueName)) {}

    // Appends and marks the list set.
    void push_back(T value) {
        this->mValue.push_back(std::move(value));
        this->mIsSet = true;
    }
    // Removes the first equal element (the list stays set).
    void remove_val(const T& value) {
        for (auto it = this->mValue.begin(); it != this->mValue.end(); ++it) {
            if (*it == value) {
                this->mValue.erase(it);
                return;
            }
        }
    }
    size_t size() const { return this->mValue.size(); }
    const T& operator[](size_t i) const { return this->mValue[i]; }
};

// Appends a fresh record for reading one list element and returns it: a
// default record, or one made with an empty name for a record class that
// needs a name. The record is read in place, never copied into the list.
template <typename R>
R& appendListRecord(std::vector<R>& list) {
    if constexpr (std::is_default_constructible<R>::value)
        return list.emplace_back();
    else
        return list.emplace_back(std::string());
}

// The number of children of a JSON array or object.
inline size_t childCount(const cJSON* member) {
    size_t count = 0;
    for (const cJSON* item = member->child; item; item = item->next)
        ++count;
    return count;
}

// A list of records: each element is a record class R (a SerializableObj)
// that writes itself as an array element.
template <typename R>
class RecordArrayValueObj : public ArrayValueObj<R> {
public:
    explicit RecordArrayValueObj(MemberName valueName) : ArrayValueObj<R>(std::move(valueName)) {}

    void onSerialize(cJSON* parent) override {
        if (SerializableObj::printingInPlace() && recordsWriteInPlace()) {
            SerializableObj::addMember(parent, this->mValueName, cJSON_CreateWritten(&writeRecords, this));
            return;
        }
        cJSON* array = cJSON_CreateArray();
        if (!array)
            return;
        // Each element writes itself through serialize(): a record that is
        // not set leaves no element.
        for (auto& record : this->mValue)
            record.serialize(array);
        SerializableObj::addMember(parent, this->mValueName, array);
    }
    void onWrite(cJSON_Writer* writer) override {
        cJSON_WriteKey(writer, this->mValueName.c_str());
        writeElements(writer);
    }
    void onDeserialize(cJSON* member) override {
        if ((member->type & 0xFF) != cJSON_Array)
            return;
        this->mValue.reserve(this->mValue.size() + childCount(member));
        for (cJSON* item = member->child; item; item = item->next) {
            if ((item->type & 0xFF) != cJSON_Object)
                continue;
            appendListRecord(this->mValue).deserializeArrayItem(item);
            this->mIsSet = true;
        }
    }

private:
    bool recordsWriteInPlace() const {
        return this->mValue.empty() || this->mValue.front().writesInPlace();
    }
    void writeElements(cJSON_Writer* writer) {
        cJSON_WriteBeginArray(writer);
        for (auto& record : this->mValue)
            record.write(writer);
        cJSON_WriteEndArray(writer);
    }
    // The written value's function: the print fails when a record throws.
    static int writeRecords(void* list, cJSON_Writer* writer) noexcept {
        try {
            static_cast<RecordArrayValueObj*>(list)->writeElements(writer);
            return 1;
        } catch (...) {
            return 0;
        }
    }
};

// A list of records that reads every child of its value: each child, in
// order, is read into a fresh record (appendListRecord), also a
// child that is not an object (which gives a record with nothing set). An
// object in place of the array gives one record per member; any other value
// has no children and adds nothing. Reading appends to what the list holds.
template <typename R>
class CountedRecordArrayValueObj : public RecordArrayValueObj<R> {
public:
    explicit CountedRecordArrayValueObj(MemberName valueName) : RecordArrayValueObj<R>(std::move(valueName)) {}

    void onDeserialize(cJSON* member) override {
        const int kind = member->type & 0xFF;
        if (kind != cJSON_Array && kind != cJSON_Object)
            return;
        this->mValue.reserve(this->mValue.size() + childCount(member));
        for (cJSON* item = member->child; item; item = item->next) {
            appendListRecord(this->mValue).deserializeArrayItem(item);
            this->mIsSet = true;
        }
    }
};

// A record's members in their JSON order, seen for the length of one call: a
// vector, an array (memberArray), or a braced list {&a, &b} (the overloads
// below), which then takes no allocation.
class MemberList {
public:
    MemberList(SerializableObj* const* data, size_t size) : mData(data), mSize(size) {}
    MemberList(const std::vector<SerializableObj*>& list) : mData(list.data()), mSize(list.size()) {}
    template <size_t N>
    MemberList(const std::array<SerializableObj*, N>& list) : mData(list.data()), mSize(N) {}

    SerializableObj* const* begin() const { return mData; }
    SerializableObj* const* end() const { return mData + mSize; }
    size_t size() const { return mSize; }
    SerializableObj* operator[](size_t i) const { return mData[i]; }

private:
    SerializableObj* const* mData;
    size_t mSize;
};

// The members as an array of exactly their number (for a record's members()).
template <typename... M>
std::array<SerializableObj*, sizeof...(M)> memberArray(M*... members) {
    return {{members...}};
}

// Writes the members into `object` in the order given (each only when set);
// reads them from it, each by its own key as deserialize() finds it (members
// read in the order of the object's keys are found fastest). A record's JSON
// order is the order of its list.
void serializeMembers(cJSON* object, MemberList members);
void deserializeMembers(cJSON* object, MemberList members);
// A record's onWrite: an object under the record's name (or an element in an
// array) holding the members as serializeMembers writes them.
void writeRecord(cJSON_Writer* writer, const MemberName& name, MemberList members);
inline void serializeMembers(cJSON* object, std::initializer_list<SerializableObj*> members) {
    serializeMembers(object, MemberList(members.begin(), members.size()));
}
inline void deserializeMembers(cJSON* object, std::initializer_list<SerializableObj*> members) {
    deserializeMembers(object, MemberList(members.begin(), members.size()));
}
inline void writeRecord(cJSON_Writer* writer, const MemberName& name, std::initializer_list<SerializableObj*> members) {
    writeRecord(writer, name, MemberList(members.begin(), members.size()));
}

class IntValueObj : public SerializableValueObj<int> {
public:
    explicit IntValueObj(MemberName valueName) : SerializableValueObj<int>(std::move(valueName)) {}
    void onSerialize(cJSON* parent) override;
    void onDeserialize(cJSON* member) override;
    void onWrite(cJSON_Writer* writer) override;
    // false 0, true 1, an ordinary number (low 32 bits of its integer), or a
    // string that converts whole with strtol. False for anything else.
    static bool read(const cJSON* item, int* out);
};

class Int64ValueObj : public SerializableValueObj<int64_t> {
public:
    explicit Int64ValueObj(MemberName valueName) : SerializableValueObj<int64_t>(std::move(valueName)) {}
    void onSerialize(cJSON* parent) override;
    void onDeserialize(cJSON* member) override;
    void onWrite(cJSON_Writer* writer) override;
    // false 0, true 1, an ordinary or large number, or a string that converts
    // whole with strtoll. False for anything else.
    static bool read(const cJSON* item, int64_t* out);
};

class StringValueObj : public SerializableValueObj<std::string> {
public:
    explicit StringValueObj(MemberName valueName) : SerializableValueObj<std::string>(std::move(valueName)) {}
    void onSerialize(cJSON* parent) override;
    void onDeserialize(cJSON* member) override;
    void onWrite(cJSON_Writer* writer) override;
};

class BoolValueObj : public SerializableValueObj<bool> {
public:
    explicit BoolValueObj(MemberName valueName) : SerializableValueObj<bool>(std::move(valueName)) {}
    void onSerialize(cJSON* parent) override;
    void onDeserialize(cJSON* member) override;
    void onWrite(cJSON_Writer* writer) override;
};

class FloatingPtValueObj : public SerializableValueObj<double> {
public:
    explicit FloatingPtValueObj(MemberName valueName) : SerializableValueObj<double>(std::move(valueName)) {}
    void onSerialize(cJSON* parent) override;
    void onDeserialize(cJSON* member) override;
    void onWrite(cJSON_Writer* writer) override;
};

// Bytes carried as a Base64 string. The value object owns its BinaryData.
class BinaryDataValueObj : public SerializableValueObj<BinaryData*> {
public:
    explicit BinaryDataValueObj(MemberName valueName) : SerializableValueObj<BinaryData*>(std::move(valueName)) {}
    BinaryDataValueObj(const BinaryDataValueObj& other);
    BinaryDataValueObj& operator=(const BinaryDataValueObj& other);
    ~BinaryDataValueObj() override;

    // Copies the bytes into the owned BinaryData (made when absent) and marks
    // the member set.
    void setVal(BinaryData* value) override;
    virtual void setData(const uint8_t* bytes, int len);

    void onSerialize(cJSON* parent) override;
    void onDeserialize(cJSON* member) override;
};

// Unsigned 64-bit numbers carried as decimal text in a string member: the
// setter writes "%llu" and marks the member set; the getter reads the text as
// strtoull does in base 10 (leading blanks and a sign accepted, reading stops
// at the first non-digit, no digits give 0, overflow gives the largest value)
// and gives 0 while the member is unset.
void setDecimalText(StringValueObj& member, unsigned long long value);
unsigned long long decimalTextValue(const StringValueObj& member);

class StringArrayValueObj : public ArrayValueObj<std::string> {
public:
    explicit StringArrayValueObj(MemberName valueName) : ArrayValueObj<std::string>(std::move(valueName)) {}
    void onSerialize(cJSON* parent) override;
    void onDeserialize(cJSON* member) override;
    void onWrite(cJSON_Writer* writer) override;
};

class IntArrayValueObj : public ArrayValueObj<int> {
public:
    explicit IntArrayValueObj(MemberName valueName) : ArrayValueObj<int>(std::move(valueName)) {}
    void onSerialize(cJSON* parent) override;
    void onDeserialize(cJSON* member) override;
    void onWrite(cJSON_Writer* writer) override;
};

class Int64ArrayValueObj : public ArrayValueObj<int64_t> {
public:
    explicit Int64ArrayValueObj(MemberName valueName) : ArrayValueObj<int64_t>(std::move(valueName)) {}
    void onSerialize(cJSON* parent) override;
    void onDeserialize(cJSON* member) override;
    void onWrite(cJSON_Writer* writer) override;
};

class FloatingPtArrayValueObj : public ArrayValueObj<double> {
public:
    explicit FloatingPtArrayValueObj(MemberName valueName) : ArrayValueObj<double>(std::move(valueName)) {}
    void onSerialize(cJSON* parent) override;
    void onDeserialize(cJSON* member) override;
    void onWrite(cJSON_Writer* writer) override;
};

}  // namespace PVMessageBus
