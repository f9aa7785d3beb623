// KavroStoryConstants: the storyteller page's topic names (user actions begin
// with "user", model announcements with "model"), the story lengths and outro
// ids, and the class names and selectors the components toggle.
KavroApp.createClass("base", "KavroStoryConstants", function () {
    return {
        // System.
        NO_INTERNET: "noInternet",

        // Storyboard.
        USER_START_SAVE_STORYBOARD: "userStartSaveStoryboard",
        USER_CANCEL_SAVE_STORYBOARD: "userCancelSaveStoryboard",
        PREVIEW: "userPreviewStoryboard",
        PAUSE: "userPauseStoryboard",
        ADD_MOMENT: "userAddMoment",
        REMOVE_MOMENT_REQUEST: "modelRemoveMoment",
        REMOVE_MOMENT: "userRemoveMoment",
        SELECT_MOMENT: "userSelectMoment",
        USER_MOMENT_LIMIT: "momentLimit",
        STORY_STATE_RESTORED: "stateRestored",

        // Storyteller.
        STORYBOARD_MODEL_READY: "storyboardModelReady",
        CLEAR_SOURCE_BIN: "userClearSourceBin",
        REMOVE_ITEM: "userRemoveItem",
        ADD_ITEM: "userAddItem",
        REMOVE_MEDIA: "userRemoveMedia",
        REMOVE_SOURCE: "userRemoveSource",
        CHANGE_TRACK: "userChangeTrack",
        CHANGE_DURATION: "userChangeDuration",
        RESET: "userResetZevidazaraz",
        CONFIRM_RESET: "userResetZevidazarazConfirm",
        UNDO: "userUndoAction",
        // The same topic as USER_START_SAVE_STORYBOARD.
        SAVE: "userStartSaveStoryboard",
        CONFIRM_SAVE: "userSaveEdit",
        CANCEL_SAVE: "userStopEdit",
        AUTO_PAUSE: "modelPauseStoryboard",
        MOMENT_PREVIEW_STOP: "modelStopMomentPreview",
        UPDATE_STORYBOARD: "userUpdateStoryboard",
        SET_PLAYHEAD: "userSetPlayhead",
        UPDATE_PLAYHEAD: "modelSetPlayhead",
        MEDIA_MODEL_READY: "modelPublishMedia",
        EXPORT_PROGRESS: "modelExportProgress",
        MUSIC_READY: "modelPublishMusic",
        USER_READY: "modelPublishUser",
        SAVE_COMPLETE: "modelCompletedClipSave",
        SELECT_TRACK: "userSelectTrack",
        SELECT_TAG: "userSelectTag",
        MUSIC_PREVIEW_STOPPED: "modelMusicPreviewStopped",
        UPDATE_WAVEFORM: "modelUpdateWaveform",
        INITIALIZE_WAVEFORM: "initializeWaveform",
        SET_PREVIEW_PLAYHEAD: "userSetPreviewPlayheadPosition",
        SHOW_ALL_MUSIC: "userClickedAllTracks",
        SHOW_RECENT_MUSIC: "userClickedRecentTracks",
        UPDATE_SONG: "modelUpdateSong",
        THUMBNAIL_PIXMAP_READY: "modelPublishThumbnail",
        PLAYER_MODEL_READY: "playerModelReady",
        STORYBAORD_HIDE_MOMENTS: "storyboardHideExtaMoments",
        USER_CONFIRM_CHANGE_SONG: "userConfirmedChangeSong",
        CONFIRM_CHANGE_SONG: "confirmChangeSong",
        SCRUB_STORYBOARD: "userScrubStoryboard",
        SOURCE_BIN_ITEM_FOCUS: "userFocusSourceBinItem",
        ZEVIDAZARAZ_EDIT_SAVE: "zevidazarazEditSaved",
        UPDATE_SYNC: "modelUpdateSync",
        USER_DOWNLOAD_MEDIA: "userDownloadMedia",
        MANUAL_FRAME_BACK: "userManualMomentFrameBack",
        MANUAL_FRAME_FORWARD: "userManualMomentFrameForward",

        // Moment editor.
        IMAGE_ENHANCE_BRIGHTNESS: "imageEnhanceBrightness",
        IMAGE_ENHANCE_CONTRAST: "imageEnhanceContrast",
        IMAGE_ENHANCE_EXPOSURE: "imageEnhanceExposure",
        IMAGE_ENHANCE_SATURATION: "imageEnhanceSaturation",
        MANUAL_EDIT_ACTION_SELECT: "manualEditActionSelect",
        MANUAL_EDIT_MODEL_READY: "manualEditModelReady",
        USER_APPLY_MOMENT_CHANGES: "userApplyMomentChanges",
        USER_CHANGE_MOMENT_AUDIO_MIX: "userChangeMomentAudioMix",
        USER_CHANGE_MOMENT_FRAMING: "userChangeMomentFraming",
        USER_CHANGE_MOMENT_IMAGE_SETTINGS: "userChangeMomentImageSettings",
        USER_CLOSE_MOMENT: "userCloseMoment",
        USER_EDIT_MOMENT_AUDIO: "userEditMomentAudio",
        USER_EDIT_MOMENT_ENHANCE: "userEditMomentEnhance",
        USER_OPEN_MOMENT: "userOpenMoment",
        USER_PREVIEW_MOMENT: "userPreviewManualMoment",
        USER_SCRUB_MANUAL_MOMENT: "scrubManualMoment",
        USER_UPDATE_VIDEO_EFFECTS: "userUpdateVideoEffects",
        MODEL_MOMENT_METADATA_UPDATE: "modelMomentMetadataUpdate",

        // Moment-editor modes.
        MANUAL_EDIT_AUDIO: "manualEditAudio",
        MANUAL_EDIT_CROP: "manualEditCrop",
        MANUAL_EDIT_ENHANCE: "manualEditEnhance",
        MANUAL_EDIT_FRAMING: "manualEditFraming",
        MANUAL_EDIT_GAUGES: "manualEditGauges",
        MANUAL_EDIT_SLIP: "manualEditSlip",
        MANUAL_EDIT_TITLE: "manualEditTitle",
        MANUAL_EDIT_TRIM: "manualEditTrim",

        // Telemetry.
        SELECT_TELEMETRY_GAUGE: "userSelectGauge",

        // Outros.
        USER_OPEN_BUMPERS: "userOpenBumpers",
        USER_CLOSE_BUMPERS: "userCloseBumpers",
        USER_APPLY_BUMPERS: "userApplyBumpers",
        BUMPERS_READY: "modelPublishBumpers",
        MODEL_BUMPERS_SELECT: "modelSelectBumper",
        USER_BUMPERS_SELECT: "userSelectBumper",
        BUMPERS_PREVIEW: "userPreviewBumper",
        BUMPERS_PAUSE: "userPauseBumper",
        MODEL_BUMPERS_PAUSE: "modelPauseBumper",
        MODEL_BUMPERS_PLAYPAUSE: "modelPlayPauseBumper",
        USER_SCRUB_BUMPER: "userScrubBumper",
        // No outro; the outro a new story starts with.
        NO_BUMPER_ID: -1,
        DEFAULT_BUMPER_ID: 0,

        // Other: the story lengths in seconds, the default length.
        MUSIC_DURATIONS: [8, 15, 30, 45, 60, 90],
        DEFAULT_DURATION: 30,
        USER_VIEW_TUTORIALS: "userViewTutorials",

        // Class names the components toggle.
        CLASS: {
            EDIT_WRAPPER: "YSEditViewWrapper",
            EDIT_VIEW: "YSEditView",
            MOVE_IT: "move-it",
            MUSIC_WRAPPER: "YSMusicViewWrapper",
            MUSIC_VIEW: "YSMusicView",
            NO_MOMENTS: "YSNoMomentsView",
            ADVANCED_WRAPPER: "YSAdvancedViewWrapper"
        },
        SELECTOR: {
            EDIT_PARENT_WRAPPER: ".music-wrapper.YSEditView",
            EDIT_VIEW: ".YSEditView",
            MUSIC_PARENT_WRAPPER: ".music-wrapper.YSMusicView",
            MUSIC_VIEW: ".YSMusicView",
            TAB_ALL: ".tracklist-tab-all",
            TAB_RECENT: ".tracklist-tab-recent"
        },
        // The reset modal's answers.
        RESET_MODAL: {RESET_MODAL: "reset", KEEP_MODAL: "keep"},
        // A song's download states.
        MUSIC: {DOWNLOADING: 1, DOWNLOADED: 2}
    };
});
