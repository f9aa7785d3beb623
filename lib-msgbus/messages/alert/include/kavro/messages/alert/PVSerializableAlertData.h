// Alerts as the alert service keeps them and the plug-ins show them: one
// alert (kind code, style, creation time, two flags, named text parameters
// and its calls to action), a call to action and its list, the parameters,
// and a list of alerts.
//
// Records are plain values of the bus's message model: a record is used by
// one thread at a time, lists hold their elements by value, nothing here
// talks to the bus or writes a log. The one shared state is the process-wide
// UUID counter behind InjectNewAlertUUID() and the fillers, which any thread
// may use: each UUID is taken and the counter advanced in one atomic step.
//
// Copying comes in two kinds. The copy constructors copy every member
// exactly, set flags included (what lists and messages use). Construction
// from a pointer and assignment rebuild the record from the other's values:
// every member of the result is set.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "kavro/msgbus/SerializableObj.h"

namespace PVMessageBus {

// How an alert behaves and is shown, carried in "alert_style". The accepted
// codes are 0 to 6 and 999; a setter stores 998 for any other code, and a
// reader reports 2 (standard) for any code outside the accepted set.
enum PVAlertStyle_t : int {
    AlertStyleUnspecified = 0,
    AlertStyleImportant = 1,
    AlertStyleStandard = 2,
    AlertStyleProgressStart = 3,
    AlertStyleProgressUpdate = 4,
    AlertStyleProgressComplete = 5,
    AlertStyleNotification = 6,
    AlertStyleInvalid = 998,
    AlertStyleCustom = 999,
};

// A list of alert records under its key, written as a JSON array of plain
// objects, one for each element that is set. Reading takes a JSON array
// only: every element but null gives a fresh record (read from the element
// when it is an object, empty otherwise), appended after those already held.
// Assignment copies the key, the set flag and each element exactly.
template <typename Record>
class AlertRecordList : public RecordArrayValueObj<Record> {
public:
    explicit AlertRecordList(MemberName key) : RecordArrayValueObj<Record>(std::move(key)) {}
    AlertRecordList(const AlertRecordList&) = default;
    AlertRecordList& operator=(const AlertRecordList& other) {
        if (this != &other) {
            this->mValueName = other.mValueName;
            this->mIsSet = other.mIsSet;
            // Copy-constructed elements: a vector's assignment would assign
            // over existing elements, and a record's assignment rebuilds.
            std::vector<Record> copy(other.mValue);
            this->mValue.swap(copy);
        }
        return *this;
    }

    void onDeserialize(cJSON* member) override {
        if ((member->type & 0xFF) != cJSON_Array)
            return;
        for (cJSON* item = member->child; item; item = item->next) {
            if ((item->type & 0xFF) == cJSON_NULL)
                continue;
            Record record;
            if ((item->type & 0xFF) == cJSON_Object)
                record.deserializeArrayItem(item);
            this->push_back(record);
        }
    }
};

// One choice offered with an alert, key "ctaData" (written only as a member
// of an object; inside a list it is a plain object). Members, written and
// read in this order: "message", "reply_topic", "default", "context". Set
// when "reply_topic" is set: a call to action without one is never written.
class PVSerializableCallToAction : public SerializableObj {
public:
    explicit PVSerializableCallToAction(MemberName key = "ctaData");
    PVSerializableCallToAction(const PVSerializableCallToAction&) = default;
    // Takes the other's key and all four values, every member set. A null
    // pointer gives a fresh call to action.
    explicit PVSerializableCallToAction(const PVSerializableCallToAction* other);
    // As construction from a pointer; assignment to itself changes nothing.
    PVSerializableCallToAction& operator=(const PVSerializableCallToAction& other);

    bool isSet() const override { return mReplyTopic.isSet(); }
    void onSerialize(cJSON* parent) override;
    void onDeserialize(cJSON* member) override;

