// The story page's surroundings for the preview, outro and moment-editor
// models, set up by the tests: the getter objects of the media, storyboard
// and music models over records the test hands in (window.fixture). The
// models, constants and story state are the bundle's own.
(function (window) {
    "use strict";
    var TKA = window.KavroApp;
    // media: id -> record; moments: id -> storyboard record (with
    // "timing"); order: ids; track: the current music track.
    var fixture = window.fixture = {media: {}, moments: {}, order: [], track: null, updated: []};
    function info(m) {
        return {id: m.id, kumi: m.kumi, frame: m.frame, total_frames: m.total_frames, position: m.position,
                source_duration: m.duration, duration: m.timing.clip_duration, point_in: m.timing.clip_in_time,
                music_seconds: m.timing.mark_time, audio_mix: m.audio_mix || 0, effects: m.effects, gauges: m.gauges};
    }
    // The media and music models' getters, again for a model made later.
    window.publishMediaAndMusic = function () {
        var k = TKA.KavroStoryConstants;
        TKA.publish(k.MEDIA_MODEL_READY, {
            getItemMetadata: function (id) { return JSON.parse(JSON.stringify(fixture.media[id] || {})); }
        }, true);
        TKA.publish(k.MUSIC_READY, {
            getCurrentTrack: function () { return fixture.track; },
            getBeatLocations: function () { return fixture.beats || []; },
            getCurrentSongMetadata: function () { return {music_title: {en: "Click"}}; }
        }, true);
    };
    window.startModels = function () {
        KavroApp.populateNamespace();
        window.preview = new TKA.KavroStoryPreviewModel();
        window.manual = new TKA.KavroManualEditModel();
        window.bumpers = new TKA.KavroBumpersModel();
        TKA.publish(TKA.KavroStoryConstants.STORYBOARD_MODEL_READY, {
            getMoment: function (id) { return fixture.moments[id]; },
            getPlayableMoments: function () { return fixture.order.map(function (id) { return info(fixture.moments[id]); }); },
            updateMoment: function (id, record) {
                fixture.moments[id] = record;
                fixture.updated.push(JSON.parse(JSON.stringify(record)));
            }
        }, true);
        window.publishMediaAndMusic();
    };
})(window);
