// The report catalogue against one table written from the catalogue's rows:
// operation, category, type, session kind, waiting, and the attributes in
// written order with their kinds ("s" text, "s?" text left out when empty,
// "i" int, "c" unsigned count, "b" flag). Every operation is called twice,
// once with empty texts and zero numbers and once with texts holding capitals
// and apostrophes; the events are captured by mosquitto_sub and read by
// Python. A plain libmosquitto service answers the rows that wait. Then the
// share kinds, the ignored arguments, and the completion over media records
// read from media texts.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "AnalyticsTestSupport.h"
#include "BusTestSupport.h"
#include "kavro/analytics/AnalyticsMsgBusProxy.h"
#include "kavro/messages/media/PVMsgMediaReplies.h"

namespace {

using namespace Kavro::Analytics::Desktop;
using analyticstest::ServiceStandIn;
using Proxy = AnalyticsMsgBusProxy;
using std::chrono::milliseconds;

// A 32-bit FNV-1a hash, which gives Args a number for each key. It depends on the key's bytes
// alone, so the value passed in a call and the value expected later can be worked out separately
// and still agree, in any run. std::hash gives no such promise from one library to the next.
uint32_t fnv(const std::string& key) {
    uint32_t h = 2166136261u;
    // Taking the bytes as unsigned keeps a byte above 127 from being widened to a negative number.
    // The product is meant to wrap around at 32 bits, which is defined for unsigned integers.
    for (unsigned char c : key)
        h = (h ^ c) * 16777619u;
    return h;
}

// Puts capitals into the texts that Args hands out, so that a row shows whether the report turned
// them into small letters. The inner cast is needed because toupper is undefined for negative
// values other than EOF.
std::string upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return s;
}

// The counterpart used by expectedEvent: text attributes reach the service in small letters, so
// the expected text is folded the same way before it is compared. Session ids are not folded; they
// are compared as passed.
std::string lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
}

// The arguments of one call: empty texts, zeros and false, or values that
// differ from key to key (texts with capitals and two apostrophes, negative
// ints, counts above 32 bits, true).
struct Args {
    // One switch decides every argument, so a row needs no values of its own. The content type
    // serves reportHalvaneContent, which sends that argument as its event type, hence the empty
    // type in its row for the empty call. Share kind 0 leads to the upload_ types and kind 1 to
    // the share_to_youtube_ types.
    explicit Args(bool f)
        : filled(f), session(f ? "Sess-42" : ""), contentType(f ? "media_library_finish" : ""), shareKind(f ? 1 : 0) {}

    // The key is part of the text, so two text arguments passed in the wrong order show up as a
    // difference. For "error_text" the filled text is "It's O'K ERROR_TEXT", which the event
    // carries as "it's o'k error_text". There are two apostrophes so that a report which strips
    // them has to strip more than the first.
    std::string text(const std::string& key) const { return filled ? "It's O'K " + upper(key) : ""; }
    // Filled values run from -1 down to -100000: the remainder is 0 to 99999, and one more is
    // taken off so that a filled number is never 0 and cannot be mistaken for the empty call.
    // Being negative, they also show a number that was turned into an unsigned one on the way.
    int number(const std::string& key) const { return filled ? -static_cast<int>(fnv(key) % 100000) - 1 : 0; }
    // Filled values run from 4000000000 to 4000099999. They lie above 2147483647, the largest
    // 32-bit signed int, so a count squeezed through an int on its way to the JSON would come out
    // as another number.
    uint64_t count(const std::string& key) const { return filled ? 4000000000ULL + fnv(key) % 100000 : 0; }
    // The key plays no part here: all flags of one call have the same value. Two flags swapped
    // within a call could not be told apart, but no row passes more than one flag made by this
    // method.
    bool flag(const std::string&) const { return filled; }

    bool filled;
    // Handed to the operations that take the caller's session. It has a capital, and the test
    // expects it back unchanged, so a session id that was turned into small letters like the text
    // attributes would be noticed.
    std::string session;
    // Passed where an operation takes an argument that it does not send. It is filled in the empty
    // call as well, and no row lists it, so an event that did carry it would differ from its
    // expected text in both calls.
    std::string ignored = "Ignored VALUE";
    std::string contentType;
    int shareKind;
};

// Where the event's session id comes from. With New the operation makes its own, and the test asks
// for a version 4 UUID; with Sequence the caller's id goes out as given, even when it is empty, so
// that several events can share one session.
enum class Session { New, Sequence };
// Whether the call blocks until the service answers. WhenFilled is there for reportHalvaneContent,
// which waits when its content type is "media_library_finish" and returns at once when it is
// empty.
enum class Wait { Never, Always, WhenFilled };

// One operation with everything that its two events should look like. The lambda and the attribute
// list are tied together by the key names: the lambda asks Args for a value under a key, and
// expectedEvent asks for it again under the same key. A key spelled differently in the two places
// makes the row fail.
struct Row {
    // Shown in failure messages and not compared. It is needed there because category and type do
    // not name an operation: reportMontaraSessionStart and reportMontaraSessionFinish, for
    // example, both send user_preferences with use_kavro_app.
    const char* op;
    // Takes the client and the arguments from outside, so the same row can be run once empty and
    // once filled. The argument order is the operation's own and often differs from the order in
    // which the attributes are written.
    std::function<void(Proxy&, const Args&)> call;
    const char* category;
    const char* type;        // the event type of the empty call
    // Most rows repeat the empty type here. It differs where an argument picks the type: the
    // content type, the share kind, or the first flag of reportMediaDeleteStartFinish, which gives
    // "start" when true and "finish" when false.
    const char* filledType;  // and of the filled one
    Session session;
    Wait wait;
    // Split at commas and at the colon with nothing trimmed, so a blank would become part of a key
    // or kind. The kind follows what is sent and not the key's name: telemetry_enabled_flag is a
    // flag in the share rows but a text in the player rows, and prompt_selection_text is a flag.
    const char* attributes;  // "key:kind,..." in written order
    // Concerns music_title_text alone; other texts of the same row keep their apostrophes. The
    // download rows also send a music title but leave this false, so there the title is expected
    // with its apostrophes. The default lets the other rows end after the attribute list.
    bool stripsApostrophes = false;
};