    // The text shown for the choice.
    void SetMessage(std::string text) { mMessage.setVal(std::move(text)); }
    std::string Message() const { return mMessage.getVal(); }
    // The topic the choice is published on when the user takes it.
    void SetReplyTopic(std::string topic) { mReplyTopic.setVal(std::move(topic)); }
    std::string ReplyTopic() const { return mReplyTopic.getVal(); }
    void SetDefaultFlag(bool value) { mDefault.setVal(value); }
    bool IsDefaultFlagSet() const { return mDefault.getVal(); }
    // Text handed back with the choice, such as a batch identifier.
    void SetContext(std::string text) { mContext.setVal(std::move(text)); }
    std::string Context() const { return mContext.getVal(); }

private:
    void rebuildFrom(const PVSerializableCallToAction& other);

    StringValueObj mMessage;
    StringValueObj mReplyTopic;
    BoolValueObj mDefault;
    StringValueObj mContext;
};

// An alert's calls to action, in order, key "cta". Set when it holds at least
// one element, whatever its set flag says; a non-empty list none of whose
// elements has a reply topic is written as an empty array.
class PVSerializableCallToActionArray : public AlertRecordList<PVSerializableCallToAction> {
public:
    explicit PVSerializableCallToActionArray(MemberName key = "cta");

    bool isSet() const override { return !mValue.empty(); }

    // Appends a copy and marks the list set.
    void AddCTAToArray(PVSerializableCallToAction& cta);
    // Returns: the first call to action whose reply topic equals `topic`, or
    // null. The pointer is valid until the list changes.
    PVSerializableCallToAction* FindCTAWithTopic(std::string topic);
};

// An alert's named text values, key "alert_parameters": (name, text) pairs in
// order, names not necessarily unique. Set when it holds a pair. Written as
// an object with one string member per pair (a repeated name twice). Reading
// appends one pair per member of the object whose value is a string; a
// member of any other kind has no text and is skipped.
class PVAlertParameters : public SerializableObj {
public:
    using Pairs = std::vector<std::pair<std::string, std::string>>;

    explicit PVAlertParameters(MemberName key = "alert_parameters");

    bool isSet() const override { return !mPairs.empty(); }
    void onSerialize(cJSON* parent) override;
    void onDeserialize(cJSON* member) override;

    void AddParameter(std::string name, std::string text);
    // The value's decimal text: written as the string "3", not the number 3.
    void AddParameter(std::string name, long value);
    size_t Count() const { return mPairs.size(); }
    const Pairs& Parameters() const { return mPairs; }

    // The formatted JSON text of {key: {...}}: the text of an empty object
    // when no pair is held, an empty string when the JSON cannot be made.
    std::string SerializedAsJSONString();

private:
    Pairs mPairs;
};

// One alert, key "alert". Members, in the order they are written and read:
// "id" (the UUID as signed decimal text), "alert_id", "alert_style",
// "generated" (seconds since 1970, a 64-bit integer), "response_required",
// "resolved", "alert_parameters", "cta". Complete, and so written at all,
// only when the six scalar members are set; the parameters and the list are
// written when they hold something.
class PVSerializableAlertData : public SerializableObj {
public:
    explicit PVSerializableAlertData(MemberName key = "alert");
    PVSerializableAlertData(const PVSerializableAlertData&) = default;
    // Rebuilds from the other's values (see the file comment): the key and
    // the list exactly; "alert_id", "generated" and the two flags from their
    // values; "id" from AlertUUID() (text that is not a number becomes "0");
    // "alert_style" from AlertStyle(); the parameters. A null pointer gives a
    // fresh record.
    explicit PVSerializableAlertData(const PVSerializableAlertData* other);
    // As construction from a pointer; assignment to itself changes nothing.
    PVSerializableAlertData& operator=(const PVSerializableAlertData& other);

    bool isSet() const override;
    void onSerialize(cJSON* parent) override;
    void onDeserialize(cJSON* member) override;

    void SetAlertUUID(long long uuid);
    // "id" read as an unsigned decimal number (leading blanks skipped, digits
    // read as far as they go) and returned as 64 bits. Returns: 0 for an
    // empty text, one not starting with a number, or one out of range.
    long long AlertUUID() const;
    bool HasAlertUUID() const { return mId.isSet(); }
    // The kind code agreed with the alert service, such as "I124".
    void SetAlertID(std::string kind) { mAlertId.setVal(std::move(kind)); }
    std::string AlertID() const { return mAlertId.getVal(); }
    // Stores IntValFromAlertStyle(style).
    void SetAlertStyle(PVAlertStyle_t style);
    // Returns: AlertStyleFromIntVal() of the stored value.
    PVAlertStyle_t AlertStyle() const;
    // Seconds since 1970-01-01 UTC.
    void SetCreationDate(long seconds) { mGenerated.setVal(seconds); }
    long CreationDate() const { return static_cast<long>(mGenerated.getVal()); }
    void SetResponseRequired(bool value) { mResponseRequired.setVal(value); }
    bool IsResponseRequired() const { return mResponseRequired.getVal(); }
    void SetResolved(bool value) { mResolved.setVal(value); }
    bool IsResolved() const { return mResolved.getVal(); }

