// KavroMediaConstants: the media library's views, values and page-wide
// topics. Every module of the bundle, and the pages that load its modules
// (player, storyteller, devices), copies this table into its own constant
// map.
KavroApp.createClass("base", "KavroMediaConstants", function () {
    return {
        // Views and values.
        ALL_MEDIA: "all_media",
        RECENTLY_ADDED: "recently_added",
        MONTARA_EXPORTS: "montara_exports",
        LOADING_VIEW: "loading",
        UNAVAILABLE: "unavailable",
        AVAILABLE: "available",
        SELECTED_MEDIA_SOURCE: "SELECTED_MEDIA",
        RECENTLY_ADDED_SOURCE: "RECENTLY_ADDED",
        ZERO_PAD_LENGTH: 10,
        DATE_SORT_FORMAT: "YYYY-MM-DD",
        FILE_SIZE_UNITS: ["Bytes", "KB", "MB", "GB", "TB"],
        FILE_SIZE_UNITS_PREFIX: ["", "K", "M", "G", "T"],
        SORT_DATE_ASC: 1,
        SORT_DATE_DESC: 2,
        FACEBOOK: "facebook",
        YOUTUBE: "youtube",
        PRIVATELINK: "privatelink",
        NO_CLOUD_SHARE_REASON: "noCloudShareReason",
        CONTEXT_MENU_ACTION: "context_menu",
        TOP_BAR_MENU_ACTION: "navigation_bar",

        // Sharing.
        USER_START_SHARE: "userStartShare",
        MODEL_START_SHARE: "modelStartShare",
        USER_START_CLIP_SHARE: "userStartClipShare",
        USER_SET_SHARE_DESTINATION: "userSetShareDestination",
        USER_SUBMIT_SHARE: "userSubmitShare",
        USER_SUBMIT_PRIVATE_LINK: "userSubmitPrivateLink",
        USER_CANCEL_SHARE: "userCancelShare",
        MODEL_READY_TO_SHARE: "modelSharingReady",
        MODEL_SHARE_ERROR: "modelShareError",
        MODEL_PRIVATE_LINK_CREATED: "modelPrivateLinkCreated",
        MODEL_HAS_KAVRO_SHARING: "modelHasKavroSharing",
        USER_COPY_LINK_TO_CLIPBOARD: "userCopyLinkToClipboard",
        MODEL_PUBLISH_TELEMETRY: "modelPublishTelemetry",
        PUSH_THUMBNAILS: "modelPushThumbnails",

        // Info and dates.
        SHOW_INFO: "userShowInfo",
        CLOSE_MEDIA_INFO: "userCloseInfo",
        DISPLAY_ADJUST_DATETIME: "userDisplayAdjustDateTime",
        USER_ADJUST_DATE_TIME: "userAdjustDateTime",

        // System.
        PROXY_NO_INTERNET: "proxyNoInternet",
        SOFTWARE_INFO_AVAILABLE: "softwareInfoAvailable",

        // Selection.
        USER_SELECT_THUMBNAILS: "userSelectThumbnails",
        USER_CLEAR_SELECTED_THUMBNAILS: "userClearSelectedThumbnails",
        ZEVIDAZARAZ_EDIT_SAVE: "zevidazarazEditSaved",
        SET_SOURCE: "modelSetSource",

        // Grid.
        GRID_SHOW_VIEW: "gridShowView",
        GRID_HIDE_VIEW: "gridHideView",
        USER_CHANGE_FILTER: "userChangeFilter",
        USER_CLICK_SCROLL_TO_TOP: "userClickScrollToTop",
        USER_ZOOM_MEDIA: "userZoomMedia",
        USER_CONTEXT_CLICK_THUMBNAIL: "userContextClickThumbnail",
        USER_CHANGE_VIEW: "userChangeView",
        USER_DELETE_MEDIA: "userDeleteMedia",
        MODEL_UPDATE_METADATA: "modelUpdateMetadata",
        MODEL_PUSH_MEDIA: "modelPushMedia",
        MODEL_FINISH_DELETE_ERROR: "modelFinishDeleteError",

        // Menus.
        USER_CLICK_DELETE_MENU: "userClickDeleteMenu",
        MODEL_MENU_GRID_REFRESH: "modelMenuGridRefresh",
        APP_MENU_ACTION: "appMenuAction",

        // Importing.
        MODEL_BEGIN_IMPORT: "modelBeginImport",
        MODEL_FINISH_ERROR_IMPORT: "modelFinishErrorImport",

        // Watch folders.
        USER_EDIT_WATCH_FOLDERS: "userEditWatchFolders",
        USER_START_INDEXING_WATCH_FOLDERS: "userStartIndexingWatchFolders",
        USER_CANCEL_ADD_MEDIA: "userCancelAddMedia",
        MODEL_PUBLISH_WATCH_FOLDER_DATA: "modelPublishWatchFolderData",
        WATCH_FOLDER_ERROR: "watchFolderError",
        USER_ADD_WATCH_FOLDER: "userAddWatchFolder",

        // Cloud.
        USER_DOWNLOAD_MEDIA: "userDownloadMedia",
        MODEL_DOWNLOAD_MEDIA: "modelDownloadMedia",

        // Cameras.
        CAMERA_DELETE_NOT_POSSIBLE: "cameraDeleteNotPossible",
        UPDATE_SYNC: "modelUpdateSync",
        USER_UPDATE_DELETE_FIRMWARE_RESPONSE: "userUpdateDeleteFirmwareResponse"
    };
});