// The catalogue's rows, in the class's declaration order.
const std::vector<Row>& catalogue() {
    // Built on the first call and kept for the whole run. The order of the rows matters to the
    // test, which matches captured events to rows by position, but it may be changed freely, since
    // the calls are made from this same table. In reportHalvaneContent the burst counts are passed
    // before the time lapse counts and written after them; the lambda follows the signature and
    // the attribute list follows the event.
    static const std::vector<Row> rows = {
        {"reportMontaraNewInstall", [](Proxy& p, const Args& a) { p.reportMontaraNewInstall(a.ignored); },
         "installer", "montara_new_install", "montara_new_install", Session::New, Wait::Never, ""},
        {"reportMontaraReinstall", [](Proxy& p, const Args& a) { p.reportMontaraReinstall(a.ignored); },
         "installer", "montara_reinstall", "montara_reinstall", Session::New, Wait::Never, ""},
        {"reportTkaNewInstall", [](Proxy& p, const Args& a) { p.reportTkaNewInstall(a.ignored); },
         "installer", "tka_new_install", "tka_new_install", Session::New, Wait::Never, ""},
        {"reportTkaReinstall", [](Proxy& p, const Args& a) { p.reportTkaReinstall(a.ignored); },
         "installer", "tka_reinstall", "tka_reinstall", Session::New, Wait::Never, ""},
        {"reportOpenGLFailAnalytics", [](Proxy& p, const Args& a) { p.reportOpenGLFailAnalytics(a.text("error_text")); },
         "application_ tka", "start_open_gl_error", "start_open_gl_error", Session::New, Wait::Never, "error_text:s?"},
        {"reportPlayerRunMode", [](Proxy& p, const Args& a) { p.reportPlayerRunMode(a.text("playback_mode")); },
         "player", "initialize", "initialize", Session::New, Wait::Never, "playback_mode:s?"},
        {"reportSoftwareUpdatePrompt", [](Proxy& p, const Args& a) { p.reportSoftwareUpdatePrompt(a.text("action_origin_id"), a.session, a.text("current_version_id"), a.text("new_version_id")); },
         "software_update", "prompt", "prompt", Session::Sequence, Wait::Never, "action_origin_id:s?,current_version_id:s?,new_version_id:s?"},
        {"reportSoftwareUpdateStart", [](Proxy& p, const Args& a) { p.reportSoftwareUpdateStart(a.text("action_origin_id"), a.session, a.text("current_version_id"), a.text("new_version_id")); },
         "software_update", "start", "start", Session::Sequence, Wait::Never, "action_origin_id:s?,current_version_id:s?,new_version_id:s?"},
        {"reportSoftwareUpdateCancelStart", [](Proxy& p, const Args& a) { p.reportSoftwareUpdateCancelStart(a.text("action_origin_id"), a.session); },
         "software_update", "cancel_start", "cancel_start", Session::Sequence, Wait::Never, "action_origin_id:s?"},
        {"reportSoftwareUpdateCancelSuccess", [](Proxy& p, const Args& a) { p.reportSoftwareUpdateCancelSuccess(a.text("action_origin_id"), a.session); },
         "software_update", "cancel_finish", "cancel_finish", Session::Sequence, Wait::Never, "action_origin_id:s?"},
        {"reportSoftwareUpdateCancelFail", [](Proxy& p, const Args& a) { p.reportSoftwareUpdateCancelFail(a.session, a.text("error_text")); },
         "software_update", "cancel_error", "cancel_error", Session::Sequence, Wait::Never, "error_text:s?"},
        {"reportSoftwareUpdateSuccess", [](Proxy& p, const Args& a) { p.reportSoftwareUpdateSuccess(a.session); },
         "software_update", "finish", "finish", Session::Sequence, Wait::Never, ""},
        {"reportSoftwareUpdateFail", [](Proxy& p, const Args& a) { p.reportSoftwareUpdateFail(a.session, a.text("error_text")); },
         "software_update", "error", "error", Session::Sequence, Wait::Never, "error_text:s?"},
        {"reportFirmwareUpdatePrompt", [](Proxy& p, const Args& a) { p.reportFirmwareUpdatePrompt(a.text("current_firmware_version_id"), a.text("new_firmware_version_id"), a.text("device_type")); },
         "firmware_update", "prompt", "prompt", Session::New, Wait::Never, "current_firmware_version_id:s,new_firmware_version_id:s,device_type:s"},
        {"reportFirmwareUpdateStart", [](Proxy& p, const Args& a) { p.reportFirmwareUpdateStart(a.session, a.text("action_origin_id"), a.text("current_firmware_version_id"), a.text("new_firmware_version_id"), a.text("device_type")); },
         "firmware_update", "start", "start", Session::Sequence, Wait::Never, "action_origin_id:s?,current_firmware_version_id:s?,new_firmware_version_id:s?,device_type:s?"},
        {"reportFirmwareUpdateCancelStart", [](Proxy& p, const Args& a) { p.reportFirmwareUpdateCancelStart(a.session, a.text("action_origin_id"), a.text("device_type")); },
         "firmware_update", "cancel_start", "cancel_start", Session::Sequence, Wait::Never, "action_origin_id:s?,device_type:s?"},
        {"reportFirmwareUpdateCancelSuccess", [](Proxy& p, const Args& a) { p.reportFirmwareUpdateCancelSuccess(a.session, a.text("device_type")); },
         "firmware_update", "cancel_finish", "cancel_finish", Session::Sequence, Wait::Always, "device_type:s?"},
        {"reportFirmwareUpdateCancelFail", [](Proxy& p, const Args& a) { p.reportFirmwareUpdateCancelFail(a.session, a.text("error_text"), a.text("device_type")); },
         "firmware_update", "cancel_error", "cancel_error", Session::Sequence, Wait::Never, "error_text:s?,device_type:s?"},
        {"reportFirmwareUpdateReboot", [](Proxy& p, const Args& a) { p.reportFirmwareUpdateReboot(a.session, a.text("device_type")); },
         "firmware_update", "send_update_command", "send_update_command", Session::Sequence, Wait::Never, "device_type:s?"},
        {"reportFirmwareUpdateSuccess", [](Proxy& p, const Args& a) { p.reportFirmwareUpdateSuccess(a.session, a.text("device_type")); },
         "firmware_update", "finish", "finish", Session::Sequence, Wait::Never, "device_type:s?"},
        {"reportFirmwareUpdateFail", [](Proxy& p, const Args& a) { p.reportFirmwareUpdateFail(a.session, a.text("error_text"), a.text("device_type")); },
         "firmware_update", "error", "error", Session::Sequence, Wait::Never, "error_text:s?,device_type:s?"},
        {"reportCameraConnected", [](Proxy& p, const Args& a) { p.reportCameraConnected(a.ignored, a.session, a.text("camera_type")); },
         "camera", "connect", "connect", Session::Sequence, Wait::Never, "camera_type:s?"},
        {"reportCameraImportStart", [](Proxy& p, const Args& a) { p.reportCameraImportStart(a.session); },
         "camera", "import_start", "import_start", Session::Sequence, Wait::Never, ""},
        {"reportCameraImportFinish", [](Proxy& p, const Args& a) { p.reportCameraImportFinish(a.session, a.count("source_files_size_bytes_metric"), a.number("total_pictures_metric"), a.number("total_videos_metric"), a.number("total_burst_metric"), a.number("total_time_lapse_metric"), a.number("total_chapter_video_metric"), a.number("total_looping_video_metric"), a.number("total_vantel_audio_metric"), a.number("total_raw_picture_metric"), a.number("total_session_metric"), a.count("previous_file_size_bytes_metric"), a.number("total_previous_metric")); },
         "camera", "import_finish", "import_finish", Session::Sequence, Wait::Never, "source_files_size_bytes_metric:c,total_pictures_metric:i,total_videos_metric:i,total_burst_metric:i,total_time_lapse_metric:i,total_chapter_video_metric:i,total_looping_video_metric:i,total_vantel_audio_metric:i,total_raw_picture_metric:i,total_session_metric:i,previous_file_size_bytes_metric:c,total_previous_metric:i"},
        {"reportCameraImportError", [](Proxy& p, const Args& a) { p.reportCameraImportError(a.session, a.text("error_text")); },
         "camera", "import_error", "import_error", Session::Sequence, Wait::Never, "error_text:s?"},
        {"reportCreateAccountCreateStart", [](Proxy& p, const Args& a) { p.reportCreateAccountCreateStart(a.session, a.text("action_origin_id"), a.text("account_type")); },
         "cloud_services", "create_account_start", "create_account_start", Session::Sequence, Wait::Never, "action_origin_id:s?,account_type:s"},
        {"reportCreateAccountFinish", [](Proxy& p, const Args& a) { p.reportCreateAccountFinish(a.session, a.text("error_text"), a.text("account_type")); },
         "cloud_services", "create_account_finish", "create_account_finish", Session::Sequence, Wait::Never, "error_text:s?,account_type:s"},
        {"reportCreateAccountError", [](Proxy& p, const Args& a) { p.reportCreateAccountError(a.session, a.text("error_text"), a.text("account_type")); },
         "cloud_services", "create_account_error", "create_account_error", Session::Sequence, Wait::Never, "error_text:s?,account_type:s"},
        {"reportLogInStart", [](Proxy& p, const Args& a) { p.reportLogInStart(a.session, a.text("action_origin_id"), a.text("account_type")); },
         "cloud_services", "sign_in_start", "sign_in_start", Session::Sequence, Wait::Never, "action_origin_id:s?,account_type:s"},
        {"reportLogInFinish", [](Proxy& p, const Args& a) { p.reportLogInFinish(a.session, a.text("error_text"), a.text("account_type")); },
         "cloud_services", "sign_in_finish", "sign_in_finish", Session::Sequence, Wait::Never, "error_text:s?,account_type:s"},
        {"reportLogInError", [](Proxy& p, const Args& a) { p.reportLogInError(a.session, a.text("error_text"), a.text("account_type")); },
         "cloud_services", "sign_in_error", "sign_in_error", Session::Sequence, Wait::Never, "error_text:s?,account_type:s"},
        {"reportLogInVerifyExpired", [](Proxy& p, const Args& a) { p.reportLogInVerifyExpired(a.text("error_text")); },
         "cloud_services", "auto_sign_in_error", "auto_sign_in_error", Session::New, Wait::Never, "error_text:s?"},
        {"reportLogInSkipped", [](Proxy& p, const Args& a) { p.reportLogInSkipped(a.text("action_origin_id")); },
         "cloud_services", "sign_in_skipped", "sign_in_skipped", Session::New, Wait::Never, "action_origin_id:s?"},
        {"reportForgotPassword", [](Proxy& p, const Args& a) { p.reportForgotPassword(a.session); },
         "cloud_services", "forgot_password", "forgot_password", Session::Sequence, Wait::Never, ""},
        {"reportLogOutStart", [](Proxy& p, const Args& a) { p.reportLogOutStart(a.session, a.text("action_origin_id"), a.text("account_type")); },
         "cloud_services", "sign_out_start", "sign_out_start", Session::Sequence, Wait::Never, "action_origin_id:s?,account_type:s"},
        {"reportLogOutFinish", [](Proxy& p, const Args& a) { p.reportLogOutFinish(a.session, a.text("error_text"), a.text("account_type")); },
         "cloud_services", "sign_out_finish", "sign_out_finish", Session::Sequence, Wait::Never, "error_text:s?,account_type:s"},
        {"reportLogOutError", [](Proxy& p, const Args& a) { p.reportLogOutError(a.session, a.text("error_text")); },
         "cloud_services", "sign_out_error", "sign_out_error", Session::Sequence, Wait::Never, "error_text:s?"},
        {"reportLogInShowPage", [](Proxy& p, const Args& a) { p.reportLogInShowPage(a.session); },
         "cloud_services", "sign_in_prompt", "sign_in_prompt", Session::Sequence, Wait::Never, ""},
        {"reportCreateAccountShowPage", [](Proxy& p, const Args& a) { p.reportCreateAccountShowPage(a.session); },
         "cloud_services", "create_account_prompt", "create_account_prompt", Session::Sequence, Wait::Never, ""},
        {"reportLogInVerificationPrompt", [](Proxy& p, const Args&) { p.reportLogInVerificationPrompt(); },
         "cloud_services", "sign_in_verification_prompt", "sign_in_verification_prompt", Session::New, Wait::Never, ""},
        {"reportResendVerificationEmail", [](Proxy& p, const Args&) { p.reportResendVerificationEmail(); },
         "cloud_services", "resend_verification_email", "resend_verification_email", Session::New, Wait::Never, ""},
        {"reportApplicationStart", [](Proxy& p, const Args& a) { p.reportApplicationStart(a.session); },
         "application_ tka", "start", "start", Session::Sequence, Wait::Never, ""},
        {"reportApplicationFinish", [](Proxy& p, const Args& a) { p.reportApplicationFinish(a.session); },
         "application_ tka", "finish", "finish", Session::Sequence, Wait::Always, ""},
        {"reportApplicationForeground", [](Proxy& p, const Args& a) { p.reportApplicationForeground(a.session); },
         "application_ tka", "foreground", "foreground", Session::Sequence, Wait::Never, ""},
        {"reportApplicationBackground", [](Proxy& p, const Args& a) { p.reportApplicationBackground(a.session); },
         "application_ tka", "background", "background", Session::Sequence, Wait::Never, ""},
        {"reportHalvaneContent", [](Proxy& p, const Args& a) { p.reportHalvaneContent(a.session, a.contentType, a.count("total_pictures_metric"), a.count("total_cloud_pictures_metric"), a.count("total_videos_metric"), a.count("total_cloud_videos_metric"), a.count("total_burst_metric"), a.count("total_cloud_burst_metric"), a.count("total_time_lapse_metric"), a.count("total_cloud_time_lapse_metric"), a.count("total_chapter_video_metric"), a.count("total_cloud_chapter_video_metric"), a.count("total_looping_video_metric"), a.count("total_cloud_looping_video_metric"), a.count("total_bytes_metric"), a.count("total_cloud_bytes_metric"), a.count("total_pictures_highlight_media_object_metric"), a.count("total_pictures_highlight_media_object_cloud_metric"), a.count("total_video_highlight_media_object_metric"), a.count("total_video_highlight_media_object_cloud_metric"), a.count("total_burst_highlight_media_object_metric"), a.count("total_burst_highlight_media_object_cloud_metric"), a.count("total_time_lapse_highlight_media_object_metric"), a.count("total_time_lapse_highlight_media_object_cloud_metric"), a.count("total_chapter_video_highlight_media_object_metric"), a.count("total_chapter_video_highlight_media_object_cloud_metric")); },
         "media_library", "", "media_library_finish", Session::Sequence, Wait::WhenFilled, "total_pictures_metric:c,total_cloud_pictures_metric:c,total_videos_metric:c,total_cloud_videos_metric:c,total_time_lapse_metric:c,total_cloud_time_lapse_metric:c,total_burst_metric:c,total_cloud_burst_metric:c,total_chapter_video_metric:c,total_cloud_chapter_video_metric:c,total_looping_video_metric:c,total_cloud_looping_video_metric:c,total_bytes_metric:c,total_cloud_bytes_metric:c,total_pictures_highlight_media_object_metric:c,total_pictures_highlight_media_object_cloud_metric:c,total_video_highlight_media_object_metric:c,total_video_highlight_media_object_cloud_metric:c,total_time_lapse_highlight_media_object_metric:c,total_time_lapse_highlight_media_object_cloud_metric:c,total_burst_highlight_media_object_metric:c,total_burst_highlight_media_object_cloud_metric:c,total_chapter_video_highlight_media_object_metric:c,total_chapter_video_highlight_media_object_cloud_metric:c"},
        {"reportHalvaneAddFolderStart", [](Proxy& p, const Args& a) { p.reportHalvaneAddFolderStart(a.session, a.text("drive_type")); },
         "media_library", "add_folder_start", "add_folder_start", Session::Sequence, Wait::Never, "drive_type:s?"},
        {"reportHalvaneAddFolderFinish", [](Proxy& p, const Args& a) { p.reportHalvaneAddFolderFinish(a.session, a.text("drive_type")); },
         "media_library", "add_folder_finish", "add_folder_finish", Session::Sequence, Wait::Never, "drive_type:s?"},
        {"reportHalvaneAddFolderError", [](Proxy& p, const Args& a) { p.reportHalvaneAddFolderError(a.session, a.text("error_text")); },
         "media_library", "add_folder_error", "add_folder_error", Session::Sequence, Wait::Never, "error_text:s?"},
        {"reportHalvaneReIndexFolderStart", [](Proxy& p, const Args& a) { p.reportHalvaneReIndexFolderStart(a.session, a.text("drive_type")); },
         "media_library", "re_index_folder_start", "re_index_folder_start", Session::Sequence, Wait::Never, "drive_type:s?"},
        {"reportHalvaneReIndexFolderFinish", [](Proxy& p, const Args& a) { p.reportHalvaneReIndexFolderFinish(a.session, a.count("source_files_size_bytes_metric"), a.count("target_drive_capacity_bytes_metric"), a.count("target_drive_free_bytes_metric"), a.count("total_non_kavro_skipped_metric"), a.count("total_error_metric"), a.count("total_videos_metric"), a.count("total_videos_thumbnails_metric"), a.count("total_videos_thumbnails_error_metric"), a.count("total_pictures_metric"), a.count("total_pictures_thumbnails_metric"), a.count("total_burst_images_metric"), a.count("total_burst_metric"), a.count("total_burst_thumbnail_error_metric"), a.count("total_time_lapse_images_metric"), a.count("total_time_lapse_metric"), a.count("total_time_lapse_thumbnail_error_metric")); },
         "media_library", "re_index_folder_finish", "re_index_folder_finish", Session::Sequence, Wait::Never, "source_files_size_bytes_metric:c,target_drive_capacity_bytes_metric:c,target_drive_free_bytes_metric:c,total_non_kavro_skipped_metric:c,total_error_metric:c,total_videos_metric:c,total_videos_thumbnails_metric:c,total_videos_thumbnails_error_metric:c,total_pictures_metric:c,total_pictures_thumbnails_metric:c,total_burst_images_metric:c,total_burst_metric:c,total_burst_thumbnail_error_metric:c,total_time_lapse_images_metric:c,total_time_lapse_metric:c,total_time_lapse_thumbnail_error_metric:c"},
        {"reportHalvaneExistingListStart", [](Proxy& p, const Args& a) { p.reportHalvaneExistingListStart(a.session); },
         "media_library", "re_index_start_existing_list", "re_index_start_existing_list", Session::Sequence, Wait::Never, ""},
        {"reportHalvaneExistingListEnd", [](Proxy& p, const Args& a) { p.reportHalvaneExistingListEnd(a.session, a.count("total_file_metric")); },
         "media_library", "re_index_end_existing_list", "re_index_end_existing_list", Session::Sequence, Wait::Never, "total_file_metric:c"},
        {"reportHalvaneDeletePassEnd", [](Proxy& p, const Args& a) { p.reportHalvaneDeletePassEnd(a.session, a.count("total_videos_metric"), a.count("total_pictures_metric")); },
         "media_library", "re_index_end_delete", "re_index_end_delete", Session::Sequence, Wait::Never, "total_videos_metric:c,total_pictures_metric:c"},
        {"reportHalvaneScanStart", [](Proxy& p, const Args& a) { p.reportHalvaneScanStart(a.session); },
         "media_library", "re_index_scan_start", "re_index_scan_start", Session::Sequence, Wait::Never, ""},
        {"reportHalvaneScanEnd", [](Proxy& p, const Args& a) { p.reportHalvaneScanEnd(a.session, a.count("total_file_metric")); },
         "media_library", "re_index_scan_finish", "re_index_scan_finish", Session::Sequence, Wait::Never, "total_file_metric:c"},
        {"reportHalvanePruneEnd", [](Proxy& p, const Args& a) { p.reportHalvanePruneEnd(a.session, a.count("total_file_metric")); },
         "media_library", "re_index_prune_finish", "re_index_prune_finish", Session::Sequence, Wait::Never, "total_file_metric:c"},
        {"reportHalvaneIndexFolderStart", [](Proxy& p, const Args& a) { p.reportHalvaneIndexFolderStart(a.session, a.text("drive_type")); },
         "media_library", "index_folder_start", "index_folder_start", Session::Sequence, Wait::Never, "drive_type:s?"},
        {"reportHalvaneIndexFolderFinish", [](Proxy& p, const Args& a) { p.reportHalvaneIndexFolderFinish(a.session, a.count("source_files_size_bytes_metric"), a.count("target_drive_capacity_bytes_metric"), a.count("target_drive_free_bytes_metric"), a.count("total_non_kavro_skipped_metric"), a.count("total_error_metric"), a.count("total_videos_metric"), a.count("total_videos_thumbnails_metric"), a.count("total_videos_thumbnails_error_metric"), a.count("total_pictures_metric"), a.count("total_pictures_thumbnails_error_metric"), a.count("total_burst_images_metric"), a.count("total_burst_metric"), a.count("total_burst_thumbnail_error_metric"), a.count("total_time_lapse_images_metric"), a.count("total_time_lapse_metric"), a.count("total_time_lapse_thumbnail_error_metric"), a.count("total_chapter_video_metric"), a.count("total_looping_video_metric"), a.count("total_vantel_audio_metric"), a.count("total_raw_picture_metric"), a.count("total_session_metric")); },
         "media_library", "index_folder_finish", "index_folder_finish", Session::Sequence, Wait::Never, "source_files_size_bytes_metric:c,target_drive_capacity_bytes_metric:c,target_drive_free_bytes_metric:c,total_non_kavro_skipped_metric:c,total_error_metric:c,total_videos_metric:c,total_videos_thumbnails_metric:c,total_videos_thumbnails_error_metric:c,total_pictures_metric:c,total_pictures_thumbnails_error_metric:c,total_burst_images_metric:c,total_burst_metric:c,total_burst_thumbnail_error_metric:c,total_time_lapse_images_metric:c,total_time_lapse_metric:c,total_time_lapse_thumbnail_error_metric:c,total_chapter_video_metric:c,total_looping_video_metric:c,total_vantel_audio_metric:c,total_raw_picture_metric:c,total_session_metric:c"},
        {"reportHalvaneIndexExistingListStart", [](Proxy& p, const Args& a) { p.reportHalvaneIndexExistingListStart(a.session); },
         "media_library", "index_start_existing_list", "index_start_existing_list", Session::Sequence, Wait::Never, ""},
        {"reportHalvaneIndexExistingListEnd", [](Proxy& p, const Args& a) { p.reportHalvaneIndexExistingListEnd(a.session, a.count("total_file_metric")); },
         "media_library", "index_end_existing_list", "index_end_existing_list", Session::Sequence, Wait::Never, "total_file_metric:c"},
        {"reportHalvaneIndexDeletePassEnd", [](Proxy& p, const Args& a) { p.reportHalvaneIndexDeletePassEnd(a.session, a.count("total_videos_metric"), a.count("total_pictures_metric")); },
         "media_library", "index_end_delete", "index_end_delete", Session::Sequence, Wait::Never, "total_videos_metric:c,total_pictures_metric:c"},
        {"reportHalvaneIndexScanStart", [](Proxy& p, const Args& a) { p.reportHalvaneIndexScanStart(a.session); },
         "media_library", "index_scan_start", "index_scan_start", Session::Sequence, Wait::Never, ""},
        {"reportHalvaneIndexScanEnd", [](Proxy& p, const Args& a) { p.reportHalvaneIndexScanEnd(a.session, a.count("total_file_metric")); },
         "media_library", "index_scan_finish", "index_scan_finish", Session::Sequence, Wait::Never, "total_file_metric:c"},
        {"reportHalvaneIndexPruneEnd", [](Proxy& p, const Args& a) { p.reportHalvaneIndexPruneEnd(a.session, a.count("total_file_metric")); },
         "media_library", "index_prune_finish", "index_prune_finish", Session::Sequence, Wait::Never, "total_file_metric:c"},
        {"reportHalvaneRemoveFolderStart", [](Proxy& p, const Args& a) { p.reportHalvaneRemoveFolderStart(a.session, a.text("drive_type")); },
         "media_library", "remove_folder_start", "remove_folder_start", Session::Sequence, Wait::Never, "drive_type:s?"},
        {"reportHalvaneRemoveFolderFinish", [](Proxy& p, const Args& a) { p.reportHalvaneRemoveFolderFinish(a.session); },
         "media_library", "remove_folder_finish", "remove_folder_finish", Session::Sequence, Wait::Never, ""},
        {"reportHalvaneRemoveFolderError", [](Proxy& p, const Args& a) { p.reportHalvaneRemoveFolderError(a.session); },
         "media_library", "remove_folder_error", "remove_folder_error", Session::Sequence, Wait::Never, ""},
        {"reportHalvaneOpenInDirectory", [](Proxy& p, const Args& a) { p.reportHalvaneOpenInDirectory(a.text("action_origin_id")); },
         "media_library", "open_in_directory_click", "open_in_directory_click", Session::New, Wait::Never, "action_origin_id:s"},
        {"reportHalvaneShareStart", [](Proxy& p, const Args& a) { p.reportHalvaneShareStart(a.text("action_origin_id"), a.session, a.text("media_id"), a.shareKind, a.number("total_pictures_metric"), a.number("total_videos_metric"), a.number("total_time_lapse_metric"), a.number("total_burst_metric"), a.number("total_chapter_video_metric"), a.number("total_looping_video_metric"), a.number("total_clips_metric"), a.number("total_edits_metric"), a.number("total_exports_metric"), a.number("total_extracts_metric"), a.count("total_upload_size_bytes_metric"), a.flag("telemetry_enabled_flag")); },
         "media_library", "upload_start", "share_to_youtube_start", Session::Sequence, Wait::Never, "action_origin_id:s?,media_id:s,total_pictures_metric:i,total_videos_metric:i,total_time_lapse_metric:i,total_burst_metric:i,total_chapter_video_metric:i,total_looping_video_metric:i,total_upload_size_bytes_metric:c,total_clips_metric:i,total_edits_metric:i,total_exports_metric:i,total_extracts_metric:i,telemetry_enabled_flag:b"},
        {"reportHalvaneShareFinish", [](Proxy& p, const Args& a) { p.reportHalvaneShareFinish(a.session, a.text("media_id"), a.shareKind, a.number("total_pictures_metric"), a.number("total_videos_metric"), a.number("total_time_lapse_metric"), a.number("total_burst_metric"), a.number("total_chapter_video_metric"), a.number("total_looping_video_metric"), a.number("total_clips_metric"), a.number("total_edits_metric"), a.number("total_exports_metric"), a.number("total_extracts_metric"), a.count("total_upload_size_bytes_metric"), a.flag("telemetry_enabled_flag")); },
         "media_library", "upload_finish", "share_to_youtube_finish", Session::Sequence, Wait::Never, "media_id:s,total_pictures_metric:i,total_videos_metric:i,total_time_lapse_metric:i,total_burst_metric:i,total_chapter_video_metric:i,total_looping_video_metric:i,total_upload_size_bytes_metric:c,total_clips_metric:i,total_edits_metric:i,total_exports_metric:i,total_extracts_metric:i,telemetry_enabled_flag:b"},
        {"reportHalvaneShareFail", [](Proxy& p, const Args& a) { p.reportHalvaneShareFail(a.session, a.text("media_id"), a.shareKind, a.text("error_text")); },
         "media_library", "upload_error", "share_to_youtube_error", Session::Sequence, Wait::Never, "media_id:s,error_text:s?"},
        {"reportHalvaneDownloadCloudContentClick", [](Proxy& p, const Args& a) { p.reportHalvaneDownloadCloudContentClick(a.session, a.count("total_pictures_metric"), a.count("total_videos_metric"), a.count("total_time_lapse_metric"), a.count("total_burst_metric"), a.text("action_origin_id")); },
         "media_library", "download_cloud_content_click", "download_cloud_content_click", Session::Sequence, Wait::Never, "total_pictures_metric:c,total_videos_metric:c,total_time_lapse_metric:c,total_burst_metric:c,action_origin_id:s"},
        {"reportMediaDeleteStartFinish", [](Proxy& p, const Args& a) { p.reportMediaDeleteStartFinish(a.filled, a.text("action_origin_id"), a.count("total_pictures_metric"), a.count("total_videos_metric"), a.count("total_time_lapse_metric"), a.count("total_burst_metric"), a.count("total_chapter_video_metric"), a.count("total_looping_video_metric"), a.count("total_cloud_pictures_metric"), a.count("total_cloud_videos_metric"), a.count("total_cloud_time_lapse_metric"), a.count("total_cloud_burst_metric"), a.count("total_cloud_chapter_video_metric"), a.count("total_cloud_looping_video_metric")); },
         "media_delete", "finish", "start", Session::New, Wait::Never, "total_pictures_metric:c,total_videos_metric:c,total_time_lapse_metric:c,total_burst_metric:c,total_chapter_video_metric:c,total_looping_video_metric:c,total_cloud_pictures_metric:c,total_cloud_videos_metric:c,total_cloud_time_lapse_metric:c,total_cloud_burst_metric:c,total_cloud_chapter_video_metric:c,total_cloud_looping_video_metric:c,action_origin_id:s"},
        {"reportSettingsSelectionAutoLaunchAppOnCamerasConnect", [](Proxy& p, const Args& a) { p.reportSettingsSelectionAutoLaunchAppOnCamerasConnect(a.text("action_origin_id"), a.flag("use_kavro_app_flag")); },
         "user_preferences", "use_kavro_app", "use_kavro_app", Session::New, Wait::Never, "action_origin_id:s?,use_kavro_app_flag:b"},
        {"reportSettingsSelectionAutoImportMediaOnCamerasConnect", [](Proxy& p, const Args& a) { p.reportSettingsSelectionAutoImportMediaOnCamerasConnect(a.text("action_origin_id"), a.flag("auto_import_flag")); },
         "user_preferences", "auto_import", "auto_import", Session::New, Wait::Never, "action_origin_id:s?,auto_import_flag:b"},
        {"reportSettingsSelectionAutoDeleteMediaFromCamerasAfterImport", [](Proxy& p, const Args& a) { p.reportSettingsSelectionAutoDeleteMediaFromCamerasAfterImport(a.text("action_origin_id"), a.flag("auto_delete_after_import_flag")); },
         "user_preferences", "auto_delete_after_import", "auto_delete_after_import", Session::New, Wait::Never, "action_origin_id:s?,auto_delete_after_import_flag:b"},
        {"reportSettingsSelectionAutoLaunchMontaraAfterImport", [](Proxy& p, const Args& a) { p.reportSettingsSelectionAutoLaunchMontaraAfterImport(a.text("action_origin_id"), a.flag("use_kavro_app_flag")); },
         "user_preferences", "use_kavro_app", "use_kavro_app", Session::New, Wait::Never, "action_origin_id:s?,use_kavro_app_flag:b"},
        {"reportSettingsSelectionImportFolderLocation", [](Proxy& p, const Args& a) { p.reportSettingsSelectionImportFolderLocation(a.text("action_origin_id"), a.text("import_folder_path_text")); },
         "user_preferences", "import_folder_path", "import_folder_path", Session::New, Wait::Never, "action_origin_id:s?,import_folder_path_text:s?"},
        {"reportSettingsSelectionAutoSyncDateTimeWithLocalComputer", [](Proxy& p, const Args& a) { p.reportSettingsSelectionAutoSyncDateTimeWithLocalComputer(a.text("action_origin_id"), a.flag("auto_sync_camera_time_flag")); },
         "user_preferences", "auto_sync_camera_time", "auto_sync_camera_time", Session::New, Wait::Never, "action_origin_id:s?,auto_sync_camera_time_flag:b"},
        {"reportSettingsAutoUploadCloud", [](Proxy& p, const Args& a) { p.reportSettingsAutoUploadCloud(a.flag("allow_flag")); },
         "user_preferences", "auto_upload_cloud", "auto_upload_cloud", Session::New, Wait::Never, "allow_flag:b"},
        {"reportSettingsAllowTrasferBattery", [](Proxy& p, const Args& a) { p.reportSettingsAllowTrasferBattery(a.flag("allow_flag")); },
         "user_preferences", "allow_trasfer_battery", "allow_trasfer_battery", Session::New, Wait::Never, "allow_flag:b"},
        {"reportSettingsAutoDownload", [](Proxy& p, const Args& a) { p.reportSettingsAutoDownload(a.flag("auto_download_flag")); },
         "user_preferences", "auto_download", "auto_download", Session::New, Wait::Never, "auto_download_flag:b"},
        {"reportSettingsAutoImport", [](Proxy& p, const Args& a) { p.reportSettingsAutoImport(a.flag("auto_import_flag")); },
         "user_preferences", "auto_import", "auto_import", Session::New, Wait::Never, "auto_import_flag:b"},
        {"reportSettingsAutoDeleteAfterImport", [](Proxy& p, const Args& a) { p.reportSettingsAutoDeleteAfterImport(a.flag("auto_delete_after_import_flag")); },
         "user_preferences", "auto_delete_after_import", "auto_delete_after_import", Session::New, Wait::Never, "auto_delete_after_import_flag:b"},
        {"reportSettingsAutoPlay", [](Proxy& p, const Args& a) { p.reportSettingsAutoPlay(a.flag("auto_play_flag")); },
         "user_preferences", "auto_play", "auto_play", Session::New, Wait::Never, "auto_play_flag:b"},
        {"reportSettingsTelemetry", [](Proxy& p, const Args& a) { p.reportSettingsTelemetry(a.flag("allow_flag"), a.text("measurement_unit")); },
         "user_preferences", "allow_telemetry_flag", "allow_telemetry_flag", Session::New, Wait::Never, "allow_flag:b,measurement_unit:s"},
        {"reportImportStart", [](Proxy& p, const Args& a) { p.reportImportStart(a.session, a.text("action_origin_id")); },
         "import", "import_start", "import_start", Session::Sequence, Wait::Never, "action_origin_id:s?"},
        {"reportImportError", [](Proxy& p, const Args& a) { p.reportImportError(a.session, a.text("error_text")); },
         "import", "import_error", "import_error", Session::Sequence, Wait::Never, "error_text:s?"},
        {"reportImportCancelStart", [](Proxy& p, const Args& a) { p.reportImportCancelStart(a.session, a.text("action_origin_id")); },
         "import", "import_cancel_start", "import_cancel_start", Session::Sequence, Wait::Never, "action_origin_id:s?"},
        {"reportImportCancelFinish", [](Proxy& p, const Args& a) { p.reportImportCancelFinish(a.session, a.text("error_text")); },
         "import", "import_cancel_finish", "import_cancel_finish", Session::Sequence, Wait::Never, "error_text:s?"},
        {"reportImportCancelError", [](Proxy& p, const Args& a) { p.reportImportCancelError(a.session, a.text("error_text")); },
         "import", "import_cancel_error", "import_cancel_error", Session::Sequence, Wait::Never, "error_text:s?"},
        {"reportImportFinish", [](Proxy& p, const Args& a) { p.reportImportFinish(a.session, a.text("error_text")); },
         "import", "import_finish", "import_finish", Session::Sequence, Wait::Never, "error_text:s?"},
        {"reportMontaraSessionStart", [](Proxy& p, const Args& a) { p.reportMontaraSessionStart(a.text("action_origin_id"), a.ignored, a.text("os_type")); },
         "user_preferences", "use_kavro_app", "use_kavro_app", Session::New, Wait::Never, "action_origin_id:s?,os_type:s"},
        {"reportMontaraSessionFinish", [](Proxy& p, const Args& a) { p.reportMontaraSessionFinish(a.text("action_origin_id"), a.ignored, a.text("os_type")); },
         "user_preferences", "use_kavro_app", "use_kavro_app", Session::New, Wait::Never, "action_origin_id:s?,os_type:s"},
        {"reportOpenInMontaraStart", [](Proxy& p, const Args& a) { p.reportOpenInMontaraStart(a.text("action_origin_id"), a.session, a.number("total_media_object_metric")); },
         "open_in_montara", "start", "start", Session::Sequence, Wait::Never, "action_origin_id:s?,total_media_object_metric:i"},
        {"reportOpenInMontaraEnd", [](Proxy& p, const Args& a) { p.reportOpenInMontaraEnd(a.session); },
         "open_in_montara", "finish", "finish", Session::Sequence, Wait::Never, ""},
        {"reportPlayerAddSpotmark", [](Proxy& p, const Args& a) { p.reportPlayerAddSpotmark(a.session); },
         "player", "spotmark_button_click", "spotmark_button_click", Session::Sequence, Wait::Never, ""},
        {"reportPlayerViewStart", [](Proxy& p, const Args& a) { p.reportPlayerViewStart(a.session, a.text("media_id"), a.text("action_origin_id"), a.text("download_state"), a.text("media_resolution_text")); },
         "player", "view_start", "view_start", Session::Sequence, Wait::Never, "action_origin_id:s,media_id:s,download_state:s,media_resolution_text:s?"},
        {"reportPlayerViewFinish", [](Proxy& p, const Args& a) { p.reportPlayerViewFinish(a.session, a.text("media_id"), a.text("setting_state"), a.text("telemetry_enabled_flag"), a.text("kavro_speedometer"), a.text("kavro_gplot"), a.text("kavro_speed_chart"), a.text("small_white_map"), a.text("kavro_stat_box"), a.text("kavro_logo"), a.text("media_resolution_text")); },
         "player", "view_finish", "view_finish", Session::Sequence, Wait::Never, "media_id:s,setting_state:s,telemetry_enabled_flag:s,kavro_speedometer:s,kavro_gplot:s,kavro_speed_chart:s,small_white_map:s,kavro_stat_box:s,kavro_logo:s,media_resolution_text:s?"},
        {"reportPlayerClipStart", [](Proxy& p, const Args& a) { p.reportPlayerClipStart(a.session, a.text("media_id"), a.text("media_type"), a.text("media_resolution_text"), a.text("media_dimensions_text"), a.text("video_duration_text"), a.text("error_text")); },
         "player", "clip_start", "clip_start", Session::Sequence, Wait::Never, "media_id:s,media_type:s,media_resolution_text:s,media_dimensions_text:s,video_duration_text:s,error_text:s"},
        {"reportPlayerClipFinish", [](Proxy& p, const Args& a) { p.reportPlayerClipFinish(a.session, a.text("media_id"), a.text("video_duration_text"), a.text("telemetry_enabled_flag"), a.text("kavro_speedometer"), a.text("kavro_gplot"), a.text("kavro_speed_chart"), a.text("small_white_map"), a.text("kavro_stat_box"), a.text("kavro_logo"), a.text("error_text")); },
         "player", "clip_finish", "clip_finish", Session::Sequence, Wait::Never, "media_id:s,video_duration_text:s,telemetry_enabled_flag:s,kavro_speedometer:s,kavro_gplot:s,kavro_speed_chart:s,small_white_map:s,kavro_stat_box:s,kavro_logo:s,error_text:s"},
        {"reportPlayerClipCancel", [](Proxy& p, const Args& a) { p.reportPlayerClipCancel(a.session); },
         "player", "clip_cancel", "clip_cancel", Session::Sequence, Wait::Never, ""},
        {"reportPlayerDeleteMediaFromBurstStart", [](Proxy& p, const Args& a) { p.reportPlayerDeleteMediaFromBurstStart(a.session, a.text("media_type"), a.text("burst_selection_type"), a.text("video_type"), a.text("video_duration_text"), a.text("media_resolution_text"), a.text("media_dimensions_text"), a.text("frame_per_second_text"), a.text("bit_rate_text"), a.number("pre_delete_file_count_metric"), a.number("post_delete_file_count_metric")); },
         "player", "delete_media_from_burst_start", "delete_media_from_burst_start", Session::Sequence, Wait::Never, "media_type:s,burst_selection_type:s,video_type:s,video_duration_text:s,media_resolution_text:s,media_dimensions_text:s,frame_per_second_text:s,bit_rate_text:s,pre_delete_file_count_metric:i,post_delete_file_count_metric:i"},
        {"reportPlayerDeleteMediaFromBurstFinish", [](Proxy& p, const Args& a) { p.reportPlayerDeleteMediaFromBurstFinish(a.session); },
         "player", "delete_media_from_burst_finish", "delete_media_from_burst_finish", Session::Sequence, Wait::Never, ""},
        {"reportPlayerDeleteMediaFromTimelapseStart", [](Proxy& p, const Args& a) { p.reportPlayerDeleteMediaFromTimelapseStart(a.session, a.text("media_type"), a.text("burst_selection_type"), a.text("video_type"), a.text("video_duration_text"), a.text("media_resolution_text"), a.text("media_dimensions_text"), a.text("frame_per_second_text"), a.text("bit_rate_text"), a.number("pre_delete_file_count_metric"), a.number("post_delete_file_count_metric")); },
         "player", "delete_media_from_time_lapse_start", "delete_media_from_time_lapse_start", Session::Sequence, Wait::Never, "media_type:s,burst_selection_type:s,video_type:s,video_duration_text:s,media_resolution_text:s,media_dimensions_text:s,frame_per_second_text:s,bit_rate_text:s,pre_delete_file_count_metric:i,post_delete_file_count_metric:i"},
        {"reportPlayerDeleteMediaFromTimeLapseFinish", [](Proxy& p, const Args& a) { p.reportPlayerDeleteMediaFromTimeLapseFinish(a.session); },
         "player", "delete_media_from_time_lapse_finish", "delete_media_from_time_lapse_finish", Session::Sequence, Wait::Never, ""},
        {"reportPlayerSaveContentStart", [](Proxy& p, const Args& a) { p.reportPlayerSaveContentStart(a.session, a.text("media_id"), a.text("media_type"), a.text("burst_selection_type"), a.text("video_type"), a.text("video_duration_text"), a.text("media_resolution_text"), a.text("media_dimensions_text"), a.text("frame_per_second_text"), a.text("bit_rate_text"), a.count("file_size_bytes_metric"), a.number("total_spotmark_count_metric"), a.text("telemetry_enabled_flag"), a.text("kavro_speedometer"), a.text("kavro_gplot"), a.text("kavro_speed_chart"), a.text("small_white_map"), a.text("kavro_stat_box"), a.text("kavro_logo")); },
         "player", "save_content_start", "save_content_start", Session::Sequence, Wait::Never, "media_id:s,media_type:s,burst_selection_type:s,video_type:s,video_duration_text:s,media_resolution_text:s,media_dimensions_text:s,frame_per_second_text:s,bit_rate_text:s,file_size_bytes_metric:c,total_spotmark_count_metric:i,telemetry_enabled_flag:s,kavro_speedometer:s,kavro_gplot:s,kavro_speed_chart:s,small_white_map:s,kavro_stat_box:s,kavro_logo:s"},
        {"reportPlayerSaveContentFinish", [](Proxy& p, const Args& a) { p.reportPlayerSaveContentFinish(a.session, a.text("media_id"), a.text("telemetry_enabled_flag"), a.text("kavro_speedometer"), a.text("kavro_gplot"), a.text("kavro_speed_chart"), a.text("small_white_map"), a.text("kavro_stat_box"), a.text("kavro_logo")); },
         "player", "save_content_finish", "save_content_finish", Session::Sequence, Wait::Never, "media_id:s,telemetry_enabled_flag:s,kavro_speedometer:s,kavro_gplot:s,kavro_speed_chart:s,small_white_map:s,kavro_stat_box:s,kavro_logo:s"},
        {"reportPlayerExtractPhotoStart", [](Proxy& p, const Args& a) { p.reportPlayerExtractPhotoStart(a.session, a.text("media_id"), a.text("media_type"), a.text("media_resolution_text"), a.text("media_dimensions_text")); },
         "player", "extract_photo_start", "extract_photo_start", Session::Sequence, Wait::Never, "media_id:s,media_type:s,media_resolution_text:s,media_dimensions_text:s"},
        {"reportPlayerExtractPhotoFinish", [](Proxy& p, const Args& a) { p.reportPlayerExtractPhotoFinish(a.session, a.text("media_id"), a.text("telemetry_enabled_flag"), a.text("kavro_speedometer"), a.text("kavro_gplot"), a.text("kavro_speed_chart"), a.text("small_white_map"), a.text("kavro_stat_box"), a.text("kavro_logo")); },
         "player", "extract_photo_finish", "extract_photo_finish", Session::Sequence, Wait::Never, "media_id:s,telemetry_enabled_flag:s,kavro_speedometer:s,kavro_gplot:s,kavro_speed_chart:s,small_white_map:s,kavro_stat_box:s,kavro_logo:s"},
        {"reportPlayerExtractPhotoCancel", [](Proxy& p, const Args& a) { p.reportPlayerExtractPhotoCancel(a.session); },
         "player", "extract_photo_cancel", "extract_photo_cancel", Session::Sequence, Wait::Never, ""},
        {"reportPlayerRotateMedia", [](Proxy& p, const Args& a) { p.reportPlayerRotateMedia(a.session, a.text("media_type")); },
         "player", "rotate_media", "rotate_media", Session::Sequence, Wait::Never, "media_type:s"},
        {"reportPlayerTelemetryButtonVisible", [](Proxy& p, const Args& a) { p.reportPlayerTelemetryButtonVisible(a.text("visible_flag")); },
         "player", "telemetry_icon_visible", "telemetry_icon_visible", Session::New, Wait::Never, "visible_flag:s"},
        {"reportPlayerTelemetryGaugesModalOpen", [](Proxy& p, const Args& a) { p.reportPlayerTelemetryGaugesModalOpen(a.session); },
         "player", "telemetry_modal_open", "telemetry_modal_open", Session::Sequence, Wait::Never, ""},
        {"reportPlayerTelemetryGaugesModalClosed", [](Proxy& p, const Args& a) { p.reportPlayerTelemetryGaugesModalClosed(a.session, a.text("telemetry_enabled_flag"), a.text("kavro_speedometer"), a.text("kavro_gplot"), a.text("kavro_speed_chart"), a.text("small_white_map"), a.text("kavro_stat_box"), a.text("kavro_logo")); },
         "player", "telemetry_modal_closed", "telemetry_modal_closed", Session::Sequence, Wait::Never, "telemetry_enabled_flag:s,kavro_speedometer:s,kavro_gplot:s,kavro_speed_chart:s,small_white_map:s,kavro_stat_box:s,kavro_logo:s"},
        {"reportZevidazarazOpenStart", [](Proxy& p, const Args& a) { p.reportZevidazarazOpenStart(a.text("action_origin_id"), a.session, a.flag("auto_import_flag")); },
         "zevidazaraz", "open_start", "open_start", Session::Sequence, Wait::Never, "action_origin_id:s,auto_import_flag:b"},
        {"reportZevidazarazOpenFinish", [](Proxy& p, const Args& a) { p.reportZevidazarazOpenFinish(a.session, a.number("files_added_count_metric"), a.count("files_added_total_bytes_metric"), a.number("files_added_average_duration_metric"), a.number("files_added_max_duration_metric"), a.number("files_added_min_duration_metric"), a.number("files_added_total_duration_metric"), a.count("files_added_max_bytes_metric"), a.count("files_added_min_bytes_metric"), a.number("total_pictures_metric"), a.number("total_videos_metric"), a.number("total_burst_metric"), a.number("total_video_time_lapse_metric"), a.number("total_time_lapse_metric"), a.number("total_chapter_video_metric"), a.number("total_looping_video_metric"), a.number("total_clips_metric"), a.number("total_edits_metric"), a.number("total_exports_metric"), a.number("total_extracts_metric"), a.text("error_text")); },
         "zevidazaraz", "open_finish", "open_finish", Session::Sequence, Wait::Never, "files_added_count_metric:i,files_added_total_bytes_metric:c,files_added_average_duration_metric:i,files_added_max_duration_metric:i,files_added_min_duration_metric:i,files_added_total_duration_metric:i,files_added_max_bytes_metric:c,files_added_min_bytes_metric:c,total_pictures_metric:i,total_videos_metric:i,total_burst_metric:i,total_video_time_lapse_metric:i,total_time_lapse_metric:i,total_chapter_video_metric:i,total_looping_video_metric:i,total_clips_metric:i,total_edits_metric:i,total_exports_metric:i,total_extracts_metric:i,error_text:s?"},
        {"reportZevidazarazExitStart", [](Proxy& p, const Args& a) { p.reportZevidazarazExitStart(a.session); },
         "zevidazaraz", "exit_start", "exit_start", Session::Sequence, Wait::Never, ""},
        {"reportZevidazarazExitFinish", [](Proxy& p, const Args& a) { p.reportZevidazarazExitFinish(a.session, a.flag("prompt_selection_text")); },
         "zevidazaraz", "exit_finish", "exit_finish", Session::Sequence, Wait::Never, "prompt_selection_text:b"},
        {"reportZevidazarazSaveStart", [](Proxy& p, const Args& a) { p.reportZevidazarazSaveStart(a.session, a.text("outro_used")); },
         "zevidazaraz", "save_start", "save_start", Session::Sequence, Wait::Never, "outro_used:s"},
        {"reportOpenInHalvane", [](Proxy& p, const Args& a) { p.reportOpenInHalvane(a.text("action_origin_id"), a.session); },
         "zevidazaraz", "open_in_ml", "open_in_ml", Session::Sequence, Wait::Never, "action_origin_id:s"},
        {"reportZevidazarazSaveSourceFileDetails", [](Proxy& p, const Args& a) { p.reportZevidazarazSaveSourceFileDetails(a.session, a.text("media_id"), a.text("media_resolution_text"), a.text("video_duration_text"), a.count("file_size_bytes_metric"), a.text("frame_per_second_text"), a.number("moments_count_metric"), a.text("media_type")); },
         "zevidazaraz", "save_file", "save_file", Session::Sequence, Wait::Never, "media_id:s,media_resolution_text:s,video_duration_text:s,file_size_bytes_metric:c,frame_per_second_text:s,moments_count_metric:i,media_type:s"},
        {"reportZevidazarazSaveFinish", [](Proxy& p, const Args& a) { p.reportZevidazarazSaveFinish(a.session, a.text("media_resolution_text"), a.text("media_dimensions_text"), a.text("video_duration_text"), a.text("frame_per_second_text"), a.text("music_title_text"), a.text("music_duration_text"), a.number("moments_count_metric"), a.count("file_size_bytes_metric"), a.text("outro_used")); },
         "zevidazaraz", "save_finish", "save_finish", Session::Sequence, Wait::Never, "media_resolution_text:s,media_dimensions_text:s,video_duration_text:s,frame_per_second_text:s,music_title_text:s,music_duration_text:s,moments_count_metric:i,file_size_bytes_metric:c,outro_used:s", true},
        {"reportZevidazarazSaveError", [](Proxy& p, const Args& a) { p.reportZevidazarazSaveError(a.session, a.text("error_text")); },
         "zevidazaraz", "save_error", "save_error", Session::Sequence, Wait::Never, "error_text:s"},
        {"reportZevidazarazPreview", [](Proxy& p, const Args& a) { p.reportZevidazarazPreview(a.text("action_origin_id"), a.text("music_title_text"), a.text("music_duration_text"), a.text("music_percentage_played_metric"), a.number("moments_count_metric")); },
         "zevidazaraz", "preview", "preview", Session::New, Wait::Never, "action_origin_id:s,music_title_text:s,music_duration_text:s,music_percentage_played_metric:s,moments_count_metric:i", true},
        {"reportMusicServiceSongDownloadStart", [](Proxy& p, const Args& a) { p.reportMusicServiceSongDownloadStart(a.session, a.number("download_id"), a.text("music_title_text"), a.text("music_duration_text"), a.text("error_text")); },
         "zevidazaraz", "catalog_download_start", "catalog_download_start", Session::Sequence, Wait::Never, "download_id:i,music_title_text:s,music_duration_text:s,error_text:s"},
        {"reportMusicServiceSongDownloadFinish", [](Proxy& p, const Args& a) { p.reportMusicServiceSongDownloadFinish(a.session, a.number("download_id"), a.text("music_title_text"), a.text("music_duration_text"), a.number("files_added_count_metric"), a.text("error_text")); },
         "zevidazaraz", "catalog_download_finish", "catalog_download_finish", Session::Sequence, Wait::Never, "download_id:i,music_title_text:s,music_duration_text:s,files_added_count_metric:i,error_text:s"},
        {"reportZevidazarazMusicAllTracksPageview", [](Proxy& p, const Args& a) { p.reportZevidazarazMusicAllTracksPageview(a.session); },
         "zevidazaraz", "music_tab_pageview", "music_tab_pageview", Session::Sequence, Wait::Never, ""},
        {"reportZevidazarazMusicRecentTracksPageview", [](Proxy& p, const Args& a) { p.reportZevidazarazMusicRecentTracksPageview(a.session); },
         "zevidazaraz", "recently_added_pageview", "recently_added_pageview", Session::Sequence, Wait::Never, ""},
        {"reportZevidazarazAddMusicToStory", [](Proxy& p, const Args& a) { p.reportZevidazarazAddMusicToStory(a.session, a.text("music_title_text"), a.text("music_duration_text")); },
         "zevidazaraz", "add_music_to_video", "add_music_to_video", Session::Sequence, Wait::Never, "music_title_text:s,music_duration_text:s", true},
        {"reportZevidazarazSortMusic", [](Proxy& p, const Args& a) { p.reportZevidazarazSortMusic(a.session, a.text("music_category")); },
         "zevidazaraz", "sort_music", "sort_music", Session::Sequence, Wait::Never, "music_category:s"},
        {"reportMenuOnlineSupportClick", [](Proxy& p, const Args&) { p.reportMenuOnlineSupportClick(); },
         "menu", "online_support_click", "online_support_click", Session::New, Wait::Never, ""},
        {"reportMenuSendFeedbackClick", [](Proxy& p, const Args&) { p.reportMenuSendFeedbackClick(); },
         "menu", "send_feedback_click", "send_feedback_click", Session::New, Wait::Never, ""},
        {"reportMenuShowAvailableMedia", [](Proxy& p, const Args& a) { p.reportMenuShowAvailableMedia(a.flag("flag")); },
         "menu", "show_available_media", "show_available_media", Session::New, Wait::Never, "flag:b"},
        {"reportMenuHideCloudMedia", [](Proxy& p, const Args& a) { p.reportMenuHideCloudMedia(a.flag("flag")); },
         "menu", "hide_cloud_media", "hide_cloud_media", Session::New, Wait::Never, "flag:b"},
    };
    // The reference stays valid because the table is static. The test takes its expected number of
    // events from the table's size, so a new row is run and checked without any other change.
    return rows;
}

