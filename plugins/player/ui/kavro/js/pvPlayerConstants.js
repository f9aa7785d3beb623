// KavroPlayerConstants: the player page's topic names (user actions begin
// with "user", model announcements with "model"), the rotation names with
// their EXIF orientation values, and the keys of the export choices. The
// storyteller page's save flow uses four of the topics too.
KavroApp.createClass("base", "KavroPlayerConstants", function () {
    return {
        // User actions.
        CHANGE_EFFECTS: "userChangeEffects",
        CHOOSE_SOURCE: "userChooseSource",
        MUTE_VOLUME: "userMuteVolume",
        REQUEST_THUMBNAILS: "userRequestThumbnails",
        SAVE_EDIT: "userSaveEdit",
        SET_EDIT_POINTS: "userSetEditPoints",
        USER_SET_SPOTMARK: "userSetSpotmark",
        REMOVE_SPOTMARK: "userRemoveSpotmark",
        USER_SET_PLAYHEAD: "userSetPlayhead",
        USER_SET_CLIP_PLAYHEAD: "userSetClipPlayhead",
        SET_VOLUME: "userSetVolume",
        START_EDIT: "userStartEdit",
        START_EXTRACT_FRAME: "userStartExtractFrame",
        START_SHARE: "userStartShare",
        USER_START_VIDEO: "userStartVideo",
        STOP_EDIT: "userStopEdit",
        STOP_VIDEO: "userStopVideo",
        CANCEL_EXTRACT_FRAME: "userCancelExtractFrame",
        SUBMIT_EXTRACT_FRAME: "userSubmitExtractFrame",
        ENABLE_FULLSCREEN: "userEnableFullscreen",
        TRAVERSE_PLAYLIST: "userTraversePlaylist",
        UNMUTE_VOLUME: "userUnmuteVolume",
        ROTATE_MEDIA: "userRotateMedia",
        START_CLIP_SAVE: "userStartClipSave",
        CANCEL_CLIP_SAVE: "userCancelClipSave",
        STEP_FORWARD: "userStepForward",
        STEP_BACK: "userStepBack",
        USER_DELETE_MEDIA: "userDeleteMedia",
        SUBMIT_SHARE: "userSubmitShare",
        CANCEL_SHARE: "userCancelShare",
        RESIZE_CLIP_START: "userResizeClipStart",
        RESIZE_CLIP_END: "userResizeClipEnd",
        SET_SHARE_DEST: "userSetShareDestination",
        CLICK_DELETE_MENU: "userClickDeleteMenu",
        CLICK_PLAYER_MORE_MENU: "userClickPlayerMoreMenu",
        CLICKED_SPOTMARK: "userClickedSpotmark",
        SHOW_INFO: "userShowInfo",
        SELECT_TELEMETRY_GAUGE: "userSelectGauge",
        UPDATE_TELEMETRY: "userUpdateTelemetryEntry",
        UPDATE_TELEMETRY_CANCEL: "userUpdateTelemetryEntryCancel",
        DISPLAY_ADJUST_DATETIME: "userDisplayAdjustDateTime",
        USER_ADJUST_DATE_TIME: "userAdjustDateTime",
        DISPLAY_EXPORT_OPTIONS: "userShowExportOptions",
        CHANGE_EXPORT_OPTIONS: "userSelectExport",
        // The storyteller page's save flow.
        USER_START_SAVE_STORYBOARD: "userStartSaveStoryboard",
        USER_CANCEL_SAVE_STORYBOARD: "userCancelSaveStoryboard",
        // Model announcements.
        SET_SOURCE: "modelSetSource",
        UPDATE_SOURCE: "modelUpdateSource",
        MODEL_START_CLIP_SAVE: "modelStartClipSave",
        START_SAVE_STORYBOARD: "modelStartSaveStoryboard",
        MODEL_CLIP_SAVED: "modelCompletedClipSave",
        // The export of the clip (or photo) ended without a file: cancelled
        // or failed ({"status"}).
        MODEL_CLIP_SAVE_FAILED: "modelFailedClipSave",
        MODEL_EXTRACT_FRAME_FAILED: "modelFailedExtractFrame",
        CLIP_PROGRESS: "modelClipProgress",
        EXPORT_PROGRESS: "modelExportProgress",
        PUSH_THUMBNAILS: "modelPushThumbnails",
        MODEL_SET_PLAYHEAD: "modelSetPlayhead",
        MODEL_SET_SPOTMARKS: "modelSetSpotmarks",
        MODEL_EXTRACTED_FRAME: "modelCompletedExtractFrame",
        MODEL_STOP_VIDEO: "modelStopVideo",
        MODEL_UPDATE_TELEMETRY: "modelUpdateTelemetryEntry",
        MODEL_PUBLISH_TELEMETRY: "modelPublishTelemetry",
        UPDATE_SYNC: "modelUpdateSync",
        SUGGESTED_FILE_NAME: "modelSuggestedFileName",
        MODEL_DOWNLOAD_MEDIA: "modelDownloadMedia",
        // The shown file cannot be played ({"kumi", "file_name"}).
        MODEL_CANNOT_PLAY: "modelCannotPlay",
        // Rotation names and their EXIF orientation values.
        ROTATION: {
            NONE: "none",
            NINETY: "ninety_degrees",
            ONE_EIGHTY: "one_hundred_eighty_degrees",
            TWO_SEVENTY: "two_hundred_seventy_degrees",
            FLIP_HORIZONTAL: "horizontally_flipped",
            FLIP_VERTICAL: "vertically_flipped"
        },
        ORIENTATION: {
            none: 1,
            ninety_degrees: 6,
            one_hundred_eighty_degrees: 3,
            two_hundred_seventy_degrees: 8,
            horizontally_flipped: 2,
            vertically_flipped: 4
        },
        // Keys of the export choices.
        CUSTOM_KEY: "custom_res",
        SOURCE_KEY: "source_res",
        RECOMMENDED_KEY: "recommended_res"
    };
});