    void AddParameter(std::string name, std::string text) {
        mParameters.AddParameter(std::move(name), std::move(text));
    }
    void AddParameter(std::string name, long value) { mParameters.AddParameter(std::move(name), value); }
    size_t AlertParameterCount() const { return mParameters.Count(); }
    const PVAlertParameters& AlertParameters() const { return mParameters; }

    // The record's list takes the given list's key, set flag and elements;
    // nothing changes when the given list is the record's own.
    void SetCallToActionArray(PVSerializableCallToActionArray& list);
    // The same in the other direction.
    void CopyCallToActionArray(PVSerializableCallToActionArray& list) const;
    PVSerializableCallToActionArray& CallToActionArray() { return mCta; }

    // Returns: the style's code (0 to 6, 999) for a code in the accepted set,
    // 2 for every other.
    static PVAlertStyle_t AlertStyleFromIntVal(int code);
    // Returns: the code for a code in the accepted set, 998 for every other.
    static int IntValFromAlertStyle(PVAlertStyle_t style);

    // Gives the record the counter's next UUID. Returns: that UUID.
    long long InjectNewAlertUUID();
    // Sets "generated" to now.
    void InjectNewTimeStamp();

    // The fillers set every scalar member an alert of their style needs:
    // "alert_id", the style, the two flags, "generated" (now) and "id" (the
    // counter's next UUID, or the given one for the two progress
    // follow-ups); with a list, the record's list becomes a copy of it. The
    // parameters are left as they are. Returns: the UUID given.
    long long FillImportantAlert(std::string alertId, PVSerializableCallToActionArray* list = nullptr);
    long long FillStandardAlert(std::string alertId, PVSerializableCallToActionArray* list = nullptr);
    long long FillProgressStartAlert(std::string alertId, PVSerializableCallToActionArray* list = nullptr);
    void FillProgressUpdateAlert(std::string alertId, long long uuid, PVSerializableCallToActionArray* list = nullptr);
    void FillProgressCompleteAlert(std::string alertId, long long uuid,
                                   PVSerializableCallToActionArray* list = nullptr);
    void FillNotification(std::string alertId, PVSerializableCallToActionArray* list = nullptr);

    // The formatted JSON text of {key: {...}}: the text of an empty object
    // for a record that is not complete, an empty string when the JSON
    // cannot be made.
    std::string SerializedAsJSONString();

private:
    struct Filling {
        PVAlertStyle_t style;
        bool responseRequired;
        bool resolved;
    };
    // Sets the members in the fillers' order; a null uuid takes the next one.
    long long fill(std::string alertId, const long long* uuid, Filling filling, PVSerializableCallToActionArray* list);
    void rebuildFrom(const PVSerializableAlertData& other);
    std::vector<SerializableObj*> wireOrder();

    // Declared in the alert service's order, not the wire order.
    PVSerializableCallToActionArray mCta;
    StringValueObj mAlertId;
    Int64ValueObj mGenerated;
    BoolValueObj mResponseRequired;
    BoolValueObj mResolved;
    StringValueObj mId;
    IntValueObj mStyle;
    PVAlertParameters mParameters;
};

// A list of alerts, key "alerts": complete alerts written as plain objects.
// Set once an element was appended or a whole list assigned, even an empty
// one.
class PVSerializableAlertArray : public AlertRecordList<PVSerializableAlertData> {
public:
    explicit PVSerializableAlertArray(MemberName key = "alerts");

    // The formatted JSON text of {key: [...]}: the text of an empty object
    // while the list is not set, an empty string when the JSON cannot be
    // made.
    std::string SerializedAsJSONString();
};

}  // namespace PVMessageBus
