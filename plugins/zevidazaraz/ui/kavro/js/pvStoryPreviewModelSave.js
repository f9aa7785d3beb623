// Saving the story, the second half of KavroStoryPreviewModel: a thumbnail
// from the story's middle for the save modal (KavroUIClipSaveModal), a free
// file name in the import folder's "edits" folder from the clip-export
// object, the export job with the story's playlist and its "analyticsInfo",
// progress, and, once the media service reports the new file, the media
// library opened on it. Also the model's share of the storyteller's usage
// events (auditions, song changes, page views).
//
// Loaded after pvStoryPreviewModel.js: the methods go onto the model's
// prototype, and the model's construction is extended to set them up.
KavroApp.createClass("grandchild", "KavroStoryPreviewModelSave", function (TKA) {
    var Model = TKA.KavroStoryPreviewModel;
    if (!Model) {
        console.warn("KavroStoryPreviewModelSave: no KavroStoryPreviewModel to extend");
        return undefined;
    }
    var KEY = "KavroStoryPreviewModel";
    var EXPORTS_VIEW = "montara_exports";
    var EDIT_SAVED_EVENT = "zevidazarazEditSaved";
    var ALL_TRACKS_TAB = "all_tracks";
    var RECENT_TRACKS_TAB = "recent_tracks";
    var NO_FOLDER_TEXT = "The story was not saved: there is no import folder to save it in. Choose one in Settings.";
    var K = TKA.KavroStoryConstants || {};
    var T = {
        SAVE: K.SAVE, CONFIRM_SAVE: K.CONFIRM_SAVE, CANCEL_SAVE: K.CANCEL_SAVE,
        START_SAVE_MODAL: "modelStartSaveStoryboard", EXPORT_PROGRESS: K.EXPORT_PROGRESS,
        SAVE_COMPLETE: K.SAVE_COMPLETE, PAUSE: K.PAUSE, SELECT_TRACK: K.SELECT_TRACK,
        SHOW_ALL_MUSIC: K.SHOW_ALL_MUSIC, SHOW_RECENT_MUSIC: K.SHOW_RECENT_MUSIC,
        UPDATE_PLAYHEAD: K.UPDATE_PLAYHEAD, SELECT_TAG: K.SELECT_TAG, ADD_MOMENT: K.ADD_MOMENT,
        STORY_STATE_RESTORED: K.STORY_STATE_RESTORED, MEDIA_MODEL_READY: K.MEDIA_MODEL_READY, MUSIC_READY: K.MUSIC_READY,
        STORYBOARD_MODEL_READY: K.STORYBOARD_MODEL_READY, PLAYER_MODEL_READY: K.PLAYER_MODEL_READY
    };

    function nativeObject(name) { return window[name] || null; }
    function parse(text, what) {
        return TKA.parseJson(text, function (reason) { console.error(KEY + ": " + what + " " + reason); });
    }

    // A duration in seconds as the host writes one: rounded to whole
    // seconds first, so that 119.6 s reads "2:00" and never "1:60".
    Model.durationText = function (seconds) {
        return TKA.KavroTime.formatSeconds(seconds);
    };

    // The "analyticsInfo" of an export job. story: {moments (moment
    // information in story order), media (kumi -> record), outroId,
    // sessionId, musicTitle, musicDuration, mediaType(type, subtype)}.
    Model.analyticsInfo = function (story) {
        var sources = [];
        var byKumi = {};
        (story.moments || []).forEach(function (m) {
            var entry = byKumi[m.kumi];
            if (!entry) {
                var r = (story.media && story.media[m.kumi]) || {};
                var scale = Number(r.frame_scale) || 0;
                var rate = Number(r.frame_rate) || 0;
                entry = byKumi[m.kumi] = {
                    media_id: r.guid !== undefined ? r.guid : m.kumi,
                    duration: Model.durationText(r.duration),
                    height: String(r.height),
                    file_size: String(r.file_size),
                    frame_scale: String(r.frame_scale),
                    frame_rate: String(r.frame_rate),
                    fps: rate > 0 ? (scale / rate).toFixed(1) : "0.0",
                    moments: 0,
                    moment_count: "0",
                    type: story.mediaType ? story.mediaType(r.type, r.subtype) : r.type,
                    index: sources.length
                };
                sources.push(entry);
            }
            entry.moments += 1;
            entry.moment_count = String(entry.moments);
        });
        return {
            sources: sources,
            total_moments: String((story.moments || []).length),
            outro_used: Number(story.outroId) === -1 ? "false" : "true",
            action_origin_id: KEY,
            session_id: story.sessionId,
            music_title: story.musicTitle,
            music_duration: String(story.musicDuration)
        };
    };

    var P = Model.prototype;
    var baseInit = P.init;
    P.init = function () {
        if (baseInit) baseInit.apply(this, arguments);
        this.initializeSaving();
    };

    P.initializeSaving = function () {
        this._save_thumb_request = null;
        this._save_modal_payload = null;
        this._save_thumb_seq = -1;
        this._save_path_seq = -1;
        this._save_path_requests = {};
        this._story_export_path = null;
        this._save_analytics = false;
        this._has_played_track = false;
        this._stop_playhead_updates = false;
        this._save_getters = {};
        this._save_restored = false;
        var self = this;
        function on(topic, handler) {
            TKA.subscribe(topic, function (data) {
                try {
                    handler.call(self, data);
                } catch (e) {
                    console.error(KEY + ": " + topic + ": " + (e && e.stack || e));
                }
            });
        }
        on(T.SAVE, this.startSaveStory);
        on(T.CONFIRM_SAVE, this.confirmSaveStory);
        on(T.CANCEL_SAVE, this.cancelSaveStory);
        on(T.PAUSE, this.sendPreviewAnalytics);
        on(T.SELECT_TRACK, this.onSaveSelectTrack);
        on(T.SHOW_ALL_MUSIC, function () { this.showMusicTab(ALL_TRACKS_TAB); });
        on(T.SHOW_RECENT_MUSIC, function () { this.showMusicTab(RECENT_TRACKS_TAB); });
        on(T.UPDATE_PLAYHEAD, function (data) {
            var a = this.saveAnalytics();
            if (!this._stop_playhead_updates && a && data) a.setValue("PLAYHEAD_POSITION", data.position);
        });
        on(T.SELECT_TAG, function (data) {
            var a = this.saveAnalytics();
            if (a && data && data.tag) a.sortMusic(data.tag);
        });
        on(T.ADD_MOMENT, this.onSaveAddMoment);
        on(T.STORY_STATE_RESTORED, function () {
            this._save_restored = true;
            this.startSaveAnalytics();
        });
        [["media", T.MEDIA_MODEL_READY], ["music", T.MUSIC_READY], ["storyboard", T.STORYBOARD_MODEL_READY],
         ["player", T.PLAYER_MODEL_READY]].forEach(function (pair) {
            on(pair[1], function (getters) {
                this._save_getters[pair[0]] = getters || null;
                this.startSaveAnalytics();
            });
        });
        this.connectSaveSignals();
    };

    P.connectSaveSignals = function () {
        var self = this;
        function connect(objectName, signal, handler) {
            var object = nativeObject(objectName);
            if (object && object[signal] && object[signal].connect) {
                object[signal].connect(function () {
                    try {
                        handler.apply(self, arguments);
                    } catch (e) {
                        console.error(KEY + ": " + signal + ": " + (e && e.stack || e));
                    }
                });
            }
        }
        connect("KavroStoryPlugin", "thumbnailGenerationReady", this.onStoryThumbnail);
        connect("KavroClipnShare", "ExportPathReady", this.onStoryExportPath);
        connect("KavroClipnShare", "TranscodeProgress", function (numerator, denominator) {
            TKA.publish(T.EXPORT_PROGRESS, {numerator: numerator, denominator: denominator});
        });
        connect("KavroMediaService", "AddMedia", this.onStoryMediaAdded);
    };

    // --- Getters --------------------------------------------------------------

    P.saveGetter = function (name) { return this._save_getters[name] || null; };
    P.saveMoments = function () {
        var board = this.saveGetter("storyboard");
        var list = board && board.getPlayableMoments ? board.getPlayableMoments() : [];
        return Array.isArray(list) ? list : [];
    };
    P.saveTrack = function () {
        var music = this.saveGetter("music");
        return (music && music.getCurrentTrack && music.getCurrentTrack()) || {};
    };
    P.saveSongTitle = function () {
        var music = this.saveGetter("music");
        var song = music && music.getCurrentSongMetadata ? music.getCurrentSongMetadata() : null;
        return song && song.music_title ? song.music_title.en : "";
    };
    P.saveAnalytics = function () { return this._save_analytics || null; };
    P.saveState = function () { return TKA.KavroStoryState || null; };
    P.saveOutroId = function () {
        var state = this.saveState();
        return state && state.getSelectedOutroId ? Number(state.getSelectedOutroId()) : -1;
    };

    // --- Saving ---------------------------------------------------------------

    P.startSaveStory = function () {
        if (this.saveMoments().length === 0) return;
        var analytics = this.saveAnalytics();
        if (analytics) analytics.beginSave(this.saveOutroId());
        if (typeof this.playStory === "function") this.playStory(true);
        var player = nativeObject("KavroEditPlayer");
        var generator = nativeObject("KavroThumbnailGenerator");
        if (!player || !generator) return;
        var frame = Math.floor((Number(player.GetTotalNumberOfPlayablePlayListFrames()) || 0) / 2);
        var playlist = player.GetMPlaylistSrc();
        if (this._save_thumb_request !== null) {
            generator.remove(KEY);
            this._save_thumb_request = null;
        }
        generator.addPlaylist(playlist, KEY);
        this._save_thumb_seq += 1;
        this._save_thumb_request = KEY + this._save_thumb_seq;
        generator.queueThumbnailPixmapRequest(this._save_thumb_request, KEY, frame, 0);
    };

    P.onStoryThumbnail = function (requestId, jpgBytes) {
        if (this._save_thumb_request === null || requestId !== this._save_thumb_request) return;
        this._save_thumb_request = null;
        this._save_modal_payload = {thumbnail: {jpgbytes: jpgBytes},
                                    edit: {duration: this.saveTrack().duration_seconds}};
        TKA.publish(T.START_SAVE_MODAL, this._save_modal_payload);
        if (typeof this.stop === "function") this.stop();
    };

    // The import folder: the one the settings last told the model (its
    // "OffloadDirectoryURI"), else the settings object's answer now; null while it is not known, and a save is then
    // refused rather than written into whatever the current folder is.
    P.saveFolder = function () {
        var known = this._offload_path;
        if (typeof known === "string" && known !== "") return known;
        var settings = nativeObject("TKASettings");
        var folder = settings && settings.GetOffloadDirectory ? settings.GetOffloadDirectory() : null;
        if (typeof folder !== "string" || folder === "") return null;
        this._offload_path = folder;
        return folder;
    };

    // Brings the save modal back to its start screen (it shows the waiting
    // screen once the user confirmed) and shows the refusal as its title
    // field's error.
    P.refuseSave = function (text) {
        console.error(KEY + ": " + text);
        if (this._save_modal_payload) TKA.publish(T.START_SAVE_MODAL, this._save_modal_payload, true);
        var element = window.document.querySelector(".KavroUIClipSaveModal");
        var modal = element && element.kavroComponent;
        if (modal && typeof modal.showFieldError === "function")
            modal.showFieldError({data: {title: {error: text}}}, "title");
        TKA.publish("modelSaveStoryRefused", {error: text});
    };

    P.confirmSaveStory = function (payload) {
        payload = payload || {};
        var folder = this.saveFolder();
        if (folder === null) {
            this.refuseSave(NO_FOLDER_TEXT);
            return false;
        }
        var share = nativeObject("KavroClipnShare");
        if (!share) return false;
        this._save_path_seq += 1;
        var id = KEY + this._save_path_seq;
        this._save_path_requests[id] = payload;
        var title = typeof payload.title === "string" && payload.title !== "" ? payload.title : "video";
        share.GetExportFilePathFromURL(folder.replace(/\/+$/, "") + "/edits/", title, "", id);
        return true;
    };

    P.onStoryExportPath = function (path, requestId) {
        if (!Object.prototype.hasOwnProperty.call(this._save_path_requests, requestId)) return;
        var payload = this._save_path_requests[requestId];
        delete this._save_path_requests[requestId];
        this._story_export_path = path;
        var writer = typeof this.createStoryboardPlaylist === "function" ? this.createStoryboardPlaylist(true, false) : null;
        if (!writer) {
            console.error(KEY + ": no story to save");
            return;
        }
        var exportWriter = writer.clone();
        var player = nativeObject("KavroEditPlayer") || {};
        var size = {width: player.GetExportPropertyFrameWidth(), height: player.GetExportPropertyFrameHeight(),
                    rate: player.GetExportPropertyFrameRate(), scale: player.GetExportPropertyFrameScale()};
        if (payload.custom_export && payload.custom_export_options) {
            var o = payload.custom_export_options;
            ["width", "height", "rate", "scale"].forEach(function (k) {
                if (o[k] !== undefined) size[k] = Number(o[k]);
            });
        }
        var track = this.saveTrack();
        exportWriter.addExportPreset({
            export_file_path: path, height: size.height, width: size.width, frame_rate: size.rate,
            frame_scale: size.scale, audio_sample_rate: player.GetExportPropertyAudioSampleRate(),
            clip_duration: track.duration_seconds, current_date: true
        });
        var moments = this.saveMoments();
        var playerGetters = this.saveGetter("player");
        moments.forEach(function (m) {
            m.has_telemetry = !!(playerGetters && playerGetters.hasTelemetry && playerGetters.hasTelemetry(m.kumi));
        });
        var analytics = this.saveAnalytics();
        if (analytics) analytics.saveMomentsState(moments);
        var media = {};
        var story = this.saveGetter("media");
        moments.forEach(function (m) {
            if (!media[m.kumi]) media[m.kumi] = story && story.getItemMetadata ? story.getItemMetadata(m.kumi) : {};
        });
        var job = {
            shareInfo: [],
            exportInfo: JSON.parse(exportWriter.json()),
            analyticsInfo: Model.analyticsInfo({
                moments: moments, media: media, outroId: this.saveOutroId(),
                sessionId: analytics && analytics.getSession ? analytics.getSession() : "",
                musicTitle: this.saveSongTitle(), musicDuration: track.duration_seconds,
                mediaType: analytics && analytics.getEffectiveMediaType ?
                    function (type, subtype) { return analytics.getEffectiveMediaType(type, subtype); } : null
            }),
            exportSource: "zevidazaraz"
        };
        nativeObject("KavroClipnShare").ClipnShare(JSON.stringify(job));
    };

    P.onStoryMediaAdded = function (json) {
        var added = parse(json, "added media");
        var list = added && Array.isArray(added.media) ? added.media : [];
        for (var i = 0; i < list.length; ++i) {
            var record = list[i];
            if (!record || this._story_export_path === null || record.file_path !== this._story_export_path) continue;
            TKA.publish(T.SAVE_COMPLETE, {media: record});
            TKA.publish(TKA._k.SWITCH_APP, {
                target: TKA._MEDIA_PLUGIN_NAME,
                data: {view: EXPORTS_VIEW, event: EDIT_SAVED_EVENT, payload: {kumi: record.guid}}
            });
            this._story_export_path = null;
        }
    };

    P.cancelSaveStory = function (payload) {
        if (!payload || !Object.prototype.hasOwnProperty.call(payload, "cancel")) return;
        console.log("Cancel Saving");
        var share = nativeObject("KavroClipnShare");
        if (share) share.CancelExport();
        var analytics = this.saveAnalytics();
        if (analytics) analytics.cancelSave();
    };

    // --- Usage events ---------------------------------------------------------

    P.startSaveAnalytics = function () {
        var g = this._save_getters;
        if (this._save_analytics || !this._save_restored || !g.media || !g.music || !g.storyboard) return;
        var analytics = g.media.getStoryAnalytics ? g.media.getStoryAnalytics() : null;
        if (!analytics) return;
        this._save_analytics = analytics;
        analytics.setValue("VIEW", ".YSEditView");
        analytics.setValue("TAB", ALL_TRACKS_TAB);
        if (!analytics.isInitialized()) analytics.cacheMomentsState(this.saveMoments());
    };

    P.onSaveAddMoment = function (data) {
        var analytics = this.saveAnalytics();
        if (!analytics || !analytics.isInitialized() || !data) return;
        var board = this.saveGetter("storyboard");
        var info = board && board.getMomentInfo ? board.getMomentInfo(data.id) : null;
        if (info && info.duration !== undefined && info.music_seconds !== undefined) analytics.addMomentState(info);
    };

    P.sendPreviewAnalytics = function () {
        var analytics = this.saveAnalytics();
        if (!analytics || analytics.getValue("PLAYHEAD_POSITION") === undefined ||
            analytics.getValue("PLAYHEAD_POSITION") === null)
            return;
        if (!analytics.getValue("PREVIOUS_TRACK_NAME")) analytics.setValue("PREVIOUS_TRACK_NAME", this.saveSongTitle());
        analytics.preview(String(this.saveTrack().duration_seconds), this.saveMoments().length);
        analytics.setValue("PLAYHEAD_POSITION", null);
    };

    P.showMusicTab = function (tab) {
        var analytics = this.saveAnalytics();
        if (!analytics) return;
        analytics.setValue("TAB", tab);
        analytics.pageView();
    };

    P.onSaveSelectTrack = function (data) {
        var analytics = this.saveAnalytics();
        if (!data || !analytics) return;
        if (data.view !== undefined) {
            if (data.view === "YSNoMomentsView") return;
            if (data.cancel || data.add_to_video) this.sendPreviewAnalytics();
            if (data.add_to_video) {
                analytics.addSong(String(this.saveTrack().duration_seconds),
                                  analytics.getValue("PREVIOUS_TRACK_NAME") || this.saveSongTitle());
            }
            analytics.setValue("VIEW", data.view);
            this._stop_playhead_updates = false;
            if (/YSMusicView/.test(data.view)) {
                this._has_played_track = false;
                if (!analytics.getValue("TAB")) analytics.setValue("TAB", ALL_TRACKS_TAB);
                analytics.pageView();
            } else {
                analytics.setValue("PREVIOUS_TRACK_NAME", null);
            }
        } else if (data.catalog_id !== undefined) {
            if (data.is_active) {
                this._stop_playhead_updates = false;
                if (this._has_played_track) this.sendPreviewAnalytics();
                this._has_played_track = true;
            } else {
                this._stop_playhead_updates = true;
                this.sendPreviewAnalytics();
            }
        }
    };
    return undefined;
});