// The event as captured_events.py prints it.
std::string expectedEvent(const Row& row, const Args& a) {
    // The four leading pairs have a fixed order, with the listed attributes after them. The time
    // and the session id change from run to run, so the words TS and SESSION stand in their
    // places; the real session id is checked apart from this text. An empty reportImportStart,
    // whose one attribute drops out, gives just these four pairs: import, import_start, TS and
    // SESSION.
    std::string out = std::string(R"([["event",[["event_category",")") + row.category + R"("],["event_type",")" +
                      (a.filled ? row.filledType : row.type) +
                      R"("],["event_action_ts","TS"],["session_id","SESSION"])";
    // An empty list yields no item at all, so a row without attributes goes straight to the
    // closing brackets.
    std::istringstream items(row.attributes);
    for (std::string item; std::getline(items, item, ',');) {
        // For "error_text:s?" the colon is at position 10, which gives the key "error_text" and
        // the kind "s?".
        const size_t colon = item.find(':');
        const std::string key = item.substr(0, colon);
        const std::string kind = item.substr(colon + 1);
        std::string value;
        if (kind == "s" || kind == "s?") {
            // The value is asked from Args again rather than recorded from the call; this works
            // because Args gives the same answer for the same key each time.
            std::string text = lower(a.text(key));
            // The question mark makes the difference between a missing attribute and an empty one.
            // In the empty call "error_text:s?" leaves no trace, while "account_type:s" is still
            // written, with an empty text as its value.
            if (kind == "s?" && text.empty())
                continue;
            // Runs after the change to small letters, though the order of the two does not matter.
            // The filled title "It's O'K MUSIC_TITLE_TEXT" is expected as "its ok
            // music_title_text".
            if (row.stripsApostrophes && key == "music_title_text")
                text.erase(std::remove(text.begin(), text.end(), '\''), text.end());
            // Plain quotes are enough, since the texts from Args hold no quote, backslash or
            // control character that JSON would have to escape.
            value = "\"" + text + "\"";
        } else if (kind == "i") {
            // Numbers have no form that is left out when empty: a zero is written as 0, unquoted,
            // in the empty call.
            value = std::to_string(a.number(key));
        } else if (kind == "c") {
            // Kept apart from the int branch because the value comes from another Args method and
            // is 64 bits wide; asking number() for a count would give the wrong, negative value.
            value = std::to_string(a.count(key));
        } else {
            // Takes in kind "b" and also any kind not named above, so a mistyped kind in the table
            // is expected as true or false and shows itself as a failing row whenever the
            // operation sends something else.
            value = a.flag(key) ? "true" : "false";
        }
        out += ",[\"" + key + "\"," + value + "]";
    }
    // Closes, from the inside out, the list of attributes, the pair that starts with "event", and
    // the list around that pair.
    return out + "]]]";
}

