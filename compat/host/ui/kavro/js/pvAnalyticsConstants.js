// Analytics event names and attribute keys the pages share.
KavroApp.createClass("base", "KavroAnalyticsConstants", function () {
    return {
        PREF_AUTO_DOWNLOAD: "user_preferences_auto_download",
        PREF_AUTO_PLAY: "user_preferences_auto_play",
        PREF_AUTO_UPLOAD_CLOUD: "user_preferences_auto_upload_cloud",
        PREF_ALLOW_TRASFER_BATTERY: "user_preferences_allow_transfer_battery",
        PREF_TELEMETRY: "user_preferences_telemetry",
        PREF_AUTO_DELETE: "user_preferences_auto_delete",
        PAGE_VIEW: "page_view",
        APP_SWITCH: "app_switch",
        MENU_CLICK: "menu_click",
        CATEGORY_USER: "user",
        ATTR_ORIGIN: "action_origin_id",
        ATTR_TARGET: "target",
        // The media library's start and finish reports and the flag of
        // shared media that carry telemetry.
        HALVANE_START: "media_library_start",
        HALVANE_FINISH: "media_library_finish",
        TELEMETRY_ENABLED: "telemetry_enabled_flag"
    };
});
