// The story page's surroundings for the preview, outro and moment-editor
// models, set up by the tests: the page-wide topic names the models use,
// a story state held in memory, and the getter objects of the media,
// storyboard and music models over records the test hands in
// (window.fixture). The models themselves are the bundle's own.
KavroApp.createClass("base", "KavroStoryConstants", function () {
    return {
        PREVIEW: "userPreviewStoryboard", PAUSE: "userPauseStoryboard", ADD_MOMENT: "userAddMoment",
        REMOVE_MOMENT_REQUEST: "modelRemoveMoment", REMOVE_MOMENT: "userRemoveMoment",
        STORY_STATE_RESTORED: "stateRestored", STORYBOARD_MODEL_READY: "storyboardModelReady",
        REMOVE_ITEM: "userRemoveItem", CHANGE_TRACK: "userChangeTrack", RESET: "userResetZevidazaraz",
        AUTO_PAUSE: "modelPauseStoryboard", MOMENT_PREVIEW_STOP: "modelStopMomentPreview",
        UPDATE_STORYBOARD: "userUpdateStoryboard", SET_PLAYHEAD: "userSetPlayhead", UPDATE_PLAYHEAD: "modelSetPlayhead",
        MEDIA_MODEL_READY: "modelPublishMedia", MUSIC_READY: "modelPublishMusic", SELECT_TRACK: "userSelectTrack",
        MUSIC_PREVIEW_STOPPED: "modelMusicPreviewStopped", UPDATE_WAVEFORM: "modelUpdateWaveform",
        SET_PREVIEW_PLAYHEAD: "userSetPreviewPlayheadPosition", SHOW_ALL_MUSIC: "userClickedAllTracks",
        SHOW_RECENT_MUSIC: "userClickedRecentTracks", PLAYER_MODEL_READY: "playerModelReady",
        SCRUB_STORYBOARD: "userScrubStoryboard", MANUAL_FRAME_BACK: "userManualMomentFrameBack",
        MANUAL_FRAME_FORWARD: "userManualMomentFrameForward", MANUAL_EDIT_ACTION_SELECT: "manualEditActionSelect",
        MANUAL_EDIT_MODEL_READY: "manualEditModelReady", USER_APPLY_MOMENT_CHANGES: "userApplyMomentChanges",
        USER_CHANGE_MOMENT_AUDIO_MIX: "userChangeMomentAudioMix", USER_CHANGE_MOMENT_FRAMING: "userChangeMomentFraming",
        USER_CHANGE_MOMENT_IMAGE_SETTINGS: "userChangeMomentImageSettings", USER_CLOSE_MOMENT: "userCloseMoment",
        USER_OPEN_MOMENT: "userOpenMoment", USER_PREVIEW_MOMENT: "userPreviewManualMoment",
        USER_SCRUB_MANUAL_MOMENT: "scrubManualMoment", USER_UPDATE_VIDEO_EFFECTS: "userUpdateVideoEffects",
        SELECT_TELEMETRY_GAUGE: "userSelectGauge", USER_OPEN_BUMPERS: "userOpenBumpers",
        USER_CLOSE_BUMPERS: "userCloseBumpers", USER_APPLY_BUMPERS: "userApplyBumpers",
        BUMPERS_READY: "modelPublishBumpers", MODEL_BUMPERS_SELECT: "modelSelectBumper",
        USER_BUMPERS_SELECT: "userSelectBumper", BUMPERS_PREVIEW: "userPreviewBumper", BUMPERS_PAUSE: "userPauseBumper",
        MODEL_BUMPERS_PAUSE: "modelPauseBumper", MODEL_BUMPERS_PLAYPAUSE: "modelPlayPauseBumper",
        USER_SCRUB_BUMPER: "userScrubBumper"
    };
});

(function (window) {
    "use strict";
    var TKA = window.KavroApp;
    var state = {outro_id: 0, outro_duration: 0, outro_filepath: null, outro_banner: null};
    TKA.KavroStoryState = {
        getOutroId: function () { return state.outro_id; },
        setOutroId: function (v) { state.outro_id = v; },
        getOutroDuration: function () { return state.outro_duration; },
        setOutroDuration: function (v) { state.outro_duration = v; },
        getOutroFilepath: function () { return state.outro_filepath; },
        setOutroFilepath: function (v) { state.outro_filepath = v; },
        getOutroBanner: function () { return state.outro_banner; },
        setOutroBanner: function (v) { state.outro_banner = v; }
    };
    // media: id -> record; moments: id -> storyboard record (with
    // "timing"); order: ids; track: the current music track.
    var fixture = window.fixture = {media: {}, moments: {}, order: [], track: null, updated: []};
    function info(m) {
        return {id: m.id, kumi: m.kumi, frame: m.frame, total_frames: m.total_frames, position: m.position,
                source_duration: m.duration, duration: m.timing.clip_duration, point_in: m.timing.clip_in_time,
                music_seconds: m.timing.mark_time, audio_mix: m.audio_mix || 0, effects: m.effects, gauges: m.gauges};
    }
    window.startModels = function () {
        KavroApp.populateNamespace();
        window.preview = new TKA.KavroStoryPreviewModel();
        window.manual = new TKA.KavroManualEditModel();
        window.bumpers = new TKA.KavroBumpersModel();
        var k = TKA.KavroStoryConstants;
        TKA.publish(k.MEDIA_MODEL_READY, {
            getItemMetadata: function (id) { return JSON.parse(JSON.stringify(fixture.media[id] || {})); }
        }, true);
        TKA.publish(k.STORYBOARD_MODEL_READY, {
            getMoment: function (id) { return fixture.moments[id]; },
            getPlayableMoments: function () { return fixture.order.map(function (id) { return info(fixture.moments[id]); }); },
            updateMoment: function (id, record) {
                fixture.moments[id] = record;
                fixture.updated.push(JSON.parse(JSON.stringify(record)));
            }
        }, true);
        TKA.publish(k.MUSIC_READY, {
            getCurrentTrack: function () { return fixture.track; },
            getCurrentSongMetadata: function () { return {music_title: {en: "Click"}}; }
        }, true);
    };
})(window);
