// Analytics event names and attribute keys the pages share.
KavroApp.createClass("base", "KavroAnalyticsConstants", function () {
    return {
        PREF_AUTO_DOWNLOAD: "user_preferences_auto_download",
        PREF_AUTO_PLAY: "user_preferences_auto_play",
        PREF_AUTO_UPLOAD_CLOUD: "user_preferences_auto_upload_cloud",
        PREF_ALLOW_TRASFER_BATTERY: "user_preferences_allow_transfer_battery",
        PREF_TELEMETRY: "user_preferences_telemetry",
        PREF_AUTO_IMPORT: "user_preferences_auto_import",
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
        TELEMETRY_ENABLED: "telemetry_enabled_flag",
        // The player page's reports (and the HLS player page's view reports).
        PLAYER_EVENT_CATEGORY: "player",
        PLAYER_VIEW_START: "view_start",
        PLAYER_VIEW_FINISH: "view_finish",
        PLAYER_CLIP_START: "clip_start",
        PLAYER_CLIP_FINISH: "clip_finish",
        PLAYER_CLIP_CANCEL: "clip_cancel",
        PLAYER_EXTRACT_PHOTO_START: "extract_photo_start",
        PLAYER_EXTRACT_PHOTO_FINISH: "extract_photo_finish",
        PLAYER_EXTRACT_PHOTO_CANCEL: "extract_photo_cancel",
        PLAYER_TELEMETRY_MODAL_OPEN: "telemetry_modal_open",
        PLAYER_TELEMETRY_MODAL_CLOSED: "telemetry_modal_closed",
        PLAYER_ROTATE_MEDIA: "rotate_media",
        PLAYER_HIGHLIGHT_BUTTON: "highlight_button",
        // The storyteller page's reports, the names of the values its
        // analytics keeps between events, and its music tabs.
        ST_EVENT_CATEGORY: "zevidazaraz",
        ST_OPEN_FINISH: "open_zevidazaraz_finish",
        ST_EXIT_START: "exit_zevidazaraz_start",
        ST_SAVE_START: "save_story_start",
        ST_SAVE_CANCEL: "save_story_cancel",
        ST_PREVIEW: "preview_story",
        ST_VIEW_ALL_MUSIC: "view_all_music",
        ST_VIEW_RECENT_MUSIC: "view_recent_music",
        ST_ADD_MUSIC: "add_music",
        ST_MUSIC_BUTTON_CLICKED: "music_button_clicked",
        ST_SORT_MUSIC: "sort_music",
        ST_CLEAR_BUTTON_CLICKED: "clear_button_clicked",
        ST_MOMENT_STATE: "moment_state",
        VIEW: "view",
        TAB: "tab",
        PLAYHEAD_POSITION: "playhead_position",
        PREVIOUS_TRACK_NAME: "previous_track_name",
        TABS: {ALL_TRACKS: "all_tracks", RECENT_TRACKS: "recent_tracks"},
        TELEMETRY_ENABLED_FLAG: "telemetry_enabled_flag"
    };
});