// A callback for tests that have no interest in status messages. It can stay empty because the
// interface brings a body for each of its methods; the client is still given a real object to
// call.
class NoStatus : public AnalyticsServiceCallbackInterface {};

// GoogleTest builds a new fixture for each test, so each has a broker, a service and a callback of
// its own, and events of one test cannot turn up in the counts of another. The bus and the client
// are made in the test bodies, since they differ in name and are to be gone before these members
// are.
class AnalyticsReports : public ::testing::Test {
protected:
    // The checks stand here and not in a constructor because a fatal assertion has to return from
    // a void function. When one fails, GoogleTest skips the test body, so no test runs against a
    // broker that did not start.
    void SetUp() override {
        ASSERT_TRUE(broker.running());
        ASSERT_TRUE(service.ok());
        // Done before any test can report: a broker passes an ordinary message on to those
        // subscribed at that moment, so an event sent earlier would not be seen by the service.
        ASSERT_TRUE(service.subscribe(ServiceStandIn::kEventTopic));
    }

    // Has to stay in front of the service, whose initializer asks for the port. Members are built
    // in the order of declaration and destroyed in reverse, so the broker also outlives the
    // service's connection.
    kavro::testing::MosquittoBroker broker;
    ServiceStandIn service{broker.port()};
    // The clients hold on to its address. As a member it outlives them, because they are local to
    // the test bodies.
    NoStatus callback;
};

