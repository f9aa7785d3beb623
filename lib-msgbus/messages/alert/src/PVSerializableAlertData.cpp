/*
 * Turns alert records, with their parameters and calls to action, into JSON objects and back, and
 * fills new alerts with a style, flags, a time and a UUID. An alert counts as set only when its
 * six scalar members are, and serializing an incomplete one adds nothing to the parent. Copy
 * construction keeps which members are set, while assignment and construction from a pointer go
 * through rebuildFrom, which marks each scalar as set. The fillers share one routine, which draws
 * from the process-wide counter only when the caller brings no UUID.
 */
#include "kavro/messages/alert/PVSerializableAlertData.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "AlertUUIDCounter.h"
#include "kavro/msgbus/PVSerializableObj.h"

namespace PVMessageBus {

namespace {

// Declared ahead because the counter's initializer calls it, while its body needs the counter to
// be declared already.
long long startValue();

}  // namespace

std::atomic<long long> gAlertUUIDHackValue{startValue()};

namespace {

long long startValue() {
    // Only the counter's address is used, not its value, so this may run while the counter is
    // still being initialized. With low address bits 2 and time 5 the start is 2 * 4294967296 + 5
    // = 8589934597.
    const uint64_t address = reinterpret_cast<uintptr_t>(&gAlertUUIDHackValue) & 0xFFFFFFFFu;
    const uint64_t seconds = static_cast<uint32_t>(std::time(nullptr));
    // When bit 31 of the address is set, the result is negative, so negative UUIDs are normal and
    // must survive the text form.
    return static_cast<long long>((address << 32) | seconds);
}

// cJSON keeps the kind in the low eight bits of type and flags above them, hence the mask. The
// item is dereferenced unchecked, so it must not be null.
bool isObject(const cJSON* item) {
    return (item->type & 0xFF) == cJSON_Object;
}

// {key: ...} as the record writes itself into an empty object, in the
// formatted layout; an empty string when the JSON cannot be made.
class RecordText : public PVSerializableObj {
public:
    // Holds only a reference, so the record must outlive this wrapper.
    explicit RecordText(SerializableObj& record) : mRecord(record) {}
    // Goes through serialize, not onSerialize, so an incomplete alert yields an object without
    // members.
    void SerializeFields(void* jsonObject) override { mRecord.serialize(jsonObject); }

private:
    SerializableObj& mRecord;
};

std::string formattedText(SerializableObj& record) {
    return RecordText(record).SerializeAsString();
}

}  // namespace

// ------------------------------------------------------------ call to action

PVSerializableCallToAction::PVSerializableCallToAction(MemberName key)
    : SerializableObj(std::move(key)),
      mMessage("message"),
      mReplyTopic("reply_topic"),
      mDefault("default"),
      mContext("context") {}

// Starts as a fresh record under the default key, which a null pointer leaves as it is; otherwise
// rebuildFrom replaces the key too.
PVSerializableCallToAction::PVSerializableCallToAction(const PVSerializableCallToAction* other)
    : PVSerializableCallToAction() {
    if (other)
        rebuildFrom(*other);
}

PVSerializableCallToAction& PVSerializableCallToAction::operator=(const PVSerializableCallToAction& other) {
    // Self-assignment must do nothing, or rebuildFrom would turn unset members into set ones.
    if (this != &other)
        rebuildFrom(other);
    return *this;
}

// Reading an unset member gives its default, and setVal then marks it as set, so the result writes
// all four members even if the source had none.
void PVSerializableCallToAction::rebuildFrom(const PVSerializableCallToAction& other) {
    mValueName = other.mValueName;
    mMessage.setVal(other.mMessage.getVal());
    mReplyTopic.setVal(other.mReplyTopic.getVal());
    mDefault.setVal(other.mDefault.getVal());
    mContext.setVal(other.mContext.getVal());
}

void PVSerializableCallToAction::onSerialize(cJSON* parent) {
    serializeMembers(addRecordObject(parent, mValueName), {&mMessage, &mReplyTopic, &mDefault, &mContext});
}

void PVSerializableCallToAction::onDeserialize(cJSON* member) {
    // A value of another kind, such as null or a number, leaves the record unchanged.
    if (isObject(member))
        deserializeMembers(member, {&mMessage, &mReplyTopic, &mDefault, &mContext});
}

PVSerializableCallToActionArray::PVSerializableCallToActionArray(MemberName key)
    : AlertRecordList<PVSerializableCallToAction>(std::move(key)) {}

void PVSerializableCallToActionArray::AddCTAToArray(PVSerializableCallToAction& cta) {
    push_back(cta);
}

// The first match wins, and topics must be equal in full: a trailing slash is a different topic.
// The pointer refers to the element inside the list, so changing the list can invalidate it.
PVSerializableCallToAction* PVSerializableCallToActionArray::FindCTAWithTopic(std::string topic) {
    for (PVSerializableCallToAction& cta : mValue) {
        if (cta.ReplyTopic() == topic)
            return &cta;
    }
    return nullptr;
}

// ---------------------------------------------------------------- parameters

PVAlertParameters::PVAlertParameters(MemberName key) : SerializableObj(std::move(key)) {}

void PVAlertParameters::AddParameter(std::string name, std::string text) {
    mPairs.emplace_back(std::move(name), std::move(text));
}

void PVAlertParameters::AddParameter(std::string name, long value) {
    // The longest 64-bit value, -9223372036854775808, takes 20 characters and the terminator, so
    // 24 are enough. The number goes out as a JSON string: 3 becomes "3".
    char text[24];
    std::snprintf(text, sizeof text, "%ld", value);
    mPairs.emplace_back(std::move(name), text);
}

void PVAlertParameters::onSerialize(cJSON* parent) {
    cJSON* object = addRecordObject(parent, mValueName);
    if (!object)
        return;
    for (const auto& pair : mPairs)
        cJSON_AddItemToObject(object, pair.first.c_str(), cJSON_CreateString(pair.second.c_str()));
}

void PVAlertParameters::onDeserialize(cJSON* member) {
    if (!isObject(member))
        return;
    // Walks the children instead of looking names up, so order and repeated names survive:
    // {"s":"t","s":"u"} gives two pairs. Pairs are appended to those already held.
    for (const cJSON* item = member->child; item; item = item->next) {
        // Only a string has a text to take; a member of another kind (or
        // without a name) is skipped.
        if ((item->type & 0xFF) != cJSON_String || !item->string || !item->valuestring)
            continue;
        mPairs.emplace_back(item->string, item->valuestring);
    }
}

std::string PVAlertParameters::SerializedAsJSONString() {
    return formattedText(*this);
}

// --------------------------------------------------------------------- alert

PVSerializableAlertData::PVSerializableAlertData(MemberName key)
    : SerializableObj(std::move(key)),
      mAlertId("alert_id"),
      mGenerated("generated"),
      mResponseRequired("response_required"),
      mResolved("resolved"),
      mId("id"),
      mStyle("alert_style") {}

PVSerializableAlertData::PVSerializableAlertData(const PVSerializableAlertData* other) : PVSerializableAlertData() {
    if (other)
        rebuildFrom(*other);
}

PVSerializableAlertData& PVSerializableAlertData::operator=(const PVSerializableAlertData& other) {
    if (this != &other)
        rebuildFrom(other);
    return *this;
}

void PVSerializableAlertData::rebuildFrom(const PVSerializableAlertData& other) {
    mValueName = other.mValueName;
    mCta = other.mCta;
    mAlertId.setVal(other.mAlertId.getVal());
    mGenerated.setVal(other.mGenerated.getVal());
    mResponseRequired.setVal(other.mResponseRequired.getVal());
    mResolved.setVal(other.mResolved.getVal());
    // Passing the UUID through its number normalizes the text: "12abc" becomes "12", and "abc" or
    // an unset id becomes "0".
    SetAlertUUID(other.AlertUUID());
    // The style is normalized as well: a stored 7 is read as standard and written back as 2.
    mStyle.setVal(other.AlertStyle());
    mParameters = other.mParameters;
}

// Parameters and calls to action are optional and do not count towards completeness.
bool PVSerializableAlertData::isSet() const {
    return mId.isSet() && mAlertId.isSet() && mStyle.isSet() && mGenerated.isSet() && mResponseRequired.isSet() &&
           mResolved.isSet();
}

// This order is the key order of the written JSON. The pointers lead into this record and are
// meant for immediate use only.
std::vector<SerializableObj*> PVSerializableAlertData::wireOrder() {
    return {&mId, &mAlertId, &mStyle, &mGenerated, &mResponseRequired, &mResolved, &mParameters, &mCta};
}

// Does not check isSet itself, which is what lets the delete request write a record holding only
// its UUID.
void PVSerializableAlertData::onSerialize(cJSON* parent) {
    serializeMembers(addRecordObject(parent, mValueName), wireOrder());
}

void PVSerializableAlertData::onDeserialize(cJSON* member) {
    if (isObject(member))
        deserializeMembers(member, wireOrder());
}

void PVSerializableAlertData::SetAlertUUID(long long uuid) {
    char text[24];
    std::snprintf(text, sizeof text, "%lld", uuid);
    mId.setVal(text);
}

// Returns 0 when the text has no leading number or is out of range, so 0 alone does not show
// whether an id is present; HasAlertUUID does.
long long PVSerializableAlertData::AlertUUID() const {
    const std::string text = mId.getVal();
    char* end = nullptr;
    // strtoull sets errno only on failure, so an old ERANGE would otherwise be taken for this
    // call's.
    errno = 0;
    // A minus sign is accepted and wraps: "-5" gives 2^64 - 5, which the cast below turns back
    // into -5. Likewise "18446744073709551615" gives -1.
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    if (end == text.c_str() || errno == ERANGE)
        return 0;
    return static_cast<long long>(value);
}

PVAlertStyle_t PVSerializableAlertData::AlertStyleFromIntVal(int code) {
    switch (code) {
        case AlertStyleUnspecified:
        case AlertStyleImportant:
        case AlertStyleProgressStart:
        case AlertStyleProgressUpdate:
        case AlertStyleProgressComplete:
        case AlertStyleNotification:
        case AlertStyleCustom:
            return static_cast<PVAlertStyle_t>(code);
        // Unknown codes, and AlertStyleInvalid too, are reported as standard, so callers never see
        // an invalid style.
        default:
            return AlertStyleStandard;
    }
}

// Unlike the reading side, an unknown style is stored as AlertStyleInvalid: 7 is written as 998
// and then reported as standard. The range test relies on the codes from unspecified to
// notification being contiguous.
int PVSerializableAlertData::IntValFromAlertStyle(PVAlertStyle_t style) {
    const int code = static_cast<int>(style);
    if ((code >= AlertStyleUnspecified && code <= AlertStyleNotification) || code == AlertStyleCustom)
        return code;
    return AlertStyleInvalid;
}

void PVSerializableAlertData::SetAlertStyle(PVAlertStyle_t style) {
    mStyle.setVal(IntValFromAlertStyle(style));
}

PVAlertStyle_t PVSerializableAlertData::AlertStyle() const {
    return AlertStyleFromIntVal(mStyle.getVal());
}

void PVSerializableAlertData::SetCallToActionArray(PVSerializableCallToActionArray& list) {
    // A caller may pass the record's own list, as CallToActionArray() hands it out.
    if (&list != &mCta)
        mCta = list;
}

void PVSerializableAlertData::CopyCallToActionArray(PVSerializableCallToActionArray& list) const {
    if (&list != &mCta)
        list = mCta;
}

long long PVSerializableAlertData::InjectNewAlertUUID() {
    // fetch_add returns the value before the increment, so the UUID stored is the one returned.
    const long long uuid = gAlertUUIDHackValue.fetch_add(1);
    SetAlertUUID(uuid);
    return uuid;
}

void PVSerializableAlertData::InjectNewTimeStamp() {
    mGenerated.setVal(static_cast<int64_t>(std::time(nullptr)));
}

// Sets all six scalars, so the alert is complete afterwards. A null list keeps the calls to action
// already held, and parameters are left alone, so a reused record carries both over.
long long PVSerializableAlertData::fill(std::string alertId, const long long* uuid, Filling filling,
                                        PVSerializableCallToActionArray* list) {
    SetAlertID(std::move(alertId));
    if (uuid)
        SetAlertUUID(*uuid);
    SetAlertStyle(filling.style);
    SetResponseRequired(filling.responseRequired);
    if (list)
        SetCallToActionArray(*list);
    SetResolved(filling.resolved);
    InjectNewTimeStamp();
    // The counter advances only when no UUID was given, so progress updates use up none.
    return uuid ? *uuid : InjectNewAlertUUID();
}

long long PVSerializableAlertData::FillImportantAlert(std::string alertId, PVSerializableCallToActionArray* list) {
    // The braces hold style, response required and resolved, in that order.
    return fill(std::move(alertId), nullptr, {AlertStyleImportant, true, false}, list);
}

long long PVSerializableAlertData::FillStandardAlert(std::string alertId, PVSerializableCallToActionArray* list) {
    return fill(std::move(alertId), nullptr, {AlertStyleStandard, false, true}, list);
}

long long PVSerializableAlertData::FillProgressStartAlert(std::string alertId, PVSerializableCallToActionArray* list) {
    return fill(std::move(alertId), nullptr, {AlertStyleProgressStart, false, false}, list);
}

// The caller supplies the UUID of the alert being updated, such as the one FillProgressStartAlert
// returned.
void PVSerializableAlertData::FillProgressUpdateAlert(std::string alertId, long long uuid,
                                                      PVSerializableCallToActionArray* list) {
    fill(std::move(alertId), &uuid, {AlertStyleProgressUpdate, false, true}, list);
}

void PVSerializableAlertData::FillProgressCompleteAlert(std::string alertId, long long uuid,
                                                        PVSerializableCallToActionArray* list) {
    fill(std::move(alertId), &uuid, {AlertStyleProgressComplete, false, true}, list);
}

// Draws a new UUID like the other new alerts but does not return it; AlertUUID() gives it
// afterwards.
void PVSerializableAlertData::FillNotification(std::string alertId, PVSerializableCallToActionArray* list) {
    fill(std::move(alertId), nullptr, {AlertStyleNotification, false, true}, list);
}

std::string PVSerializableAlertData::SerializedAsJSONString() {
    return formattedText(*this);
}

PVSerializableAlertArray::PVSerializableAlertArray(MemberName key)
    : AlertRecordList<PVSerializableAlertData>(std::move(key)) {}

std::string PVSerializableAlertArray::SerializedAsJSONString() {
    return formattedText(*this);
}

}  // namespace PVMessageBus
