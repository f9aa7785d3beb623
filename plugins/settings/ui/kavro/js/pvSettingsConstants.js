// KavroSettingsConstants: the settings page's topics, share types and
// views.
KavroApp.createClass("base", "KavroSettingsConstants", function () {
    return {
        CHANGE_SETTINGS: "userChangeSettings",
        SET_WATCH_FOLDER: "userSetWatchFolder",
        CHECK_UPDATE: "userClickCheckUpdate",
        REMOVE_WATCH_FOLDER: "userClickRemoveWatchFolder",
        REMOVE_WATCH_FOLDER_WARNING: "userClickRemoveWatchFolderWarning",
        REFRESH_WATCH_FOLDER: "userClickRefreshWatchFolder",
        REMOVE_FOLDER: "userClickRemoveFolderButton",
        INDEX_WATCH_FOLDER: "userStartIndexingWatchFolders",
        CHANGE_VIEW: "userChangeView",
        PUBLISH_SETTINGS: "modelPublishSettings",
        PUBLISH_WATCH_FOLDER: "modelPublishWatchFolderData",
        FINISH_INDEX_WATCH_FOLDER: "modelFinishIndexWatchFolder",
        SHARE_LOGOUT: "userShareLogout",
        FACEBOOK: "facebook",
        YOUTUBE: "youtube",
        PRIVATELINK: "privatelink",
        GENERAL_VIEW: "settings_general",
        CLOUD_VIEW: "settings_cloud"
    };
});