// Each call is watched from two sides. The service sees the event while the call is running, which
// shows whether the operation waits; the capture collects the same events, and their content is
// compared at the end, when all calls are over.
TEST_F(AnalyticsReports, EveryRowAsItsTableLineSays) {
    analyticstest::EventCapture capture(broker.port());
    PVMsgBus bus("analyticsreports", "127.0.0.1", broker.port());
    Proxy client(&bus, "halvane", &callback);
    ASSERT_EQ(bus.connect(), 0);
    // Has to succeed before the first report. An event missed by the capture would shift all later
    // ones against the table, as they are matched by position.
    ASSERT_TRUE(capture.ready(bus));

    const auto& rows = catalogue();
    for (const Row& row : rows) {
        // The fixed order, empty before filled, is what the comparison below relies on when it
        // takes odd positions for filled calls.
        for (bool filled : {false, true}) {
            SCOPED_TRACE(std::string(row.op) + (filled ? ", filled" : ", empty"));
            const Args a(filled);
            // With reportHalvaneContent this is false for the empty call and true for the filled
            // one; the rows marked Always wait in both.
            const bool waits = row.wait == Wait::Always || (row.wait == Wait::WhenFilled && filled);
            // Drops what the previous call left behind, so that the one event waited for below is
            // the one from this call.
            service.clear();
            // A waiting operation blocks until it is answered, and the answer comes from this
            // thread, so the call needs a thread of its own. The launch policy is named because a
            // deferred call would not start before the future is asked for its result. The
            // future's destructor waits for the thread, so the captured references stay valid even
            // when an assertion leaves the loop early.
            auto call = std::async(std::launch::async, [&] { row.call(client, a); });
            // Taking the event here, before the next call begins, also keeps the calls strictly
            // one after another, which the matching by position needs.
            const auto seen = service.waitFor(ServiceStandIn::kEventTopic, 1);
            ASSERT_EQ(seen.size(), 1u);
            // An event names a topic for the reply exactly when its sender waits for one. This is
            // checked in both directions: a waiting row without a topic could not be answered, and
            // a topic on any other row would ask for a reply nobody takes.
            EXPECT_EQ(!ServiceStandIn::replyTopicOf(seen[0]).empty(), waits);
            if (waits) {
                // Still waiting for the service when it has the event.
                EXPECT_EQ(call.wait_for(milliseconds(0)), std::future_status::timeout);
                // Releases the call. Without the answer the operation would return only after its
                // own time limit, as the last test in this file shows.
                EXPECT_TRUE(service.answer(seen[0]));
            }
            // Covers both sorts of row: one that was answered has to come back, and one that does
            // not wait has to return without any answer. The limit is generous for slow machines,
            // and the check is fatal because a call still running would mix its events with those
            // of the next one.
            ASSERT_EQ(call.wait_for(milliseconds(4000)), std::future_status::ready);
        }
    }
    // Taken in one go after the last call: two events for each row, in the order of sending. The
    // bus is disconnected only after that, so no event is lost on its way out.
    const auto got = capture.take(2 * rows.size());
    bus.disconnect();

    // Fatal, because the loop below uses the position of an event to index the table. With one
    // event too few or too many, each later comparison would be made against the wrong row.
    ASSERT_EQ(got.size(), 2 * rows.size());
    for (size_t i = 0; i < got.size(); ++i) {
        // Two events belong to a row, so position 5 is row 2, reportTkaNewInstall, and being odd
        // it is the filled call.
        const Row& row = rows[i / 2];
        // Builds the same arguments that the call was given. Nothing from the calling loop has to
        // be stored, as the values follow from the switch and the key.
        const Args a(i % 2 == 1);
        SCOPED_TRACE(std::string(row.op) + (a.filled ? ", filled" : ", empty"));
        EXPECT_EQ(got[i].event, expectedEvent(row, a));
        // The session id was replaced by a fixed word in the event text, so it is judged here. The
        // sequence rows give back "" for the empty call and "Sess-42" for the filled one; the
        // others cannot be compared with a known value, so their form is checked.
        if (row.session == Session::Sequence)
            EXPECT_EQ(got[i].session, a.session);
        else
            EXPECT_TRUE(got[i].uuid4) << got[i].session;
    }
}

