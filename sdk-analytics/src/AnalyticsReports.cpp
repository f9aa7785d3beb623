// The report catalogue: each operation appends its row's attributes in the
// row's order and publishes one event with its fixed category and type,
// through the virtual report primitives.
#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>

#include "kavro/analytics/AnalyticsMsgBusProxy.h"

namespace Kavro {
namespace Analytics {
namespace Desktop {

namespace {

// One attribute of a row, before it is appended.
struct Field {
    // The kind decides which value member is read: Text and TextIfAny use text, Number uses
    // number, Count uses count and Flag uses flag. The members not named by the kind keep their
    // defaults and are ignored.
    enum Kind { Text, TextIfAny, Number, Count, Flag };
    Kind kind;
    // Just the pointer is held, so the characters must outlive the Field. The rows pass string
    // literals, which last as long as the program.
    const char* key;
    std::string text;
    int number = 0;
    // Kept apart from number because byte sizes outgrow a 32-bit int: a file of 5000000000 bytes
    // would not fit there.
    uint64_t count = 0;
    bool flag = false;
};

// Keeps the key even when the text is empty, so the event then shows the name with an empty value.
// Use attrTextIfAny where the key should vanish instead; swapping one for the other changes what
// is sent.
Field attrText(const char* key, const std::string& value) {
    return {Field::Text, key, value};
}
// A text attribute left out when the text is empty.
Field attrTextIfAny(const char* key, const std::string& value) {
    // The emptiness test is not made here but in attributesOf, so the Field still counts towards
    // the size that reportNew and reportSequence check.
    return {Field::TextIfAny, key, value};
}
// Zero and negative values are sent like others; there is no "if any" form for numbers. The value
// is set after construction because the braces fill members in order and text stands before
// number.
Field attrInt(const char* key, int value) {
    Field f{Field::Number, key, std::string()};
    f.number = value;
    return f;
}
// A count is read back as a double before it is sent, so it is exact up to 2^53: 9007199254740993
// would go out as 9007199254740992.
Field attrCount(const char* key, uint64_t value) {
    Field f{Field::Count, key, std::string()};
    f.count = value;
    return f;
}
// False is sent as a value of its own, so a missing flag key never stands for false.
Field attrFlag(const char* key, bool value) {
    Field f{Field::Flag, key, std::string()};
    f.flag = value;
    return f;
}

// The row's attribute list, each appended through the overload of its type.
AnalyticsAttributeList attributesOf(std::initializer_list<Field> fields) {
    // Starts empty and may end shorter than the fields given: a row whose sole field is an
    // attrTextIfAny with empty text yields an empty list.
    AnalyticsAttributeList list;
    // Walks the fields in the order they were written, which becomes the order of the list and so
    // of the entries added after the four fixed ones.
    for (const Field& f : fields) {
        switch (f.kind) {
            case Field::TextIfAny:
                // This break leaves the switch and not the loop, so the fields after an empty
                // optional text are still appended.
                if (f.text.empty())
                    break;
                // An optional text that is not empty is appended exactly as a plain one is.
                [[fallthrough]];
            case Field::Text:
                // The C++ type of the member picks the overload and with it the type code: text
                // gives kAttributeString, number kAttributeInt, count kAttributeUInt64 and flag
                // kAttributeBool. Changing a member's type would therefore change how
                // parseEventAttributes writes the value.
                AnalyticsMsgBusProxy::AppendAttributeValue(list, f.key, f.text);
                break;
            case Field::Number:
                AnalyticsMsgBusProxy::AppendAttributeValue(list, f.key, f.number);
                break;
            case Field::Count:
                AnalyticsMsgBusProxy::AppendAttributeValue(list, f.key, f.count);
                break;
            case Field::Flag:
                AnalyticsMsgBusProxy::AppendAttributeValue(list, f.key, f.flag);
                break;
        }
    }
    return list;
}

// A plain event: a new session. A row without attributes passes no list.
void reportNew(AnalyticsInterface& client, const char* category, const std::string& type,
               std::initializer_list<Field> fields) {
    // Counts the fields given, not those that survive. A row of one empty optional text has size 1
    // and passes a pointer to an empty list; reportEvent writes the same four fixed entries for
    // that as for null.
    if (fields.size() == 0) {
        client.reportAnalyticEvent(category, type, nullptr);
        return;
    }
    // The list lives in this call's frame, so the client may read it through the pointer during
    // the call but must not keep the pointer.
    const AnalyticsAttributeList list = attributesOf(fields);
    client.reportAnalyticEvent(category, type, &list);
}

// An event of the caller's session.
void reportSequence(AnalyticsInterface& client, const char* category, const std::string& type,
                    const std::string& sessionId, std::initializer_list<Field> fields, bool wait) {
    // The same split as in reportNew, with the session id and the wait choice handed on in both
    // branches.
    if (fields.size() == 0) {
        client.reportAnalyticSequenceEvent(category, type, sessionId, nullptr, wait);
        return;
    }
    const AnalyticsAttributeList list = attributesOf(fields);
    // The session id goes through unchanged, which lets a start and its finish be joined later.
    // With wait true, publishEvent asks for a reply before it returns; with false it publishes and
    // carries on.
    client.reportAnalyticSequenceEvent(category, type, sessionId, &list, wait);
}

// The event type of a share kind: 0 the maker's cloud, 1 YouTube, 2
// Facebook; empty for any other kind.
std::string byShareKind(int kind, const char* upload, const char* youtube, const char* facebook) {
    // Callers pass the three names of one step: for the finish step, kind 1 picks
    // "share_to_youtube_finish". Kind 7 picks the empty text, and the event is still sent, with an
    // empty event_type.
    switch (kind) {
        case 0:
            return upload;
        case 1:
            return youtube;
        case 2:
            return facebook;
        default:
            return std::string();
    }
}

// A copy of a music title without its apostrophes.
std::string withoutApostrophes(std::string title) {
    // remove_if moves the characters to keep forward and returns their new end; erase then cuts
    // off the leftover tail, without which the string would keep its old length. IsInvalidChar
    // decides what goes. The parameter is a copy, so the caller's title stays as it was.
    title.erase(std::remove_if(title.begin(), title.end(), IsInvalidChar), title.end());
    return title;
}

}  // namespace

// The argument is accepted but plays no part. The empty row means a null attribute list, so the
// event holds the four fixed entries alone.
void AnalyticsMsgBusProxy::reportMontaraNewInstall(const std::string& /*ignored*/) {
    reportNew(*this, "installer", "montara_new_install", {});
}

// Told apart from a new install by the event type alone, since both rows are empty.
void AnalyticsMsgBusProxy::reportMontaraReinstall(const std::string& /*ignored*/) {
    reportNew(*this, "installer", "montara_reinstall", {});
}

// Shares the "installer" category with the montara events, so the type must be read to know which
// product part was installed.
void AnalyticsMsgBusProxy::reportTkaNewInstall(const std::string& /*ignored*/) {
    reportNew(*this, "installer", "tka_new_install", {});
}

// Gets a fresh session like the other installer events; nothing in it points back to the earlier
// install.
void AnalyticsMsgBusProxy::reportTkaReinstall(const std::string& /*ignored*/) {
    reportNew(*this, "installer", "tka_reinstall", {});
}

// With an empty errorText the key is dropped but the event still goes out, so the failure is
// counted even when no reason is known.
void AnalyticsMsgBusProxy::reportOpenGLFailAnalytics(const std::string& errorText) {
    reportNew(*this, "application_ tka", "start_open_gl_error", {attrTextIfAny("error_text", errorText)});
}

// An empty mode leaves an "initialize" event without playback_mode, which is not the same as the
// key with an empty value.
void AnalyticsMsgBusProxy::reportPlayerRunMode(const std::string& playbackMode) {
    reportNew(*this, "player", "initialize", {attrTextIfAny("playback_mode", playbackMode)});
}

// The origin comes before the session here and in the other software update reports that take
// both, while the firmware ones take the session first. All are plain strings, so swapped
// arguments would compile and send the wrong values.
void AnalyticsMsgBusProxy::reportSoftwareUpdatePrompt(const std::string& actionOriginId, const std::string& sessionId,
                                                      const std::string& currentVersionId,
                                                      const std::string& newVersionId) {
    reportSequence(
        *this, "software_update", "prompt", sessionId,
        {attrTextIfAny("action_origin_id", actionOriginId), attrTextIfAny("current_version_id", currentVersionId),
         attrTextIfAny("new_version_id", newVersionId)},
        false);
}

// Sends the same keys as the prompt under another type. Passing the session id used for the prompt
// is what links the two.
void AnalyticsMsgBusProxy::reportSoftwareUpdateStart(const std::string& actionOriginId, const std::string& sessionId,
                                                     const std::string& currentVersionId,
                                                     const std::string& newVersionId) {
    reportSequence(
        *this, "software_update", "start", sessionId,
        {attrTextIfAny("action_origin_id", actionOriginId), attrTextIfAny("current_version_id", currentVersionId),
         attrTextIfAny("new_version_id", newVersionId)},
        false);
}

// The version ids are not repeated here; they are found through the prompt or start event of the
// same session.
void AnalyticsMsgBusProxy::reportSoftwareUpdateCancelStart(const std::string& actionOriginId,
                                                           const std::string& sessionId) {
    reportSequence(*this, "software_update", "cancel_start", sessionId,
                   {attrTextIfAny("action_origin_id", actionOriginId)}, false);
}

// The event type says "cancel_finish" where the method says success, so look for the sent name
// when searching the data.
void AnalyticsMsgBusProxy::reportSoftwareUpdateCancelSuccess(const std::string& actionOriginId,
                                                             const std::string& sessionId) {
    reportSequence(*this, "software_update", "cancel_finish", sessionId,
                   {attrTextIfAny("action_origin_id", actionOriginId)}, false);
}

// Takes the session first, unlike the cancel start and success reports above, because there is no
// origin id in this row.
void AnalyticsMsgBusProxy::reportSoftwareUpdateCancelFail(const std::string& sessionId, const std::string& errorText) {
    reportSequence(*this, "software_update", "cancel_error", sessionId, {attrTextIfAny("error_text", errorText)},
                   false);
}

// With no attributes, the session id is the sole link to the versions named when the update
// started.
void AnalyticsMsgBusProxy::reportSoftwareUpdateSuccess(const std::string& sessionId) {
    reportSequence(*this, "software_update", "finish", sessionId, {}, false);
}

// Sent as "error", while a failed cancel is sent as "cancel_error", so a failed update and a
// failed cancel stay apart within one session.
void AnalyticsMsgBusProxy::reportSoftwareUpdateFail(const std::string& sessionId, const std::string& errorText) {
    reportSequence(*this, "software_update", "error", sessionId, {attrTextIfAny("error_text", errorText)}, false);
}

// Takes no session id, so the event gets a new one and cannot be joined to a later start by
// session_id. Unlike the software update prompt, it keeps its keys when the texts are empty.
void AnalyticsMsgBusProxy::reportFirmwareUpdatePrompt(const std::string& currentFirmwareVersionId,
                                                      const std::string& newFirmwareVersionId,
                                                      const std::string& deviceType) {
    reportNew(*this, "firmware_update", "prompt",
              {attrText("current_firmware_version_id", currentFirmwareVersionId),
               attrText("new_firmware_version_id", newFirmwareVersionId), attrText("device_type", deviceType)});
}

// Unlike the firmware prompt, drops each text that is empty: with no device type known, the row
// has at most three attributes. The session id comes first here.
void AnalyticsMsgBusProxy::reportFirmwareUpdateStart(const std::string& sessionId, const std::string& actionOriginId,
                                                     const std::string& currentFirmwareVersionId,
                                                     const std::string& newFirmwareVersionId,
                                                     const std::string& deviceType) {
    reportSequence(
        *this, "firmware_update", "start", sessionId,
        {attrTextIfAny("action_origin_id", actionOriginId),
         attrTextIfAny("current_firmware_version_id", currentFirmwareVersionId),
         attrTextIfAny("new_firmware_version_id", newFirmwareVersionId), attrTextIfAny("device_type", deviceType)},
        false);
}

// The version ids are left to the start event of the same session; the device type is repeated, so
// cancels can be grouped by device without a join.
void AnalyticsMsgBusProxy::reportFirmwareUpdateCancelStart(const std::string& sessionId,
                                                           const std::string& actionOriginId,
                                                           const std::string& deviceType) {
    reportSequence(*this, "firmware_update", "cancel_start", sessionId,
                   {attrTextIfAny("action_origin_id", actionOriginId), attrTextIfAny("device_type", deviceType)},
                   false);
}

// Passes true for wait, unlike the other firmware reports: publishEvent then asks for a reply, and
// the calling thread is held until that call returns. Do not call it where a pause would hurt.
void AnalyticsMsgBusProxy::reportFirmwareUpdateCancelSuccess(const std::string& sessionId,
                                                             const std::string& deviceType) {
    reportSequence(*this, "firmware_update", "cancel_finish", sessionId, {attrTextIfAny("device_type", deviceType)},
                   true);
}

// Returns without waiting for a reply, although its success counterpart waits. Each text is
// dropped separately, so an error without a device type still carries its error_text.
void AnalyticsMsgBusProxy::reportFirmwareUpdateCancelFail(const std::string& sessionId, const std::string& errorText,
                                                          const std::string& deviceType) {
    reportSequence(*this, "firmware_update", "cancel_error", sessionId,
                   {attrTextIfAny("error_text", errorText), attrTextIfAny("device_type", deviceType)}, false);
}

// The reboot step is recorded as "send_update_command"; neither the method name nor the word
// reboot appears in the event.
void AnalyticsMsgBusProxy::reportFirmwareUpdateReboot(const std::string& sessionId, const std::string& deviceType) {
    reportSequence(*this, "firmware_update", "send_update_command", sessionId,
                   {attrTextIfAny("device_type", deviceType)}, false);
}

// Carries no version ids, so the version reached has to be read from the start event with the same
// session id.
void AnalyticsMsgBusProxy::reportFirmwareUpdateSuccess(const std::string& sessionId, const std::string& deviceType) {
    reportSequence(*this, "firmware_update", "finish", sessionId, {attrTextIfAny("device_type", deviceType)}, false);
}

// Its row matches the failed cancel's, key for key; the types "error" and "cancel_error" tell the
// two apart.
void AnalyticsMsgBusProxy::reportFirmwareUpdateFail(const std::string& sessionId, const std::string& errorText,
                                                    const std::string& deviceType) {
    reportSequence(*this, "firmware_update", "error", sessionId,
                   {attrTextIfAny("error_text", errorText), attrTextIfAny("device_type", deviceType)}, false);
}

// The first argument is ignored and the second is the session id. A caller who puts the session
// first would see it disappear and the other text take its place.
void AnalyticsMsgBusProxy::reportCameraConnected(const std::string& /*ignored*/, const std::string& sessionId,
                                                 const std::string& cameraType) {
    reportSequence(*this, "camera", "connect", sessionId, {attrTextIfAny("camera_type", cameraType)}, false);
}

// The "import" category has an "import_start" of its own, sent by reportImportStart, so a search
// by type alone would mix the two.
void AnalyticsMsgBusProxy::reportCameraImportStart(const std::string& sessionId) {
    reportSequence(*this, "camera", "import_start", sessionId, {}, false);
}

// The two byte sizes are 64-bit counts and the other totals are ints, in the order of the row. All
// twelve attributes are sent even when zero, so a missing key never means "none found".
void AnalyticsMsgBusProxy::reportCameraImportFinish(const std::string& sessionId, uint64_t sourceFilesSizeBytesMetric,
                                                    int totalPicturesMetric, int totalVideosMetric,
                                                    int totalBurstMetric, int totalTimeLapseMetric,
                                                    int totalChapterVideoMetric, int totalLoopingVideoMetric,
                                                    int totalVantelAudioMetric, int totalRawPictureMetric,
                                                    int totalSessionMetric, uint64_t previousFileSizeBytesMetric,
                                                    int totalPreviousMetric) {
    reportSequence(
        *this, "camera", "import_finish", sessionId,
        {attrCount("source_files_size_bytes_metric", sourceFilesSizeBytesMetric),
         attrInt("total_pictures_metric", totalPicturesMetric), attrInt("total_videos_metric", totalVideosMetric),
         attrInt("total_burst_metric", totalBurstMetric), attrInt("total_time_lapse_metric", totalTimeLapseMetric),
         attrInt("total_chapter_video_metric", totalChapterVideoMetric),
         attrInt("total_looping_video_metric", totalLoopingVideoMetric),
         attrInt("total_vantel_audio_metric", totalVantelAudioMetric),
         attrInt("total_raw_picture_metric", totalRawPictureMetric),
         attrInt("total_session_metric", totalSessionMetric),
         attrCount("previous_file_size_bytes_metric", previousFileSizeBytesMetric),
         attrInt("total_previous_metric", totalPreviousMetric)},
        false);
}

// Carries no totals, so what was imported before the error is not known from this event.
void AnalyticsMsgBusProxy::reportCameraImportError(const std::string& sessionId, const std::string& errorText) {
    reportSequence(*this, "camera", "import_error", sessionId, {attrTextIfAny("error_text", errorText)}, false);
}

// The origin is dropped when empty but account_type is kept: with both empty, the row holds
// account_type alone, with an empty value.
void AnalyticsMsgBusProxy::reportCreateAccountCreateStart(const std::string& sessionId,
                                                          const std::string& actionOriginId,
                                                          const std::string& accountType) {
    reportSequence(*this, "cloud_services", "create_account_start", sessionId,
                   {attrTextIfAny("action_origin_id", actionOriginId), attrText("account_type", accountType)}, false);
}

// The finish can carry an error text too. When it is empty the key is missing, so test for the
// key, not for an empty value.
void AnalyticsMsgBusProxy::reportCreateAccountFinish(const std::string& sessionId, const std::string& errorText,
                                                     const std::string& accountType) {
    reportSequence(*this, "cloud_services", "create_account_finish", sessionId,
                   {attrTextIfAny("error_text", errorText), attrText("account_type", accountType)}, false);
}

// The attributes equal those of the finish event, so the event type is what marks the failure.
void AnalyticsMsgBusProxy::reportCreateAccountError(const std::string& sessionId, const std::string& errorText,
                                                    const std::string& accountType) {
    reportSequence(*this, "cloud_services", "create_account_error", sessionId,
                   {attrTextIfAny("error_text", errorText), attrText("account_type", accountType)}, false);
}

// Uses the row of the account creation start under "sign_in_start"; a change to the keys of one
// has to be made in the other by hand if they are to stay alike.
void AnalyticsMsgBusProxy::reportLogInStart(const std::string& sessionId, const std::string& actionOriginId,
                                            const std::string& accountType) {
    reportSequence(*this, "cloud_services", "sign_in_start", sessionId,
                   {attrTextIfAny("action_origin_id", actionOriginId), attrText("account_type", accountType)}, false);
}

// Give it the session id used for the sign-in start; nothing here remembers which session is open.
void AnalyticsMsgBusProxy::reportLogInFinish(const std::string& sessionId, const std::string& errorText,
                                             const std::string& accountType) {
    reportSequence(*this, "cloud_services", "sign_in_finish", sessionId,
                   {attrTextIfAny("error_text", errorText), attrText("account_type", accountType)}, false);
}

// An empty errorText still yields an error event, then with account_type as its one attribute.
void AnalyticsMsgBusProxy::reportLogInError(const std::string& sessionId, const std::string& errorText,
                                            const std::string& accountType) {
    reportSequence(*this, "cloud_services", "sign_in_error", sessionId,
                   {attrTextIfAny("error_text", errorText), attrText("account_type", accountType)}, false);
}

// Takes no session id, so it gets a fresh one and cannot be matched to a sign_in_start. The type
// names the automatic sign-in, while the method speaks of verification.
void AnalyticsMsgBusProxy::reportLogInVerifyExpired(const std::string& errorText) {
    reportNew(*this, "cloud_services", "auto_sign_in_error", {attrTextIfAny("error_text", errorText)});
}

// A skip belongs to no sign-in session; the origin, when given, is all that tells where it
// happened.
void AnalyticsMsgBusProxy::reportLogInSkipped(const std::string& actionOriginId) {
    reportNew(*this, "cloud_services", "sign_in_skipped", {attrTextIfAny("action_origin_id", actionOriginId)});
}

// Has no attributes, so the surrounding sign-in events of the same session must supply the account
// type.
void AnalyticsMsgBusProxy::reportForgotPassword(const std::string& sessionId) {
    reportSequence(*this, "cloud_services", "forgot_password", sessionId, {}, false);
}

// Like the sign-in start, keeps account_type even when it is empty, so events from an unknown
// account type can still be counted under the key.
void AnalyticsMsgBusProxy::reportLogOutStart(const std::string& sessionId, const std::string& actionOriginId,
                                             const std::string& accountType) {
    reportSequence(*this, "cloud_services", "sign_out_start", sessionId,
                   {attrTextIfAny("action_origin_id", actionOriginId), attrText("account_type", accountType)}, false);
}

// The order of the texts differs from the start report: error text in the second place, where the
// start takes the origin. Both compile with either, so check the arguments when copying a call.
void AnalyticsMsgBusProxy::reportLogOutFinish(const std::string& sessionId, const std::string& errorText,
                                              const std::string& accountType) {
    reportSequence(*this, "cloud_services", "sign_out_finish", sessionId,
                   {attrTextIfAny("error_text", errorText), attrText("account_type", accountType)}, false);
}

// Unlike the sign-out finish, has no account_type; it has to come from the start event of the
// session.
void AnalyticsMsgBusProxy::reportLogOutError(const std::string& sessionId, const std::string& errorText) {
    reportSequence(*this, "cloud_services", "sign_out_error", sessionId, {attrTextIfAny("error_text", errorText)},
                   false);
}

// Sent as "sign_in_prompt": showing the page and starting to sign in are separate events that can
// share one session id.
void AnalyticsMsgBusProxy::reportLogInShowPage(const std::string& sessionId) {
    reportSequence(*this, "cloud_services", "sign_in_prompt", sessionId, {}, false);
}

// The counterpart of the sign-in prompt; a session with this event but no create_account_start
// shows a page that was opened and not used.
void AnalyticsMsgBusProxy::reportCreateAccountShowPage(const std::string& sessionId) {
    reportSequence(*this, "cloud_services", "create_account_prompt", sessionId, {}, false);
}

// Both verification reports take no session id, so each call stands alone with its own uuid.
void AnalyticsMsgBusProxy::reportLogInVerificationPrompt() {
    reportNew(*this, "cloud_services", "sign_in_verification_prompt", {});
}

// Repeated requests are sent as separate events with different session ids, and no account is
// named, so they cannot be tied to one user action chain.
void AnalyticsMsgBusProxy::reportResendVerificationEmail() {
    reportNew(*this, "cloud_services", "resend_verification_email", {});
}

// Use one session id for start, foreground, background and finish, since that id is what holds a
// run of the program together here.
void AnalyticsMsgBusProxy::reportApplicationStart(const std::string& sessionId) {
    reportSequence(*this, "application_ tka", "start", sessionId, {}, false);
}

// The one application event that asks for a reply. A caller about to exit thus does not go on
// until that call is done, where a plain publish could return while the message is still on its
// way.
void AnalyticsMsgBusProxy::reportApplicationFinish(const std::string& sessionId) {
    reportSequence(*this, "application_ tka", "finish", sessionId, {}, true);
}

// May be sent many times in a session; foreground and background events have no counter, so their
// order rests on event_action_ts.
void AnalyticsMsgBusProxy::reportApplicationForeground(const std::string& sessionId) {
    reportSequence(*this, "application_ tka", "foreground", sessionId, {}, false);
}

// Returns without waiting for a reply, as the program keeps running; the wait is left to the
// finish event.
void AnalyticsMsgBusProxy::reportApplicationBackground(const std::string& sessionId) {
    reportSequence(*this, "application_ tka", "background", sessionId, {}, false);
}

// The parameters list burst before time-lapse while the row sends time-lapse first; each value is
// tied to its key by name, so the order of the row does not matter to callers. The totals share
// one type, so two swapped arguments would compile and be reported under each other's key.
void AnalyticsMsgBusProxy::reportHalvaneContent(
    const std::string& sessionId, const std::string& eventType, uint64_t totalPicturesMetric,
    uint64_t totalCloudPicturesMetric, uint64_t totalVideosMetric, uint64_t totalCloudVideosMetric,
    uint64_t totalBurstMetric, uint64_t totalCloudBurstMetric, uint64_t totalTimeLapseMetric,
    uint64_t totalCloudTimeLapseMetric, uint64_t totalChapterVideoMetric, uint64_t totalCloudChapterVideoMetric,
    uint64_t totalLoopingVideoMetric, uint64_t totalCloudLoopingVideoMetric, uint64_t totalBytesMetric,
    uint64_t totalCloudBytesMetric, uint64_t totalPicturesHighlightMediaObjectMetric,
    uint64_t totalPicturesHighlightMediaObjectCloudMetric, uint64_t totalVideoHighlightMediaObjectMetric,
    uint64_t totalVideoHighlightMediaObjectCloudMetric, uint64_t totalBurstHighlightMediaObjectMetric,
    uint64_t totalBurstHighlightMediaObjectCloudMetric, uint64_t totalTimeLapseHighlightMediaObjectMetric,
    uint64_t totalTimeLapseHighlightMediaObjectCloudMetric, uint64_t totalChapterVideoHighlightMediaObjectMetric,
    uint64_t totalChapterVideoHighlightMediaObjectCloudMetric) {
    // The event type is the caller's own text, and the last argument compares it:
    // "media_library_finish" asks for a reply, while any other type, such as
    // "media_library_start", is published without waiting.
    reportSequence(
        *this, "media_library", eventType, sessionId,
        {attrCount("total_pictures_metric", totalPicturesMetric),
         attrCount("total_cloud_pictures_metric", totalCloudPicturesMetric),
         attrCount("total_videos_metric", totalVideosMetric),
         attrCount("total_cloud_videos_metric", totalCloudVideosMetric),
         attrCount("total_time_lapse_metric", totalTimeLapseMetric),
         attrCount("total_cloud_time_lapse_metric", totalCloudTimeLapseMetric),
         attrCount("total_burst_metric", totalBurstMetric),
         attrCount("total_cloud_burst_metric", totalCloudBurstMetric),
         attrCount("total_chapter_video_metric", totalChapterVideoMetric),
         attrCount("total_cloud_chapter_video_metric", totalCloudChapterVideoMetric),
         attrCount("total_looping_video_metric", totalLoopingVideoMetric),
         attrCount("total_cloud_looping_video_metric", totalCloudLoopingVideoMetric),
         attrCount("total_bytes_metric", totalBytesMetric),
         attrCount("total_cloud_bytes_metric", totalCloudBytesMetric),
         attrCount("total_pictures_highlight_media_object_metric", totalPicturesHighlightMediaObjectMetric),
         attrCount("total_pictures_highlight_media_object_cloud_metric", totalPicturesHighlightMediaObjectCloudMetric),
         attrCount("total_video_highlight_media_object_metric", totalVideoHighlightMediaObjectMetric),
         attrCount("total_video_highlight_media_object_cloud_metric", totalVideoHighlightMediaObjectCloudMetric),
         attrCount("total_time_lapse_highlight_media_object_metric", totalTimeLapseHighlightMediaObjectMetric),
         attrCount("total_time_lapse_highlight_media_object_cloud_metric",
                   totalTimeLapseHighlightMediaObjectCloudMetric),
         attrCount("total_burst_highlight_media_object_metric", totalBurstHighlightMediaObjectMetric),
         attrCount("total_burst_highlight_media_object_cloud_metric", totalBurstHighlightMediaObjectCloudMetric),
         attrCount("total_chapter_video_highlight_media_object_metric", totalChapterVideoHighlightMediaObjectMetric),
         attrCount("total_chapter_video_highlight_media_object_cloud_metric",
                   totalChapterVideoHighlightMediaObjectCloudMetric)},
        eventType == "media_library_finish");
}

// An empty drive type is dropped, so the event then says that adding began but not on what kind of
// drive.
void AnalyticsMsgBusProxy::reportHalvaneAddFolderStart(const std::string& sessionId, const std::string& driveType) {
    reportSequence(*this, "media_library", "add_folder_start", sessionId, {attrTextIfAny("drive_type", driveType)},
                   false);
}

// Repeats the drive type, so finished folders can be grouped by drive without looking up the start
// event.
void AnalyticsMsgBusProxy::reportHalvaneAddFolderFinish(const std::string& sessionId, const std::string& driveType) {
    reportSequence(*this, "media_library", "add_folder_finish", sessionId, {attrTextIfAny("drive_type", driveType)},
                   false);
}

// Has the error text but no drive type; that comes from the start event of the same session.
void AnalyticsMsgBusProxy::reportHalvaneAddFolderError(const std::string& sessionId, const std::string& errorText) {
    reportSequence(*this, "media_library", "add_folder_error", sessionId, {attrTextIfAny("error_text", errorText)},
                   false);
}

// Re-index events have types of their own beginning with "re_index_", so a second pass over a
// folder is not counted as a first one.
void AnalyticsMsgBusProxy::reportHalvaneReIndexFolderStart(const std::string& sessionId, const std::string& driveType) {
    reportSequence(*this, "media_library", "re_index_folder_start", sessionId, {attrTextIfAny("drive_type", driveType)},
                   false);
}

// Sixteen counts of the same type follow the session id, so the compiler cannot catch two in the
// wrong order. Follow the parameter names when adding one, and extend the row in the same place.
void AnalyticsMsgBusProxy::reportHalvaneReIndexFolderFinish(
    const std::string& sessionId, uint64_t sourceFilesSizeBytesMetric, uint64_t targetDriveCapacityBytesMetric,
    uint64_t targetDriveFreeBytesMetric, uint64_t totalNonKavroSkippedMetric, uint64_t totalErrorMetric,
    uint64_t totalVideosMetric, uint64_t totalVideosThumbnailsMetric, uint64_t totalVideosThumbnailsErrorMetric,
    uint64_t totalPicturesMetric, uint64_t totalPicturesThumbnailsMetric, uint64_t totalBurstImagesMetric,
    uint64_t totalBurstMetric, uint64_t totalBurstThumbnailErrorMetric, uint64_t totalTimeLapseImagesMetric,
    uint64_t totalTimeLapseMetric, uint64_t totalTimeLapseThumbnailErrorMetric) {
    // Byte sizes go through a double on their way out. Drive capacities stay exact: 2^53 bytes is
    // about nine million gigabytes.
    reportSequence(
        *this, "media_library", "re_index_folder_finish", sessionId,
        {attrCount("source_files_size_bytes_metric", sourceFilesSizeBytesMetric),
         attrCount("target_drive_capacity_bytes_metric", targetDriveCapacityBytesMetric),
         attrCount("target_drive_free_bytes_metric", targetDriveFreeBytesMetric),
         attrCount("total_non_kavro_skipped_metric", totalNonKavroSkippedMetric),
         attrCount("total_error_metric", totalErrorMetric), attrCount("total_videos_metric", totalVideosMetric),
         attrCount("total_videos_thumbnails_metric", totalVideosThumbnailsMetric),
         attrCount("total_videos_thumbnails_error_metric", totalVideosThumbnailsErrorMetric),
         attrCount("total_pictures_metric", totalPicturesMetric),
         attrCount("total_pictures_thumbnails_metric", totalPicturesThumbnailsMetric),
         attrCount("total_burst_images_metric", totalBurstImagesMetric),
         attrCount("total_burst_metric", totalBurstMetric),
         attrCount("total_burst_thumbnail_error_metric", totalBurstThumbnailErrorMetric),
         attrCount("total_time_lapse_images_metric", totalTimeLapseImagesMetric),
         attrCount("total_time_lapse_metric", totalTimeLapseMetric),
         attrCount("total_time_lapse_thumbnail_error_metric", totalTimeLapseThumbnailErrorMetric)},
        false);
}

// Each step of the pass has its own event and nothing here checks that they come in order; the
// caller must send them as the steps happen, with one session id.
void AnalyticsMsgBusProxy::reportHalvaneExistingListStart(const std::string& sessionId) {
    reportSequence(*this, "media_library", "re_index_start_existing_list", sessionId, {}, false);
}

// Zero is sent like any other total, so an empty list can be told from an event that did not
// arrive.
void AnalyticsMsgBusProxy::reportHalvaneExistingListEnd(const std::string& sessionId, uint64_t totalFileMetric) {
    reportSequence(*this, "media_library", "re_index_end_existing_list", sessionId,
                   {attrCount("total_file_metric", totalFileMetric)}, false);
}

// Takes videos before pictures, the reverse of reportHalvaneContent. Both are 64-bit counts, so a
// swap would not be noticed by the compiler.
void AnalyticsMsgBusProxy::reportHalvaneDeletePassEnd(const std::string& sessionId, uint64_t totalVideosMetric,
                                                      uint64_t totalPicturesMetric) {
    reportSequence(
        *this, "media_library", "re_index_end_delete", sessionId,
        {attrCount("total_videos_metric", totalVideosMetric), attrCount("total_pictures_metric", totalPicturesMetric)},
        false);
}

// Has no count, since the total is reported by the scan end event.
void AnalyticsMsgBusProxy::reportHalvaneScanStart(const std::string& sessionId) {
    reportSequence(*this, "media_library", "re_index_scan_start", sessionId, {}, false);
}

// The method says end but the type is "re_index_scan_finish", while the list and delete steps use
// "end" in their types. Searches must use the exact spelling.
void AnalyticsMsgBusProxy::reportHalvaneScanEnd(const std::string& sessionId, uint64_t totalFileMetric) {
    reportSequence(*this, "media_library", "re_index_scan_finish", sessionId,
                   {attrCount("total_file_metric", totalFileMetric)}, false);
}

// There is no matching start event for pruning, so its duration can at best be judged from the
// events around it.
void AnalyticsMsgBusProxy::reportHalvanePruneEnd(const std::string& sessionId, uint64_t totalFileMetric) {
    reportSequence(*this, "media_library", "re_index_prune_finish", sessionId,
                   {attrCount("total_file_metric", totalFileMetric)}, false);
}

// The first event of the "index_" family, which mirrors the re-index one step by step with its own
// types.
void AnalyticsMsgBusProxy::reportHalvaneIndexFolderStart(const std::string& sessionId, const std::string& driveType) {
    reportSequence(*this, "media_library", "index_folder_start", sessionId, {attrTextIfAny("drive_type", driveType)},
                   false);
}

// Has the re-index finish totals plus five more at the end: chapter video, looping video, vantel
// audio, raw picture and session. The tenth total also differs: here it counts picture thumbnail
// errors, there picture thumbnails, so the two columns cannot be compared.
void AnalyticsMsgBusProxy::reportHalvaneIndexFolderFinish(
    const std::string& sessionId, uint64_t sourceFilesSizeBytesMetric, uint64_t targetDriveCapacityBytesMetric,
    uint64_t targetDriveFreeBytesMetric, uint64_t totalNonKavroSkippedMetric, uint64_t totalErrorMetric,
    uint64_t totalVideosMetric, uint64_t totalVideosThumbnailsMetric, uint64_t totalVideosThumbnailsErrorMetric,
    uint64_t totalPicturesMetric, uint64_t totalPicturesThumbnailsErrorMetric, uint64_t totalBurstImagesMetric,
    uint64_t totalBurstMetric, uint64_t totalBurstThumbnailErrorMetric, uint64_t totalTimeLapseImagesMetric,
    uint64_t totalTimeLapseMetric, uint64_t totalTimeLapseThumbnailErrorMetric, uint64_t totalChapterVideoMetric,
    uint64_t totalLoopingVideoMetric, uint64_t totalVantelAudioMetric, uint64_t totalRawPictureMetric,
    uint64_t totalSessionMetric) {
    // Every attribute is a count and is kept at zero, so the row has the same keys for each
    // folder.
    reportSequence(*this, "media_library", "index_folder_finish", sessionId,
                   {attrCount("source_files_size_bytes_metric", sourceFilesSizeBytesMetric),
                    attrCount("target_drive_capacity_bytes_metric", targetDriveCapacityBytesMetric),
                    attrCount("target_drive_free_bytes_metric", targetDriveFreeBytesMetric),
                    attrCount("total_non_kavro_skipped_metric", totalNonKavroSkippedMetric),
                    attrCount("total_error_metric", totalErrorMetric),
                    attrCount("total_videos_metric", totalVideosMetric),
                    attrCount("total_videos_thumbnails_metric", totalVideosThumbnailsMetric),
                    attrCount("total_videos_thumbnails_error_metric", totalVideosThumbnailsErrorMetric),
                    attrCount("total_pictures_metric", totalPicturesMetric),
                    attrCount("total_pictures_thumbnails_error_metric", totalPicturesThumbnailsErrorMetric),
                    attrCount("total_burst_images_metric", totalBurstImagesMetric),
                    attrCount("total_burst_metric", totalBurstMetric),
                    attrCount("total_burst_thumbnail_error_metric", totalBurstThumbnailErrorMetric),
                    attrCount("total_time_lapse_images_metric", totalTimeLapseImagesMetric),
                    attrCount("total_time_lapse_metric", totalTimeLapseMetric),
                    attrCount("total_time_lapse_thumbnail_error_metric", totalTimeLapseThumbnailErrorMetric),
                    attrCount("total_chapter_video_metric", totalChapterVideoMetric),
                    attrCount("total_looping_video_metric", totalLoopingVideoMetric),
                    attrCount("total_vantel_audio_metric", totalVantelAudioMetric),
                    attrCount("total_raw_picture_metric", totalRawPictureMetric),
                    attrCount("total_session_metric", totalSessionMetric)},
                   false);
}

// Differs from the re-index step by its type alone, so passing the wrong one of the two methods
// would file the step under the wrong pass.
void AnalyticsMsgBusProxy::reportHalvaneIndexExistingListStart(const std::string& sessionId) {
    reportSequence(*this, "media_library", "index_start_existing_list", sessionId, {}, false);
}

// Uses the same total_file_metric key as the scan and prune events; the type says which step the
// number belongs to.
void AnalyticsMsgBusProxy::reportHalvaneIndexExistingListEnd(const std::string& sessionId, uint64_t totalFileMetric) {
    reportSequence(*this, "media_library", "index_end_existing_list", sessionId,
                   {attrCount("total_file_metric", totalFileMetric)}, false);
}

// Videos come first, then pictures, as in the re-index delete report, so the two can be called
// with the same argument order.
void AnalyticsMsgBusProxy::reportHalvaneIndexDeletePassEnd(const std::string& sessionId, uint64_t totalVideosMetric,
                                                           uint64_t totalPicturesMetric) {
    reportSequence(
        *this, "media_library", "index_end_delete", sessionId,
        {attrCount("total_videos_metric", totalVideosMetric), attrCount("total_pictures_metric", totalPicturesMetric)},
        false);
}

// Share the session id with the scan end event, or the time between the two cannot be worked out.
void AnalyticsMsgBusProxy::reportHalvaneIndexScanStart(const std::string& sessionId) {
    reportSequence(*this, "media_library", "index_scan_start", sessionId, {}, false);
}

// The total belongs to this scan event alone; nothing is added up across calls.
void AnalyticsMsgBusProxy::reportHalvaneIndexScanEnd(const std::string& sessionId, uint64_t totalFileMetric) {
    reportSequence(*this, "media_library", "index_scan_finish", sessionId,
                   {attrCount("total_file_metric", totalFileMetric)}, false);
}

// Same key and shape as the scan end, so a reader must look at the type before summing
// total_file_metric, or files would be counted once per step.
void AnalyticsMsgBusProxy::reportHalvaneIndexPruneEnd(const std::string& sessionId, uint64_t totalFileMetric) {
    reportSequence(*this, "media_library", "index_prune_finish", sessionId,
                   {attrCount("total_file_metric", totalFileMetric)}, false);
}

// Of the three folder removal events this one alone has the drive type, and then just when it is
// not empty.
void AnalyticsMsgBusProxy::reportHalvaneRemoveFolderStart(const std::string& sessionId, const std::string& driveType) {
    reportSequence(*this, "media_library", "remove_folder_start", sessionId, {attrTextIfAny("drive_type", driveType)},
                   false);
}

// No attributes: what was removed has to be read from the start event of the session.
void AnalyticsMsgBusProxy::reportHalvaneRemoveFolderFinish(const std::string& sessionId) {
    reportSequence(*this, "media_library", "remove_folder_finish", sessionId, {}, false);
}

// Takes no error text, unlike the add folder error, so the event tells that the removal failed but
// not why.
void AnalyticsMsgBusProxy::reportHalvaneRemoveFolderError(const std::string& sessionId) {
    reportSequence(*this, "media_library", "remove_folder_error", sessionId, {}, false);
}

// The origin is kept even when empty, and each click is its own session.
void AnalyticsMsgBusProxy::reportHalvaneOpenInDirectory(const std::string& actionOriginId) {
    reportNew(*this, "media_library", "open_in_directory_click", {attrText("action_origin_id", actionOriginId)});
}

// The upload size is the last count among the parameters but stands before the clips in the row.
// The totals up to there are ints and the size is a 64-bit count, so a misplaced argument may
// convert silently.
void AnalyticsMsgBusProxy::reportHalvaneShareStart(
    const std::string& actionOriginId, const std::string& sessionId, const std::string& mediaId, int shareKind,
    int totalPicturesMetric, int totalVideosMetric, int totalTimeLapseMetric, int totalBurstMetric,
    int totalChapterVideoMetric, int totalLoopingVideoMetric, int totalClipsMetric, int totalEditsMetric,
    int totalExportsMetric, int totalExtractsMetric, uint64_t totalUploadSizeBytesMetric, bool telemetryEnabledFlag) {
    // byShareKind makes one method serve three targets: kind 0 sends "upload_start" and kind 2
    // "share_to_facebook_start", with the same attributes for each.
    reportSequence(
        *this, "media_library",
        byShareKind(shareKind, "upload_start", "share_to_youtube_start", "share_to_facebook_start"), sessionId,
        {attrTextIfAny("action_origin_id", actionOriginId), attrText("media_id", mediaId),
         attrInt("total_pictures_metric", totalPicturesMetric), attrInt("total_videos_metric", totalVideosMetric),
         attrInt("total_time_lapse_metric", totalTimeLapseMetric), attrInt("total_burst_metric", totalBurstMetric),
         attrInt("total_chapter_video_metric", totalChapterVideoMetric),
         attrInt("total_looping_video_metric", totalLoopingVideoMetric),
         attrCount("total_upload_size_bytes_metric", totalUploadSizeBytesMetric),
         attrInt("total_clips_metric", totalClipsMetric), attrInt("total_edits_metric", totalEditsMetric),
         attrInt("total_exports_metric", totalExportsMetric), attrInt("total_extracts_metric", totalExtractsMetric),
         attrFlag("telemetry_enabled_flag", telemetryEnabledFlag)},
        false);
}

// Sends the start event's totals again, without the origin, so a finished share can be read
// without joining it to its start. Pass the same shareKind as for the start, or the two events
// name different targets.
void AnalyticsMsgBusProxy::reportHalvaneShareFinish(const std::string& sessionId, const std::string& mediaId,
                                                    int shareKind, int totalPicturesMetric, int totalVideosMetric,
                                                    int totalTimeLapseMetric, int totalBurstMetric,
                                                    int totalChapterVideoMetric, int totalLoopingVideoMetric,
                                                    int totalClipsMetric, int totalEditsMetric, int totalExportsMetric,
                                                    int totalExtractsMetric, uint64_t totalUploadSizeBytesMetric,
                                                    bool telemetryEnabledFlag) {
    // media_id is kept when empty, as are the zero totals and a false flag, so this row has the
    // same thirteen keys for each share.
    reportSequence(
        *this, "media_library",
        byShareKind(shareKind, "upload_finish", "share_to_youtube_finish", "share_to_facebook_finish"), sessionId,
        {attrText("media_id", mediaId), attrInt("total_pictures_metric", totalPicturesMetric),
         attrInt("total_videos_metric", totalVideosMetric), attrInt("total_time_lapse_metric", totalTimeLapseMetric),
         attrInt("total_burst_metric", totalBurstMetric),
         attrInt("total_chapter_video_metric", totalChapterVideoMetric),
         attrInt("total_looping_video_metric", totalLoopingVideoMetric),
         attrCount("total_upload_size_bytes_metric", totalUploadSizeBytesMetric),
         attrInt("total_clips_metric", totalClipsMetric), attrInt("total_edits_metric", totalEditsMetric),
         attrInt("total_exports_metric", totalExportsMetric), attrInt("total_extracts_metric", totalExtractsMetric),
         attrFlag("telemetry_enabled_flag", telemetryEnabledFlag)},
        false);
}

// An empty media id is still sent but an empty error text is not. With kind 1 and no text, the
// event is "share_to_youtube_error" with media_id as its one attribute.
void AnalyticsMsgBusProxy::reportHalvaneShareFail(const std::string& sessionId, const std::string& mediaId,
                                                  int shareKind, const std::string& errorText) {
    reportSequence(*this, "media_library",
                   byShareKind(shareKind, "upload_error", "share_to_youtube_error", "share_to_facebook_error"),
                   sessionId, {attrText("media_id", mediaId), attrTextIfAny("error_text", errorText)}, false);
}

// The totals are 64-bit counts here, not ints as in the share reports, and the origin comes last
// instead of first.
void AnalyticsMsgBusProxy::reportHalvaneDownloadCloudContentClick(
    const std::string& sessionId, uint64_t totalPicturesMetric, uint64_t totalVideosMetric,
    uint64_t totalTimeLapseMetric, uint64_t totalBurstMetric, const std::string& actionOriginId) {
    reportSequence(
        *this, "media_library", "download_cloud_content_click", sessionId,
        {attrCount("total_pictures_metric", totalPicturesMetric), attrCount("total_videos_metric", totalVideosMetric),
         attrCount("total_time_lapse_metric", totalTimeLapseMetric), attrCount("total_burst_metric", totalBurstMetric),
         attrText("action_origin_id", actionOriginId)},
        false);
}

// The flag chooses the type, and each call gets a new session id, so the start and the finish of
// one deletion do not share a session_id. Local totals come first, then the cloud totals in the
// same order of media kinds.
void AnalyticsMsgBusProxy::reportMediaDeleteStartFinish(
    bool start, const std::string& actionOriginId, uint64_t totalPicturesMetric, uint64_t totalVideosMetric,
    uint64_t totalTimeLapseMetric, uint64_t totalBurstMetric, uint64_t totalChapterVideoMetric,
    uint64_t totalLoopingVideoMetric, uint64_t totalCloudPicturesMetric, uint64_t totalCloudVideosMetric,
    uint64_t totalCloudTimeLapseMetric, uint64_t totalCloudBurstMetric, uint64_t totalCloudChapterVideoMetric,
    uint64_t totalCloudLoopingVideoMetric) {
    reportNew(
        *this, "media_delete", start ? "start" : "finish",
        {attrCount("total_pictures_metric", totalPicturesMetric), attrCount("total_videos_metric", totalVideosMetric),
         attrCount("total_time_lapse_metric", totalTimeLapseMetric), attrCount("total_burst_metric", totalBurstMetric),
         attrCount("total_chapter_video_metric", totalChapterVideoMetric),
         attrCount("total_looping_video_metric", totalLoopingVideoMetric),
         attrCount("total_cloud_pictures_metric", totalCloudPicturesMetric),
         attrCount("total_cloud_videos_metric", totalCloudVideosMetric),
         attrCount("total_cloud_time_lapse_metric", totalCloudTimeLapseMetric),
         attrCount("total_cloud_burst_metric", totalCloudBurstMetric),
         attrCount("total_cloud_chapter_video_metric", totalCloudChapterVideoMetric),
         attrCount("total_cloud_looping_video_metric", totalCloudLoopingVideoMetric),
         attrText("action_origin_id", actionOriginId)});
}

// The flag is sent either way, so the event records the value chosen, not just that the setting
// was touched. The origin is dropped when empty.
void AnalyticsMsgBusProxy::reportSettingsSelectionAutoLaunchAppOnCamerasConnect(const std::string& actionOriginId,
                                                                                bool useKavroAppFlag) {
    reportNew(*this, "user_preferences", "use_kavro_app",
              {attrTextIfAny("action_origin_id", actionOriginId), attrFlag("use_kavro_app_flag", useKavroAppFlag)});
}

// Shares its type and flag key with reportSettingsAutoImport; this one can also say where the
// change was made.
void AnalyticsMsgBusProxy::reportSettingsSelectionAutoImportMediaOnCamerasConnect(const std::string& actionOriginId,
                                                                                  bool autoImportFlag) {
    reportNew(*this, "user_preferences", "auto_import",
              {attrTextIfAny("action_origin_id", actionOriginId), attrFlag("auto_import_flag", autoImportFlag)});
}

// The type lacks the "_flag" ending that the attribute key has, so the two names are not
// interchangeable in a search.
void AnalyticsMsgBusProxy::reportSettingsSelectionAutoDeleteMediaFromCamerasAfterImport(
    const std::string& actionOriginId, bool autoDeleteAfterImportFlag) {
    reportNew(*this, "user_preferences", "auto_delete_after_import",
              {attrTextIfAny("action_origin_id", actionOriginId),
               attrFlag("auto_delete_after_import_flag", autoDeleteAfterImportFlag)});
}

void AnalyticsMsgBusProxy::reportSettingsSelectionAutoLaunchMontaraAfterImport(const std::string& actionOriginId,
                                                                               bool useKavroAppFlag) {
    reportNew(*this, "user_preferences", "use_kavro_app",
              {attrTextIfAny("action_origin_id", actionOriginId), attrFlag("use_kavro_app_flag", useKavroAppFlag)});
}

// An empty path drops its key, and the event then says no more than that the folder setting was
// changed. With both texts empty the attribute list is empty but the event is still sent.
void AnalyticsMsgBusProxy::reportSettingsSelectionImportFolderLocation(const std::string& actionOriginId,
                                                                       const std::string& importFolderPathText) {
    reportNew(*this, "user_preferences", "import_folder_path",
              {attrTextIfAny("action_origin_id", actionOriginId),
               attrTextIfAny("import_folder_path_text", importFolderPathText)});
}

// The state after the change travels in the flag; the previous state is not recorded, so the
// change must be read from the sequence of events.
void AnalyticsMsgBusProxy::reportSettingsSelectionAutoSyncDateTimeWithLocalComputer(const std::string& actionOriginId,
                                                                                    bool autoSyncCameraTimeFlag) {
    reportNew(*this, "user_preferences", "auto_sync_camera_time",
              {attrTextIfAny("action_origin_id", actionOriginId),
               attrFlag("auto_sync_camera_time_flag", autoSyncCameraTimeFlag)});
}

// Uses the general key "allow_flag", so the number of users allowing something can be read only
// together with the event type.
void AnalyticsMsgBusProxy::reportSettingsAutoUploadCloud(bool allowFlag) {
    reportNew(*this, "user_preferences", "auto_upload_cloud", {attrFlag("allow_flag", allowFlag)});
}

void AnalyticsMsgBusProxy::reportSettingsAllowTrasferBattery(bool allowFlag) {
    reportNew(*this, "user_preferences", "allow_trasfer_battery", {attrFlag("allow_flag", allowFlag)});
}

// Has no origin and no session from the caller, so the event tells the new value and the time, not
// the place of the change.
void AnalyticsMsgBusProxy::reportSettingsAutoDownload(bool autoDownloadFlag) {
    reportNew(*this, "user_preferences", "auto_download", {attrFlag("auto_download_flag", autoDownloadFlag)});
}

// Sends the same type and key as the import setting report above, but without an origin. An event
// from that one with an empty origin looks the same as this.
void AnalyticsMsgBusProxy::reportSettingsAutoImport(bool autoImportFlag) {
    reportNew(*this, "user_preferences", "auto_import", {attrFlag("auto_import_flag", autoImportFlag)});
}

// Matches the delete-after-import selection report in type and key, so both feed one series of
// values; a renamed key must be changed in both.
void AnalyticsMsgBusProxy::reportSettingsAutoDeleteAfterImport(bool autoDeleteAfterImportFlag) {
    reportNew(*this, "user_preferences", "auto_delete_after_import",
              {attrFlag("auto_delete_after_import_flag", autoDeleteAfterImportFlag)});
}

// Both turning on and turning off are sent, as auto_play_flag true and false.
void AnalyticsMsgBusProxy::reportSettingsAutoPlay(bool autoPlayFlag) {
    reportNew(*this, "user_preferences", "auto_play", {attrFlag("auto_play_flag", autoPlayFlag)});
}

// The type is "allow_telemetry_flag" while the flag's own key is "allow_flag". The measurement
// unit is kept even when empty, so the row has two attributes each time.
void AnalyticsMsgBusProxy::reportSettingsTelemetry(bool allowFlag, const std::string& measurementUnit) {
    reportNew(*this, "user_preferences", "allow_telemetry_flag",
              {attrFlag("allow_flag", allowFlag), attrText("measurement_unit", measurementUnit)});
}

// Begins a session in the "import" category; the events for cancel, error and finish must be given
// the same id to belong to it.
void AnalyticsMsgBusProxy::reportImportStart(const std::string& sessionId, const std::string& actionOriginId) {
    reportSequence(*this, "import", "import_start", sessionId, {attrTextIfAny("action_origin_id", actionOriginId)},
                   false);
}

// Without an error text the event has no attributes beyond the fixed entries, but still marks the
// import as failed.
void AnalyticsMsgBusProxy::reportImportError(const std::string& sessionId, const std::string& errorText) {
    reportSequence(*this, "import", "import_error", sessionId, {attrTextIfAny("error_text", errorText)}, false);
}

// The origin here tells where the cancel was asked for, which may differ from where the import was
// started.
void AnalyticsMsgBusProxy::reportImportCancelStart(const std::string& sessionId, const std::string& actionOriginId) {
    reportSequence(*this, "import", "import_cancel_start", sessionId,
                   {attrTextIfAny("action_origin_id", actionOriginId)}, false);
}

// Even a cancel that finished may bring an error text; when the text is empty the key is missing.
void AnalyticsMsgBusProxy::reportImportCancelFinish(const std::string& sessionId, const std::string& errorText) {
    reportSequence(*this, "import", "import_cancel_finish", sessionId, {attrTextIfAny("error_text", errorText)}, false);
}

// A failed cancel has its own type, so it is not counted among the failed imports of
// "import_error".
void AnalyticsMsgBusProxy::reportImportCancelError(const std::string& sessionId, const std::string& errorText) {
    reportSequence(*this, "import", "import_cancel_error", sessionId, {attrTextIfAny("error_text", errorText)}, false);
}

// Carries an optional error text next to the finish, so "import_finish" by itself does not show
// that there was nothing to report; check for the error_text key.
void AnalyticsMsgBusProxy::reportImportFinish(const std::string& sessionId, const std::string& errorText) {
    reportSequence(*this, "import", "import_finish", sessionId, {attrTextIfAny("error_text", errorText)}, false);
}

void AnalyticsMsgBusProxy::reportMontaraSessionStart(const std::string& actionOriginId, const std::string& /*ignored*/,
                                                     const std::string& osType) {
    reportNew(*this, "user_preferences", "use_kavro_app",
              {attrTextIfAny("action_origin_id", actionOriginId), attrText("os_type", osType)});
}

void AnalyticsMsgBusProxy::reportMontaraSessionFinish(const std::string& actionOriginId, const std::string& /*ignored*/,
                                                      const std::string& osType) {
    reportNew(*this, "user_preferences", "use_kavro_app",
              {attrTextIfAny("action_origin_id", actionOriginId), attrText("os_type", osType)});
}

// The object total is sent even at zero, and the origin is dropped when empty. The origin comes
// first among the parameters, then the session.
void AnalyticsMsgBusProxy::reportOpenInMontaraStart(const std::string& actionOriginId, const std::string& sessionId,
                                                    int totalMediaObjectMetric) {
    reportSequence(*this, "open_in_montara", "start", sessionId,
                   {attrTextIfAny("action_origin_id", actionOriginId),
                    attrInt("total_media_object_metric", totalMediaObjectMetric)},
                   false);
}

// Says end in its name but "finish" in its type. Without the start event's session id the two
// cannot be paired.
void AnalyticsMsgBusProxy::reportOpenInMontaraEnd(const std::string& sessionId) {
    reportSequence(*this, "open_in_montara", "finish", sessionId, {}, false);
}

// Each click is one event, so the spotmarks added during a viewing are counted by the events with
// its session id; no total is sent here.
void AnalyticsMsgBusProxy::reportPlayerAddSpotmark(const std::string& sessionId) {
    reportSequence(*this, "player", "spotmark_button_click", sessionId, {}, false);
}

// Origin, media id and download state are kept when empty, while the resolution is dropped. A
// missing media_resolution_text thus means unknown, and the other three are present in each view
// start.
void AnalyticsMsgBusProxy::reportPlayerViewStart(const std::string& sessionId, const std::string& mediaId,
                                                 const std::string& actionOriginId, const std::string& downloadState,
                                                 const std::string& mediaResolutionText) {
    reportSequence(
        *this, "player", "view_start", sessionId,
        {attrText("action_origin_id", actionOriginId), attrText("media_id", mediaId),
         attrText("download_state", downloadState), attrTextIfAny("media_resolution_text", mediaResolutionText)},
        false);
}

// The enabled flag and the gauge settings come as texts, not bools, so they are written through
// addKeyValueString, and "true" stays text. The share reports send telemetry_enabled_flag as a
// real bool, so the same key has two value types across events.
void AnalyticsMsgBusProxy::reportPlayerViewFinish(const std::string& sessionId, const std::string& mediaId,
                                                  const std::string& settingState,
                                                  const std::string& telemetryEnabledFlag,
                                                  const std::string& kavroSpeedometer, const std::string& kavroGplot,
                                                  const std::string& kavroSpeedChart, const std::string& smallWhiteMap,
                                                  const std::string& kavroStatBox, const std::string& kavroLogo,
                                                  const std::string& mediaResolutionText) {
    // Of the ten texts, the resolution alone is dropped when empty, so the row has nine or ten
    // attributes.
    reportSequence(
        *this, "player", "view_finish", sessionId,
        {attrText("media_id", mediaId), attrText("setting_state", settingState),
         attrText("telemetry_enabled_flag", telemetryEnabledFlag), attrText("kavro_speedometer", kavroSpeedometer),
         attrText("kavro_gplot", kavroGplot), attrText("kavro_speed_chart", kavroSpeedChart),
         attrText("small_white_map", smallWhiteMap), attrText("kavro_stat_box", kavroStatBox),
         attrText("kavro_logo", kavroLogo), attrTextIfAny("media_resolution_text", mediaResolutionText)},
        false);
}

// error_text is kept even when empty, unlike in the import and update events. Here the presence of
// the key does not show a failure; its value has to be looked at.
void AnalyticsMsgBusProxy::reportPlayerClipStart(const std::string& sessionId, const std::string& mediaId,
                                                 const std::string& mediaType, const std::string& mediaResolutionText,
                                                 const std::string& mediaDimensionsText,
                                                 const std::string& videoDurationText, const std::string& errorText) {
    reportSequence(
        *this, "player", "clip_start", sessionId,
        {attrText("media_id", mediaId), attrText("media_type", mediaType),
         attrText("media_resolution_text", mediaResolutionText), attrText("media_dimensions_text", mediaDimensionsText),
         attrText("video_duration_text", videoDurationText), attrText("error_text", errorText)},
        false);
}

// Gives the duration before the gauge settings, and again keeps an empty error_text. The media
// type and resolution are not repeated; they are in the clip start event.
void AnalyticsMsgBusProxy::reportPlayerClipFinish(const std::string& sessionId, const std::string& mediaId,
                                                  const std::string& videoDurationText,
                                                  const std::string& telemetryEnabledFlag,
                                                  const std::string& kavroSpeedometer, const std::string& kavroGplot,
                                                  const std::string& kavroSpeedChart, const std::string& smallWhiteMap,
                                                  const std::string& kavroStatBox, const std::string& kavroLogo,
                                                  const std::string& errorText) {
    // All ten texts are kept when empty, so the row's shape does not depend on which gauges were
    // set.
    reportSequence(
        *this, "player", "clip_finish", sessionId,
        {attrText("media_id", mediaId), attrText("video_duration_text", videoDurationText),
         attrText("telemetry_enabled_flag", telemetryEnabledFlag), attrText("kavro_speedometer", kavroSpeedometer),
         attrText("kavro_gplot", kavroGplot), attrText("kavro_speed_chart", kavroSpeedChart),
         attrText("small_white_map", smallWhiteMap), attrText("kavro_stat_box", kavroStatBox),
         attrText("kavro_logo", kavroLogo), attrText("error_text", errorText)},
        false);
}

// Ends the clip session without a reason or media id; both would have to come from the start
// event.
void AnalyticsMsgBusProxy::reportPlayerClipCancel(const std::string& sessionId) {
    reportSequence(*this, "player", "clip_cancel", sessionId, {}, false);
}

// The file counts before and after are both sent with the start event, as expected values: 30
// before and 28 after means two frames were to be deleted. Eight neighbouring texts share one
// type, so keep to the order of the names.
void AnalyticsMsgBusProxy::reportPlayerDeleteMediaFromBurstStart(
    const std::string& sessionId, const std::string& mediaType, const std::string& burstSelectionType,
    const std::string& videoType, const std::string& videoDurationText, const std::string& mediaResolutionText,
    const std::string& mediaDimensionsText, const std::string& framePerSecondText, const std::string& bitRateText,
    int preDeleteFileCountMetric, int postDeleteFileCountMetric) {
    reportSequence(
        *this, "player", "delete_media_from_burst_start", sessionId,
        {attrText("media_type", mediaType), attrText("burst_selection_type", burstSelectionType),
         attrText("video_type", videoType), attrText("video_duration_text", videoDurationText),
         attrText("media_resolution_text", mediaResolutionText), attrText("media_dimensions_text", mediaDimensionsText),
         attrText("frame_per_second_text", framePerSecondText), attrText("bit_rate_text", bitRateText),
         attrInt("pre_delete_file_count_metric", preDeleteFileCountMetric),
         attrInt("post_delete_file_count_metric", postDeleteFileCountMetric)},
        false);
}

// Has no counts, so it confirms the deletion announced by the start event of the session without
// restating it.
void AnalyticsMsgBusProxy::reportPlayerDeleteMediaFromBurstFinish(const std::string& sessionId) {
    reportSequence(*this, "player", "delete_media_from_burst_finish", sessionId, {}, false);
}

// The row equals the burst one, key for key, burst_selection_type included; the event type alone
// differs. The rows are written out separately, so a key added to one does not reach the other.
void AnalyticsMsgBusProxy::reportPlayerDeleteMediaFromTimelapseStart(
    const std::string& sessionId, const std::string& mediaType, const std::string& burstSelectionType,
    const std::string& videoType, const std::string& videoDurationText, const std::string& mediaResolutionText,
    const std::string& mediaDimensionsText, const std::string& framePerSecondText, const std::string& bitRateText,
    int preDeleteFileCountMetric, int postDeleteFileCountMetric) {
    reportSequence(
        *this, "player", "delete_media_from_time_lapse_start", sessionId,
        {attrText("media_type", mediaType), attrText("burst_selection_type", burstSelectionType),
         attrText("video_type", videoType), attrText("video_duration_text", videoDurationText),
         attrText("media_resolution_text", mediaResolutionText), attrText("media_dimensions_text", mediaDimensionsText),
         attrText("frame_per_second_text", framePerSecondText), attrText("bit_rate_text", bitRateText),
         attrInt("pre_delete_file_count_metric", preDeleteFileCountMetric),
         attrInt("post_delete_file_count_metric", postDeleteFileCountMetric)},
        false);
}

// The types of both time-lapse events spell "time_lapse" with an underscore, whichever way the
// method names write it.
void AnalyticsMsgBusProxy::reportPlayerDeleteMediaFromTimeLapseFinish(const std::string& sessionId) {
    reportSequence(*this, "player", "delete_media_from_time_lapse_finish", sessionId, {}, false);
}

// The file size is a 64-bit count and the spotmark total an int, standing between two groups of
// texts. The details of the media go out with this start event, and the finish repeats just the
// media id and the gauge settings.
void AnalyticsMsgBusProxy::reportPlayerSaveContentStart(
    const std::string& sessionId, const std::string& mediaId, const std::string& mediaType,
    const std::string& burstSelectionType, const std::string& videoType, const std::string& videoDurationText,
    const std::string& mediaResolutionText, const std::string& mediaDimensionsText,
    const std::string& framePerSecondText, const std::string& bitRateText, uint64_t fileSizeBytesMetric,
    int totalSpotmarkCountMetric, const std::string& telemetryEnabledFlag, const std::string& kavroSpeedometer,
    const std::string& kavroGplot, const std::string& kavroSpeedChart, const std::string& smallWhiteMap,
    const std::string& kavroStatBox, const std::string& kavroLogo) {
    // Texts are kept when empty here, so an unknown bit rate shows as an empty value, not as a
    // missing key.
    reportSequence(
        *this, "player", "save_content_start", sessionId,
        {attrText("media_id", mediaId), attrText("media_type", mediaType),
         attrText("burst_selection_type", burstSelectionType), attrText("video_type", videoType),
         attrText("video_duration_text", videoDurationText), attrText("media_resolution_text", mediaResolutionText),
         attrText("media_dimensions_text", mediaDimensionsText), attrText("frame_per_second_text", framePerSecondText),
         attrText("bit_rate_text", bitRateText), attrCount("file_size_bytes_metric", fileSizeBytesMetric),
         attrInt("total_spotmark_count_metric", totalSpotmarkCountMetric),
         attrText("telemetry_enabled_flag", telemetryEnabledFlag), attrText("kavro_speedometer", kavroSpeedometer),
         attrText("kavro_gplot", kavroGplot), attrText("kavro_speed_chart", kavroSpeedChart),
         attrText("small_white_map", smallWhiteMap), attrText("kavro_stat_box", kavroStatBox),
         attrText("kavro_logo", kavroLogo)},
        false);
}

// The gauge settings are sent again, so the state at the finish can be compared with the state at
// the start.
void AnalyticsMsgBusProxy::reportPlayerSaveContentFinish(
    const std::string& sessionId, const std::string& mediaId, const std::string& telemetryEnabledFlag,
    const std::string& kavroSpeedometer, const std::string& kavroGplot, const std::string& kavroSpeedChart,
    const std::string& smallWhiteMap, const std::string& kavroStatBox, const std::string& kavroLogo) {
    reportSequence(*this, "player", "save_content_finish", sessionId,
                   {attrText("media_id", mediaId), attrText("telemetry_enabled_flag", telemetryEnabledFlag),
                    attrText("kavro_speedometer", kavroSpeedometer), attrText("kavro_gplot", kavroGplot),
                    attrText("kavro_speed_chart", kavroSpeedChart), attrText("small_white_map", smallWhiteMap),
                    attrText("kavro_stat_box", kavroStatBox), attrText("kavro_logo", kavroLogo)},
                   false);
}

// Carries the media details but no gauge settings; those follow with the finish event, the other
// way round from splitting them evenly.
void AnalyticsMsgBusProxy::reportPlayerExtractPhotoStart(const std::string& sessionId, const std::string& mediaId,
                                                         const std::string& mediaType,
                                                         const std::string& mediaResolutionText,
                                                         const std::string& mediaDimensionsText) {
    reportSequence(*this, "player", "extract_photo_start", sessionId,
                   {attrText("media_id", mediaId), attrText("media_type", mediaType),
                    attrText("media_resolution_text", mediaResolutionText),
                    attrText("media_dimensions_text", mediaDimensionsText)},
                   false);
}

// Its row matches the save finish exactly, so the type is what separates a photo taken from a
// video from a saved file.
void AnalyticsMsgBusProxy::reportPlayerExtractPhotoFinish(
    const std::string& sessionId, const std::string& mediaId, const std::string& telemetryEnabledFlag,
    const std::string& kavroSpeedometer, const std::string& kavroGplot, const std::string& kavroSpeedChart,
    const std::string& smallWhiteMap, const std::string& kavroStatBox, const std::string& kavroLogo) {
    reportSequence(*this, "player", "extract_photo_finish", sessionId,
                   {attrText("media_id", mediaId), attrText("telemetry_enabled_flag", telemetryEnabledFlag),
                    attrText("kavro_speedometer", kavroSpeedometer), attrText("kavro_gplot", kavroGplot),
                    attrText("kavro_speed_chart", kavroSpeedChart), attrText("small_white_map", smallWhiteMap),
                    attrText("kavro_stat_box", kavroStatBox), attrText("kavro_logo", kavroLogo)},
                   false);
}

// A session that has extract_photo_start and this event was given up; one with neither this nor a
// finish was left open.
void AnalyticsMsgBusProxy::reportPlayerExtractPhotoCancel(const std::string& sessionId) {
    reportSequence(*this, "player", "extract_photo_cancel", sessionId, {}, false);
}

// Neither the angle nor the number of turns is recorded, so several turns show as several events
// of one session.
void AnalyticsMsgBusProxy::reportPlayerRotateMedia(const std::string& sessionId, const std::string& mediaType) {
    reportSequence(*this, "player", "rotate_media", sessionId, {attrText("media_type", mediaType)}, false);
}

// The flag comes as text and is sent as text, without being checked for "true" or "false". There
// is no session parameter, so the event cannot be tied to the viewing around it.
void AnalyticsMsgBusProxy::reportPlayerTelemetryButtonVisible(const std::string& visibleFlag) {
    reportNew(*this, "player", "telemetry_icon_visible", {attrText("visible_flag", visibleFlag)});
}

// Sends no settings, so the values before a change are not known from this event.
void AnalyticsMsgBusProxy::reportPlayerTelemetryGaugesModalOpen(const std::string& sessionId) {
    reportSequence(*this, "player", "telemetry_modal_open", sessionId, {}, false);
}

// Reports each gauge setting as it stands on closing, whether or not it was changed while the
// window was open.
void AnalyticsMsgBusProxy::reportPlayerTelemetryGaugesModalClosed(
    const std::string& sessionId, const std::string& telemetryEnabledFlag, const std::string& kavroSpeedometer,
    const std::string& kavroGplot, const std::string& kavroSpeedChart, const std::string& smallWhiteMap,
    const std::string& kavroStatBox, const std::string& kavroLogo) {
    reportSequence(*this, "player", "telemetry_modal_closed", sessionId,
                   {attrText("telemetry_enabled_flag", telemetryEnabledFlag),
                    attrText("kavro_speedometer", kavroSpeedometer), attrText("kavro_gplot", kavroGplot),
                    attrText("kavro_speed_chart", kavroSpeedChart), attrText("small_white_map", smallWhiteMap),
                    attrText("kavro_stat_box", kavroStatBox), attrText("kavro_logo", kavroLogo)},
                   false);
}

// The origin comes before the session, while the other reports of this category that take a
// session and no origin start with the session. The flag is a real bool here.
void AnalyticsMsgBusProxy::reportZevidazarazOpenStart(const std::string& actionOriginId, const std::string& sessionId,
                                                      bool autoImportFlag) {
    reportSequence(*this, "zevidazaraz", "open_start", sessionId,
                   {attrText("action_origin_id", actionOriginId), attrFlag("auto_import_flag", autoImportFlag)}, false);
}

// Ints and 64-bit counts alternate in the parameters. An int put in the place of a count converts
// silently: -1 would become 18446744073709551615, so check the order when changing a call.
void AnalyticsMsgBusProxy::reportZevidazarazOpenFinish(
    const std::string& sessionId, int filesAddedCountMetric, uint64_t filesAddedTotalBytesMetric,
    int filesAddedAverageDurationMetric, int filesAddedMaxDurationMetric, int filesAddedMinDurationMetric,
    int filesAddedTotalDurationMetric, uint64_t filesAddedMaxBytesMetric, uint64_t filesAddedMinBytesMetric,
    int totalPicturesMetric, int totalVideosMetric, int totalBurstMetric, int totalVideoTimeLapseMetric,
    int totalTimeLapseMetric, int totalChapterVideoMetric, int totalLoopingVideoMetric, int totalClipsMetric,
    int totalEditsMetric, int totalExportsMetric, int totalExtractsMetric, const std::string& errorText) {
    // The average, longest, shortest and total durations are sent as given; nothing here works one
    // out from the others or checks that they agree. The numbers are kept at zero and error_text
    // is dropped when empty.
    reportSequence(*this, "zevidazaraz", "open_finish", sessionId,
                   {attrInt("files_added_count_metric", filesAddedCountMetric),
                    attrCount("files_added_total_bytes_metric", filesAddedTotalBytesMetric),
                    attrInt("files_added_average_duration_metric", filesAddedAverageDurationMetric),
                    attrInt("files_added_max_duration_metric", filesAddedMaxDurationMetric),
                    attrInt("files_added_min_duration_metric", filesAddedMinDurationMetric),
                    attrInt("files_added_total_duration_metric", filesAddedTotalDurationMetric),
                    attrCount("files_added_max_bytes_metric", filesAddedMaxBytesMetric),
                    attrCount("files_added_min_bytes_metric", filesAddedMinBytesMetric),
                    attrInt("total_pictures_metric", totalPicturesMetric),
                    attrInt("total_videos_metric", totalVideosMetric),
                    attrInt("total_burst_metric", totalBurstMetric),
                    attrInt("total_video_time_lapse_metric", totalVideoTimeLapseMetric),
                    attrInt("total_time_lapse_metric", totalTimeLapseMetric),
                    attrInt("total_chapter_video_metric", totalChapterVideoMetric),
                    attrInt("total_looping_video_metric", totalLoopingVideoMetric),
                    attrInt("total_clips_metric", totalClipsMetric),
                    attrInt("total_edits_metric", totalEditsMetric),
                    attrInt("total_exports_metric", totalExportsMetric),
                    attrInt("total_extracts_metric", totalExtractsMetric),
                    attrTextIfAny("error_text", errorText)},
                   false);
}

// Marks the moment the exit was asked for; the answer to the prompt comes with the finish event.
void AnalyticsMsgBusProxy::reportZevidazarazExitStart(const std::string& sessionId) {
    reportSequence(*this, "zevidazaraz", "exit_start", sessionId, {}, false);
}

// prompt_selection_text holds a bool in spite of its name, so it is written with addKeyValueBool
// and must be read as true or false.
void AnalyticsMsgBusProxy::reportZevidazarazExitFinish(const std::string& sessionId, bool promptSelectionText) {
    reportSequence(*this, "zevidazaraz", "exit_finish", sessionId,
                   {attrFlag("prompt_selection_text", promptSelectionText)}, false);
}

// Whether an outro was used is passed as text and repeated in the save finish, so the two events
// of a session can be compared.
void AnalyticsMsgBusProxy::reportZevidazarazSaveStart(const std::string& sessionId, const std::string& outroUsed) {
    reportSequence(*this, "zevidazaraz", "save_start", sessionId, {attrText("outro_used", outroUsed)}, false);
}

// Filed under "zevidazaraz" with the type "open_in_ml", not under "media_library", because the
// row's category is fixed here.
void AnalyticsMsgBusProxy::reportOpenInHalvane(const std::string& actionOriginId, const std::string& sessionId) {
    reportSequence(*this, "zevidazaraz", "open_in_ml", sessionId, {attrText("action_origin_id", actionOriginId)},
                   false);
}

// Describes one source file, so a save built from several files needs one call for each, all with
// the session id of the save.
void AnalyticsMsgBusProxy::reportZevidazarazSaveSourceFileDetails(
    const std::string& sessionId, const std::string& mediaId, const std::string& mediaResolutionText,
    const std::string& videoDurationText, uint64_t fileSizeBytesMetric, const std::string& framePerSecondText,
    int momentsCountMetric, const std::string& mediaType) {
    reportSequence(
        *this, "zevidazaraz", "save_file", sessionId,
        {attrText("media_id", mediaId), attrText("media_resolution_text", mediaResolutionText),
         attrText("video_duration_text", videoDurationText), attrCount("file_size_bytes_metric", fileSizeBytesMetric),
         attrText("frame_per_second_text", framePerSecondText), attrInt("moments_count_metric", momentsCountMetric),
         attrText("media_type", mediaType)},
        false);
}

// Describes the finished result, where the source file report describes the inputs; both use
// file_size_bytes_metric, so the type must be checked before sizes are added up.
void AnalyticsMsgBusProxy::reportZevidazarazSaveFinish(
    const std::string& sessionId, const std::string& mediaResolutionText, const std::string& mediaDimensionsText,
    const std::string& videoDurationText, const std::string& framePerSecondText, const std::string& musicTitleText,
    const std::string& musicDurationText, int momentsCountMetric, uint64_t fileSizeBytesMetric,
    const std::string& outroUsed) {
    // The title is filtered in a copy and the other texts are sent unchanged. Because it is
    // filtered before attrText sees it, a title made up of removed characters alone is sent as an
    // empty value, not dropped.
    reportSequence(
        *this, "zevidazaraz", "save_finish", sessionId,
        {attrText("media_resolution_text", mediaResolutionText), attrText("media_dimensions_text", mediaDimensionsText),
         attrText("video_duration_text", videoDurationText), attrText("frame_per_second_text", framePerSecondText),
         attrText("music_title_text", withoutApostrophes(musicTitleText)),
         attrText("music_duration_text", musicDurationText), attrInt("moments_count_metric", momentsCountMetric),
         attrCount("file_size_bytes_metric", fileSizeBytesMetric), attrText("outro_used", outroUsed)},
        false);
}

// Keeps error_text when empty, unlike the open finish of the same category, so the key is present
// in each save error.
void AnalyticsMsgBusProxy::reportZevidazarazSaveError(const std::string& sessionId, const std::string& errorText) {
    reportSequence(*this, "zevidazaraz", "save_error", sessionId, {attrText("error_text", errorText)}, false);
}

// The percentage played comes as text and is sent as text, although its key ends in "_metric", so
// it must be parsed before it can be averaged. Each preview has a session of its own.
void AnalyticsMsgBusProxy::reportZevidazarazPreview(const std::string& actionOriginId,
                                                    const std::string& musicTitleText,
                                                    const std::string& musicDurationText,
                                                    const std::string& musicPercentagePlayedMetric,
                                                    int momentsCountMetric) {
    reportNew(
        *this, "zevidazaraz", "preview",
        {attrText("action_origin_id", actionOriginId), attrText("music_title_text", withoutApostrophes(musicTitleText)),
         attrText("music_duration_text", musicDurationText),
         attrText("music_percentage_played_metric", musicPercentagePlayedMetric),
         attrInt("moments_count_metric", momentsCountMetric)});
}

// The title is sent as given, without the filter used for the preview, save finish and add music
// events. Match songs by download_id between the two download events, not by title across all of
// them.
void AnalyticsMsgBusProxy::reportMusicServiceSongDownloadStart(const std::string& sessionId, int downloadId,
                                                               const std::string& musicTitleText,
                                                               const std::string& musicDurationText,
                                                               const std::string& errorText) {
    reportSequence(*this, "zevidazaraz", "catalog_download_start", sessionId,
                   {attrInt("download_id", downloadId), attrText("music_title_text", musicTitleText),
                    attrText("music_duration_text", musicDurationText), attrText("error_text", errorText)},
                   false);
}

// Adds the number of files to the attributes of the start event. error_text is kept when empty, so
// a successful download shows it with an empty value.
void AnalyticsMsgBusProxy::reportMusicServiceSongDownloadFinish(const std::string& sessionId, int downloadId,
                                                                const std::string& musicTitleText,
                                                                const std::string& musicDurationText,
                                                                int filesAddedCountMetric,
                                                                const std::string& errorText) {
    reportSequence(*this, "zevidazaraz", "catalog_download_finish", sessionId,
                   {attrInt("download_id", downloadId), attrText("music_title_text", musicTitleText),
                    attrText("music_duration_text", musicDurationText),
                    attrInt("files_added_count_metric", filesAddedCountMetric), attrText("error_text", errorText)},
                   false);
}

// The type says "music_tab_pageview"; the words all tracks from the method name do not appear in
// the event.
void AnalyticsMsgBusProxy::reportZevidazarazMusicAllTracksPageview(const std::string& sessionId) {
    reportSequence(*this, "zevidazaraz", "music_tab_pageview", sessionId, {}, false);
}

// Sent as "recently_added_pageview", so a switch between the two lists shows up as events of both
// types within one session.
void AnalyticsMsgBusProxy::reportZevidazarazMusicRecentTracksPageview(const std::string& sessionId) {
    reportSequence(*this, "zevidazaraz", "recently_added_pageview", sessionId, {}, false);
}

// The filtered title matches the spelling sent by the preview and save finish events, so a song
// can be followed from being added to being saved.
void AnalyticsMsgBusProxy::reportZevidazarazAddMusicToStory(const std::string& sessionId,
                                                            const std::string& musicTitleText,
                                                            const std::string& musicDurationText) {
    reportSequence(*this, "zevidazaraz", "add_music_to_video", sessionId,
                   {attrText("music_title_text", withoutApostrophes(musicTitleText)),
                    attrText("music_duration_text", musicDurationText)},
                   false);
}

// The category is kept even when empty, so sorting with nothing chosen is still visible as an
// empty value.
void AnalyticsMsgBusProxy::reportZevidazarazSortMusic(const std::string& sessionId, const std::string& musicCategory) {
    reportSequence(*this, "zevidazaraz", "sort_music", sessionId, {attrText("music_category", musicCategory)}, false);
}

// Menu clicks have no session from the caller; each gets a new one, so clicks can be counted but
// not put into a chain.
void AnalyticsMsgBusProxy::reportMenuOnlineSupportClick() {
    reportNew(*this, "menu", "online_support_click", {});
}

// Records the click alone; whether any feedback was then sent is not known here.
void AnalyticsMsgBusProxy::reportMenuSendFeedbackClick() {
    reportNew(*this, "menu", "send_feedback_click", {});
}

// The key is simply "flag", as in the cloud media report below, so the value has a meaning only
// together with the event type.
void AnalyticsMsgBusProxy::reportMenuShowAvailableMedia(bool flag) {
    reportNew(*this, "menu", "show_available_media", {attrFlag("flag", flag)});
}

// True stands for hiding, the opposite sense of the show report above, so the two flags must not
// be added up together.
void AnalyticsMsgBusProxy::reportMenuHideCloudMedia(bool flag) {
    reportNew(*this, "menu", "hide_cloud_media", {attrFlag("flag", flag)});
}

// Counts the media of a finished library opening by kind and sends the totals as one event. The
// caller hands over the record, which must come from new, and must not touch it afterwards. The
// result is 0 on each path, so it does not tell whether an event was sent.
int AnalyticsMsgBusProxy::halvaneOpenFinish(void* /*ignored*/, HalvaneOpenFinishRecord* completion) {
    // Taken over: the record, its session id and its media go when this
    // returns, whatever it holds.
    std::unique_ptr<HalvaneOpenFinishRecord> record(completion);
    // Without a client there is nobody to send through, and without a media list nothing to count,
    // so no event goes out. A list that exists but is empty does send one, with four zeros.
    if (!record || !record->client || !record->media)
        return 0;
    int pictures = 0;
    int videos = 0;
    int bursts = 0;
    int timeLapses = 0;
    for (const auto& media : *record->media) {
        // Null entries in the list are passed over and count towards no total.
        if (!media)
            continue;
        const std::string type = media->MediaType();
        const std::string subtype = media->Subtype();
        // Without this test, an entry with no type but the subtype "video" would be counted as a
        // video below.
        if (type.empty())
            continue;
        // A photo is sorted by subtype, and one with another subtype is counted nowhere, so the
        // four totals may add up to less than the length of the list.
        if (type == "photo") {
            if (subtype == "still")
                ++pictures;
            else if (subtype == "burst")
                ++bursts;
            else if (subtype == "timelapse")
                ++timeLapses;
        } else if (subtype == "video") {
            // Videos are known by their subtype, whatever the type is, as long as it is neither
            // empty nor "photo". Two still photos, a burst and one such video give 2, 1, 1 and 0
            // in the order pictures, videos, bursts, time-lapses.
            ++videos;
        }
    }
    // Runs before the record is released at the end of the function, since the client pointer and
    // the session id are both read from it. The event is published without waiting for a reply.
    reportSequence(*record->client, "media_library", "open_finish", record->sessionId,
                   {attrInt("total_pictures_metric", pictures), attrInt("total_videos_metric", videos),
                    attrInt("total_burst_metric", bursts), attrInt("total_time_lapse_metric", timeLapses)},
                   false);
    return 0;
}

}  // namespace Desktop
}  // namespace Analytics
}  // namespace Kavro