// Covers what the table cannot express: share kinds beyond 0 and 1, and ignored arguments that
// differ between two calls. None of these operations waits for a reply, so they are called
// directly from the test thread.
TEST_F(AnalyticsReports, ShareKindsAndIgnoredArguments) {
    analyticstest::EventCapture capture(broker.port());
    PVMsgBus bus("analyticsreports", "127.0.0.1", broker.port());
    Proxy client(&bus, "mediaanalytics", &callback);
    ASSERT_EQ(bus.connect(), 0);
    ASSERT_TRUE(capture.ready(bus));
    // Kind 2 gives the share_to_facebook_ types. The numbers 1 to 11 are all different, so each
    // count can be traced to its argument: the upload size is passed last, as 11, but written
    // seventh, after the looping videos. The empty origin leaves no attribute, while the empty
    // media id is written as an empty text.
    client.reportHalvaneShareStart("", "S", "", 2, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, true);
    // A kind without a name of its own does not stop the report: the event goes out with an empty
    // type and all its counts.
    client.reportHalvaneShareStart("", "S", "", 7, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, true);
    // The error text is empty and is left out, so the media id, in small letters, is the last
    // attribute.
    client.reportHalvaneShareFail("S", "M", 2, "");
    // A negative kind is treated like any other unknown one and gives an empty type. The finish
    // report has no origin argument, and its flag is false here, so both values of the flag are
    // seen in this test.
    client.reportHalvaneShareFinish("S", "M", -1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, false);
    // The second argument is not sent, neither as an attribute nor as the session id. The next
    // call passes another word in that place and must still give the same event text.
    client.reportMontaraSessionStart("Origin", "first", "Linux");
    client.reportMontaraSessionFinish("Origin", "second", "Linux");
    // The first argument is dropped and the empty camera type leaves no attribute, so the event
    // ends after the session id.
    client.reportCameraConnected("Not Sent", "S", "");
    const auto got = capture.take(7);
    bus.disconnect();

    ASSERT_EQ(got.size(), 7u);
    // Shared by all the expected texts below. It starts and ends without a comma, so each text
    // sets its own around it.
    const std::string fixed = R"(["event_action_ts","TS"],["session_id","SESSION"])";
    // The counts in the order in which the event writes them, which is not the order of the
    // arguments: the size, 11, stands between 6 and 7. The start and finish reports share this run
    // of pairs.
    const std::string counts =
        R"(["total_pictures_metric",1],["total_videos_metric",2],["total_time_lapse_metric",3],)"
        R"(["total_burst_metric",4],["total_chapter_video_metric",5],["total_looping_video_metric",6],)"
        R"(["total_upload_size_bytes_metric",11],["total_clips_metric",7],["total_edits_metric",8],)"
        R"(["total_exports_metric",9],["total_extracts_metric",10])";
    // In the order of the calls above. The two entries for the montara sessions are identical on
    // purpose, since start and finish send the same category, type and attributes.
    const std::string expected[] = {
        R"([["event",[["event_category","media_library"],["event_type","share_to_facebook_start"],)" + fixed +
            R"(,["media_id",""],)" + counts + R"(,["telemetry_enabled_flag",true]]]])",
        R"([["event",[["event_category","media_library"],["event_type",""],)" + fixed + R"(,["media_id",""],)" +
            counts + R"(,["telemetry_enabled_flag",true]]]])",
        R"([["event",[["event_category","media_library"],["event_type","share_to_facebook_error"],)" + fixed +
            R"(,["media_id","m"]]]])",
        R"([["event",[["event_category","media_library"],["event_type",""],)" + fixed + R"(,["media_id","m"],)" +
            counts + R"(,["telemetry_enabled_flag",false]]]])",
        R"([["event",[["event_category","user_preferences"],["event_type","use_kavro_app"],)" + fixed +
            R"(,["action_origin_id","origin"],["os_type","linux"]]]])",
        R"([["event",[["event_category","user_preferences"],["event_type","use_kavro_app"],)" + fixed +
            R"(,["action_origin_id","origin"],["os_type","linux"]]]])",
        R"([["event",[["event_category","camera"],["event_type","connect"],)" + fixed + "]]]",
    };
    for (size_t i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].event, expected[i]);
    }
    // Those two events match in their text, so the session id is what tells them apart. Each call
    // makes a new one; an id kept from the first call would be equal here.
    EXPECT_NE(got[4].session, got[5].session);
}

// Feeds the completion function with records built by hand, first with parts missing and then
// complete. Just the complete one may lead to an event, whose totals come from the media list.
TEST_F(AnalyticsReports, OpenFinishCountsMediaRecords) {
    // Media records as the media service sends them.
    PVMessageBus::MediaService::PVMsgMediaInfo info;
    // Eight records that mix types and subtypes. The expected totals are two pictures, one video,
    // one burst and one time lapse, five in all, so three of the eight add nothing: an empty type,
    // or a type and subtype that do not belong together, does not make a record count. The burst
    // has a ChildCount of 5 and still adds one, as it is the record that is counted and not its
    // pictures.
    ASSERT_TRUE(info.DeserializeString(R"({"msgGUID":"MediaService::MediaInfo","Media":[)"
                                       R"({"Url":"/m/1.jpg","MediaType":"photo","Subtype":"still"},)"
                                       R"({"Url":"/m/2","MediaType":"photo","Subtype":"burst","ChildCount":5},)"
                                       R"({"Url":"/m/3","MediaType":"photo","Subtype":"timelapse"},)"
                                       R"({"Url":"/m/4.mp4","MediaType":"video","Subtype":"video"},)"
                                       R"({"Url":"/m/5","MediaType":"","Subtype":"video"},)"
                                       R"({"Url":"/m/6.jpg","MediaType":"photo","Subtype":"video"},)"
                                       R"({"Url":"/m/7.mp4","MediaType":"video","Subtype":"clip"},)"
                                       R"({"Url":"/m/8.jpg","MediaType":"photo","Subtype":"still"}]})"));
    // Checks the reading of the text before anything is built on it; a record lost here would
    // otherwise look like a counting error further down.
    ASSERT_EQ(info.Media.size(), 8u);
    // Makes a new record for each call, because halvaneOpenFinish takes the record over and frees
    // it. The pointer is therefore plain, the test never deletes it, and one record must not be
    // passed twice.
    auto recordOver = [&](AnalyticsInterface* client, bool withMedia) {
        auto* record = new Proxy::HalvaneOpenFinishRecord;
        record->client = client;
        record->sessionId = "Open-Session";
        // Without this step the media pointer stays null, which stands for an open that has no
        // list to count. That is a different case from an empty list, which is not tried here.
        if (withMedia) {
            record->media = std::make_unique<std::vector<std::unique_ptr<PVMessageBus::PVSerializableMedia>>>();
            // Each entry is a copy owned by the record, so freeing the record leaves info
            // untouched and the next record can be built from it.
            for (const auto& m : info.Media.getVal())
                record->media->push_back(std::make_unique<PVMessageBus::PVSerializableMedia>(m));
            // A null entry at the end of the list: the count has to step over it, and the totals
            // must stay those of the eight real records.
            record->media->push_back(nullptr);
        }
        return record;
    };

    analyticstest::EventCapture capture(broker.port());
    PVMsgBus bus("analyticsreports", "127.0.0.1", broker.port());
    Proxy client(&bus, "halvane", &callback);
    ASSERT_EQ(bus.connect(), 0);
    ASSERT_TRUE(capture.ready(bus));
    // Nothing to report through, or nothing to count: nothing is sent, and
    // what exists is freed (the sanitizer build checks both).
    EXPECT_EQ(Proxy::halvaneOpenFinish(nullptr, nullptr), 0);
    // A full media list but no client, neither as the argument nor in the record. The list still
    // has to be freed along with the record.
    EXPECT_EQ(Proxy::halvaneOpenFinish(nullptr, recordOver(nullptr, true)), 0);
    // The opposite case: a client to report through, but no media list. No event with zero totals
    // is expected.
    EXPECT_EQ(Proxy::halvaneOpenFinish(&client, recordOver(&client, false)), 0);
    // The complete record, placed last. If the call before it had sent an event, that one would be
    // captured first and would fail the comparison below.
    EXPECT_EQ(Proxy::halvaneOpenFinish(&client, recordOver(&client, true)), 0);
    const auto got = capture.take(1);
    bus.disconnect();

    ASSERT_EQ(got.size(), 1u);
    // The four totals are written as pictures, videos, bursts, time lapses. The category is
    // media_library, and kinds that a catalogue row would list, such as chapter videos, are not
    // part of this event.
    EXPECT_EQ(got[0].event, R"([["event",[["event_category","media_library"],["event_type","open_finish"],)"
                            R"(["event_action_ts","TS"],["session_id","SESSION"],["total_pictures_metric",2],)"
                            R"(["total_videos_metric",1],["total_burst_metric",1],["total_time_lapse_metric",1]]]])");
    // The id set in the record comes through with its capitals, as it does for the sequence rows
    // of the catalogue.
    EXPECT_EQ(got[0].session, "Open-Session");
}

// The service receives the event but never answers, so the call has to come back by itself. This
// operation is one that waits in every case, as its row in the catalogue says.
TEST_F(AnalyticsReports, WaitingRowWithoutAnswerGivesUpAfterItsBound) {
    PVMsgBus bus("analyticsreports", "127.0.0.1", broker.port());
    Proxy client(&bus, "deviceanalytics", &callback);
    ASSERT_EQ(bus.connect(), 0);
    // The steady clock is not moved when the system time is set, so a correction during the wait
    // cannot spoil the measurement.
    const auto start = std::chrono::steady_clock::now();
    // Called directly on the test thread, unlike the catalogue rows: nobody has to answer
    // meanwhile, and the blocking itself is what is measured.
    client.reportFirmwareUpdateCancelSuccess("S", "camera");
    const auto waited = std::chrono::steady_clock::now() - start;
    // Proves that the call really waited. The 100 milliseconds taken off allow for a wait that
    // ends slightly early or is rounded.
    EXPECT_GE(waited, milliseconds(Proxy::kReplyTimeoutMs - 100));
    // The upper bound is wide so that a slow or busy machine does not fail the test, yet a call
    // that waits without end or repeats its wait many times would not pass.
    EXPECT_LT(waited, milliseconds(3 * Proxy::kReplyTimeoutMs));
    // Shows that the event did arrive, so the wait ended for lack of an answer and not because
    // nothing was sent. The service has been subscribed since SetUp, so an event that came in
    // during the wait is found here.
    EXPECT_EQ(service.waitFor(ServiceStandIn::kEventTopic, 1).size(), 1u);
    bus.disconnect();
}

}  // namespace
