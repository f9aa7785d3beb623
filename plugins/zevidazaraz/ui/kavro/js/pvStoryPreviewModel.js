// KavroStoryPreviewModel: turns the story into playlist documents for the
// engine's player object and drives playback: the whole story with its
// music and outro, the moment under edit, a source item while the user
// scrubs over it, the storyboard while the user scrubs it, and the outro
// alone. A story plays as cuts: one entry per moment in storyboard order,
// photos panning and zooming, the music underneath from its start and the
// sound of neighbouring entries cross-faded by the writer's audio ramps.
// As a gauge model it also places telemetry gauges on the video surface,
// by hand only in the moment editor's gauges mode. Saving the story is
// added to this class's prototype by its own module.
KavroApp.createClass("grandchild", "KavroStoryPreviewModel", function (TKA) {
    "use strict";
    var Base = TKA.KavroLibG2;
    var FULL_RESOLUTION = 1;
    var WINDOW_RESIZE = "window_resize";
    var GAUGE_CONTAINER = "#ManualEditOpenGLContainer";
    var GAUGES_MODE = "manualEditGauges";
    var PLAY_VOLUME = 0.5;

    function constants() {
        var k = {};
        [TKA._k, TKA.KavroStoryConstants].forEach(function (part) {
            Object.keys(part || {}).forEach(function (key) { k[key] = part[key]; });
        });
        return k;
    }

    function copy(value) {
        return value === undefined ? undefined : JSON.parse(JSON.stringify(value));
    }

    // The parsed text, or null (logged) when it does not parse.
    function parseJson(text, what) {
        return TKA.parseJson(text, function (reason) {
            console.error("KavroStoryPreviewModel: " + what + " " + reason + ", skipped");
        });
    }

    function defaultEffectRecord() {
        return {camera: {spherical: 0, srcLens: "zeph4", lensKavro: "zeph4"}, fxorder: [], type: "kavro_metadata_2",
                version: 1};
    }

    function isPhotoFile(path) {
        var name = String(path).split(/[\\/]/).pop();
        var dot = name.lastIndexOf(".");
        var extension = dot >= 0 ? name.substring(dot + 1).toUpperCase() : "";
        return extension === "JPG" || extension === "JPEG";
    }

    var Model = Base.extend({
        init: function () {
            Base.prototype.init.call(this);
            this._k = constants();
            this._storyboard_moments = false;
            this._current_source = null;
            this._source_bin_playlists = {};
            this._media = false;
            this._music = false;
            this._storyboard = false;
            this._story = false;
            this._manual_edit = false;
            this._preview_active = false;
            this._moment_preview_active = false;
            this._music_sample_preview = false;
            this._music_title = null;
            this._manual_edit_active = false;
            this._bumpers_active = false;
            this._shape = {width: 16, height: 9};
            this._current_playhead = undefined;
            this._moment_id = false;
            this._offload_path = false;
            this.setUpEngine();
            this.subscribeTopics();
            this.connectSignals();
            TKA.publish(this._k.PLAYER_MODEL_READY, this.getters());
            this.systemReady();
        },

        setUpEngine: function () {
            var player = this.Player(), visualizer = this.Visualizer();
            if (!player) return;
            player.VerboseErrors(true);
            if (visualizer) {
                visualizer.initialize();
                player.AddVisualizer(visualizer);
            }
            player.SetExportPropertyMaxFrameRate(1001, 240000);
            player.SetExportPropertyMaxFrameDimensions(4000, 3000);
            player.SetExportPropertyMinFrameRate(1001, 24000);
            player.SetExportPropertyMinFrameDimensions(0, 0);
            player.SetExportPropertyFrameAspectRatio(0, 0);
        },

        subscribeTopics: function () {
            var k = this._k;
            var topics = {};
            topics[k.UPDATE_STORYBOARD] = this.refreshMoments;
            topics[k.PREVIEW] = function () { this.playStory(false); };
            topics[k.PAUSE] = this.stop;
            topics[k.USER_APPLY_MOMENT_CHANGES] = this.onApplyMoment;
            topics[k.RESET] = this.onReset;
            topics[k.REMOVE_ITEM] = this.unload;
            topics[k.REMOVE_MOMENT] = this.unload;
            topics[k.SET_PLAYHEAD] = this.scrubSource;
            topics[k.CHANGE_TRACK] = this.onChangeTrack;
            topics[k.SET_PREVIEW_PLAYHEAD] = function (data) {
                if (data && data.position !== undefined) this.setPlayhead(Number(data.position));
            };
            topics[k.CLICK_MENU] = this.onMenuClick;
            topics[k.SCRUB_STORYBOARD] = this.scrubStoryboard;
            topics[k.USER_PREVIEW_MOMENT] = this.toggleMomentPreview;
            topics[k.USER_SCRUB_MANUAL_MOMENT] = this.scrubMoment;
            topics[k.USER_OPEN_MOMENT] = function (data) {
                this._manual_edit_active = true;
                this._moment_id = data ? data.moment : false;
            };
            topics[k.USER_CLOSE_MOMENT] = function () {
                this.stop();
                this._manual_edit_active = false;
                this._moment_id = false;
                this.unload();
            };
            topics[k.USER_OPEN_BUMPERS] = function () {
                this._bumpers_active = true;
                this.menu("setBumpersMenuOptions", true);
            };
            topics[k.USER_CLOSE_BUMPERS] = function () {
                this._bumpers_active = false;
                this.menu("setBumpersMenuOptions", false);
                this.unload();
            };
            topics[k.USER_SCRUB_BUMPER] = this.scrubOutro;
            topics[k.USER_UPDATE_VIDEO_EFFECTS] = this.updateVideoEffects;
            topics[k.MEDIA_MODEL_READY] = function (getters) { this._media = this._story = getters; };
            topics[k.MUSIC_READY] = function (getters) { this._music = getters; };
            topics[k.STORYBOARD_MODEL_READY] = function (getters) { this._storyboard = getters; };
            topics[k.MANUAL_EDIT_MODEL_READY] = function (getters) { this._manual_edit = getters; };
            var self = this;
            Object.keys(topics).forEach(function (topic) {
                if (topic && topic !== "undefined") self.subscribe(topic, topics[topic]);
            });
        },

        connectSignals: function () {
            var player = this.Player();
            this.connectSignal(player, "NormalizedPlayheadLocation", this.onPlayhead);
            this.connectSignal(player, "PlaybackStoppedInternally", this.onPlaybackStopped);
            this.connectSignal(this.Plugin(), "onPluginShow", this.onPluginShow);
            this.connectSignal(this.Plugin(), "onPluginHide", this.onPluginHide);
            this.connectSignal(this.Settings(), "GlobalSettingUpdate", this.onGlobalSetting);
            // The drawing surface arrives a moment after the page.
            this.waitForInitialization(["KavroOpenGL"], function (found) {
                if (found) this.wireSurface(this.OpenGL());
            }, 10000);
        },

        getters: function () {
            var self = this;
            return {
                getPlayheadFrameIndex: function () {
                    var p = self.Player();
                    return p ? p.GetFrameIndexPlayheadLocation() : 0;
                },
                getTotalNumberOfFrames: function () {
                    var p = self.Player();
                    return p ? p.GetTotalNumberOfPlayablePlayListFrames() : 0;
                },
                hasTelemetry: function (id) { return self.hasTelemetry(id); },
                getGauges: function (id) { return self.getGauges(id); },
                getSourceBinPlaylist: function (id) { return self._source_bin_playlists[id] || null; },
                generateSourceBinPlaylist: function (id) { return self.generateSourceBinPlaylist(id); }
            };
        },

        // A host menu operation, when the host offers it.
        menu: function (name) {
            var m = TKA.Menu();
            if (m && typeof m[name] === "function") return m[name].apply(m, Array.prototype.slice.call(arguments, 1));
            var plugin = this.Plugin();
            if (plugin && typeof plugin[name] === "function")
                return plugin[name].apply(plugin, Array.prototype.slice.call(arguments, 1));
            return undefined;
        },
        enableMediaMenuItem: function (enabled) { this.menu("enableMenuItem", "GOTO_MEDIA", enabled); },

        // --- Native signals ---------------------------------------------------------------

        onPluginShow: function () {
            var player = this.Player(), audio = this.Audibilizer();
            if (audio) audio.InitWithOpenAL();
            if (player && audio) player.SetAudiblizer(audio);
            var settings = this.Settings();
            if (settings && typeof settings.GetOffloadDirectory === "function") settings.GetOffloadDirectory();
        },

        onPluginHide: function () {
            if (this._preview_active) TKA.publish(this._k.AUTO_PAUSE, {});
            this._current_source = null;
            this._source_bin_playlists = {};
            var player = this.Player(), audio = this.Audibilizer();
            if (player) {
                player.SetPlayList(null);
                player.RemoveAudiblizer();
                player.FreePlayListCache();
            }
            if (audio) audio.NullifyObject();
            this._storyboard_moments = false;
        },

        onGlobalSetting: function (json) {
            var update = typeof json === "string" ? parseJson(json, "setting update") : json;
            if (update && update.OffloadDirectoryURI !== undefined) this._offload_path = update.OffloadDirectoryURI;
        },

        onPlayhead: function (position) {
            this._current_playhead = position;
            TKA.publish(this._k.UPDATE_PLAYHEAD, {position: position, reset: false}, true);
        },

        onPlaybackStopped: function (json) {
            var report = typeof json === "string" && json !== "" ? parseJson(json, "stop report") : json;
            var event = report ? report.event : undefined;
            if (this._music_sample_preview) {
                if (typeof this.sendPreviewAnalytics === "function") this.sendPreviewAnalytics(this._music_title);
                this._music_title = null;
                TKA.publish(this._k.MUSIC_PREVIEW_STOPPED, {});
                return;
            }
            if (this._sync.getValue(this._k.SYNC.LOOP_PLAYBACK) === true && event !== WINDOW_RESIZE) {
                this.playFromStart();
                return;
            }
            if (this._preview_active) {
                TKA.publish(this._k.AUTO_PAUSE, {});
                this.menu("updatePlayMenuItemLabel", false);
            }
            if (this._moment_preview_active) {
                TKA.publish(this._k.MOMENT_PREVIEW_STOP, {});
                this.menu("updatePlayMenuItemLabel", false);
                this.stop();
            }
        },

        // --- Sources and moments ----------------------------------------------------------

        metadata: function (id) {
            if (!this._media || typeof this._media.getItemMetadata !== "function") return {};
            return this._media.getItemMetadata(id) || {};
        },

        refreshMoments: function () {
            var sb = this._storyboard;
            this._storyboard_moments = sb && typeof sb.getPlayableMoments === "function" ? sb.getPlayableMoments() : false;
            return this._storyboard_moments;
        },

        hasTelemetry: function (id) {
            var lat = parseFloat(this.metadata(id).latMin);
            return !isNaN(lat) && lat !== 0;
        },

        // The gauges of a source: the moment's own in the editor, else the
        // source's stored ones, over the page's gauge list.
        getGauges: function (id) {
            var own = null;
            var moment = this._manual_edit_active && this._manual_edit ? this._manual_edit.getMoment() : null;
            if (moment && moment.kumi === id && Array.isArray(moment.gauges) && moment.gauges.length) own = moment.gauges;
            if (!own) own = this.storedGauges(this.metadata(id));
            var merged = this.mergedGauges({gauges: own || []});
            if (!this.hasTelemetry(id)) merged.forEach(function (g) { g.visible = false; });
            return merged;
        },

        generateSourceBinPlaylist: function (id) {
            if (!this._media) return null;
            var meta = this.metadata(id);
            var writer = this.createVideoPlaylist({
                entries: [{kumi: id, point_in: 0, duration: Number(meta.duration) || 0}], addEffects: false,
                addOutro: false
            });
            if (meta.type === this._k.MEDIA_PHOTO && Number(meta.item_count) > 1) writer.addPlaybackPreset(meta);
            this._source_bin_playlists[id] = writer;
            return writer;
        },

        // --- Playlists --------------------------------------------------------------------

        musicTrack: function () {
            var track = this._music && typeof this._music.getCurrentTrack === "function" ? this._music.getCurrentTrack()
                                                                                       : null;
            return track && track.file_path !== undefined ? track : null;
        },

        // The story's playlist, or the moment editor's one-moment playlist;
        // null without playable moments.
        createStoryboardPlaylist: function (addEffects, manualView) {
            var moments = this.refreshMoments();
            if (!moments || !moments.length) return null;
            var track = this.musicTrack();
            var file = track ? track.file_path + "/" + track.music_source_file_short_name : null;
            if (manualView) {
                var entry = this._manual_edit ? this._manual_edit.getMomentPlayerObject() : undefined;
                if (!entry) return null;
                var moment = this._manual_edit.getMoment();
                var inTime = moment && moment.timing ? Number(moment.timing.in_time) || 0 : 0;
                return this.createVideoPlaylist({
                    entries: [entry], addEffects: true, addOutro: false,
                    audioTrack: file ? {filePath: file, duration: entry.duration, pointIn: inTime} : undefined
                });
            }
            return this.createVideoPlaylist({
                entries: moments, addEffects: !!addEffects, addOutro: true,
                audioTrack: file ? {filePath: file, duration: Number(track.duration_seconds), pointIn: 0} : undefined
            });
        },

        // settings: {"entries", "addEffects", "addOutro", optional
        // "audioTrack" {"filePath", "duration", "pointIn"}}. Sets the
        // playback shape by the sources' most common aspect.
        createVideoPlaylist: function (settings) {
            var k = this._k, self = this;
            var writer = new TKA.KavroPlayerPlaylist();
            var audio = settings.audioTrack;
            if (audio) {
                writer.addAudioTrack();
                writer.addAudioTrackEntry(audio.filePath, audio.duration, audio.pointIn);
            }
            writer.addVideoTrack();
            var ratios = [], counts = {};
            (settings.entries || []).forEach(function (entry) {
                var meta = self.metadata(entry.kumi);
                var w = Number(meta.width), h = Number(meta.height);
                if (w > 0 && h > 0) {
                    var ratio = (w / h).toFixed(4);
                    if (!counts[ratio]) ratios.push(ratio);
                    counts[ratio] = (counts[ratio] || 0) + 1;
                }
                if (meta.type === k.MEDIA_VIDEO) {
                    self.addVideoEntry(writer, entry, meta);
                } else if (meta.type === k.MEDIA_PHOTO) {
                    self.addPhotoEntry(writer, entry, meta);
                    if (settings.addEffects)
                        writer.addPandriftEffectToTrackEntry(Number(meta.file_size) + Number(entry.position) * 10);
                } else {
                    console.error("media type not recognized");
                }
            });
            if (settings.addOutro) this.addOutro(writer);
            var shape = null, best = 0;
            ratios.forEach(function (r) {
                if (counts[r] > best) {
                    best = counts[r];
                    shape = Number(r);
                }
            });
            this._shape = shape === null || shape <= 1.34 ? {width: 4, height: 3} : {width: 16, height: 9};
            return writer;
        },

        addVideoEntry: function (writer, entry, meta) {
            writer.addVideoTrackEntry();
            writer.updateVideoTrackEntry({
                audio_mix: entry.audio_mix || 0, duration: entry.duration, effects: entry.effects,
                item_count: meta.item_count, mute_audio: false, path: meta.file_path, point_in: entry.point_in,
                rotation: meta.rotation, telemetry_enabled: false, terminal_point_edge_behavior: "clamp_relative",
                type: meta.type
            });
            if (!this.hasTelemetry(entry.kumi)) return;
            var gauges = Array.isArray(entry.gauges) && entry.gauges.length ? entry.gauges : this.getGauges(entry.kumi);
            // Only gauges of the template in use: ones stored with another
            // template (the player's choice) make the engine refuse the
            // entry, and with it the whole story's playlist.
            var known = {};
            this.gauges().forEach(function (g) { known[g.gauge_name] = true; });
            gauges = gauges.filter(function (g) { return g && known[g.gauge_name] === true; });
            if (!gauges.some(function (g) { return g && g.visible === true; })) return;
            var telemetry = writer.getTelemetryTrackEntry();
            telemetry.template_name = this.templateName();
            telemetry.enabled = "true";
            telemetry.gauges = copy(gauges);
            telemetry.language = TKA.getPreferredLanguage();
        },

        addPhotoEntry: function (writer, entry, meta) {
            var k = this._k;
            var series = meta.subtype === k.MEDIA_BURST || meta.subtype === k.MEDIA_TIMELAPSE;
            if (!series) {
                writer.addPhotoTrackEntry(meta.file_path, entry.duration);
                writer.updateVideoTrackEntry({audio_mix: entry.audio_mix || 0, effects: entry.effects,
                                              rotation: meta.rotation});
                return;
            }
            writer.addVideoTrackEntry();
            writer.updateVideoTrackEntry({
                audio_mix: entry.audio_mix || 0, duration: entry.duration, effects: entry.effects,
                frame_rate: meta.frame_rate, frame_scale: meta.frame_scale, item_count: meta.item_count,
                path: meta.file_path, point_in: entry.point_in, rotation: meta.rotation,
                terminal_point_edge_behavior: "clamp_relative", type: meta.subtype
            });
        },

        // The chosen outro after the last moment: a JPEG as a photo entry,
        // anything else as a video entry.
        addOutro: function (writer) {
            var state = TKA.KavroStoryState;
            if (!state) return;
            var id = Number(state.getSelectedOutroId());
            var path = state.getSelectedOutroFilepath();
            if (id === -1 || !path) return;
            var duration = Number(state.getSelectedOutroDuration()) || 0;
            if (isPhotoFile(path)) {
                writer.addPhotoTrackEntry(path, duration);
            } else {
                writer.addVideoTrackEntry();
                writer.updateVideoTrackEntry({duration: duration, path: path});
            }
        },

        // --- Playback ---------------------------------------------------------------------

        load: function (writer, cacheKey) {
            var player = this.Player();
            if (!player || !writer) return;
            player.SetPlayList(null);
            if (cacheKey !== undefined && cacheKey !== null)
                player.SetPlayList(String(cacheKey), writer.json(), false, this._shape.width, this._shape.height);
            else
                player.SetPlayList(writer.json(), false, this._shape.width, this._shape.height);
            player.SetResolution(FULL_RESOLUTION);
            player.RefreshVideo();
        },

        // Whether the writer's document differs from the player's. A
        // loaded text that does not parse counts as different (logged).
        differsFromLoaded: function (writer) {
            var player = this.Player();
            var loaded = player ? String(player.getPlayListSrc() || "") : "";
            if (loaded === "") return true;
            var parsed = parseJson(loaded, "loaded playlist");
            return parsed === null || JSON.stringify(parsed) !== writer.json();
        },

        setPlayhead: function (position) {
            var player = this.Player();
            if (player) player.SetNormalizedPlayheadLocation(position);
        },

        setVolume: function (volume) {
            var audio = this.Audibilizer();
            if (audio) audio.SetNormalizedVolume(volume);
        },

        playFromStart: function () {
            var player = this.Player();
            if (!player) return;
            this.setVolume(PLAY_VOLUME);
            this.setPlayhead(0);
            player.SetPlaySpeed(1);
            this.menu("updatePlayMenuItemLabel", true);
        },

        // PREVIEW; with manualPlayMode the story is loaded, not played.
        playStory: function (manualPlayMode) {
            this._current_source = null;
            this._moment_preview_active = false;
            var writer = this.createStoryboardPlaylist(true, false);
            if (!writer) return;
            this.load(writer);
            if (manualPlayMode === true) return;
            this._preview_active = true;
            this.enableMediaMenuItem(false);
            this.playFromStart();
        },

        toggleMomentPreview: function () {
            if (this._moment_preview_active) {
                this._moment_preview_active = false;
                this.stop();
                return;
            }
            this._moment_preview_active = true;
            this._current_source = null;
            var writer = this.createStoryboardPlaylist(true, true);
            if (!writer) return;
            this.load(writer);
            this.enableMediaMenuItem(false);
            this.playFromStart();
        },

        stop: function () {
            this._preview_active = false;
            this._moment_preview_active = false;
            var player = this.Player();
            if (player) player.SetPlaySpeed(0);
            this.menu("updatePlayMenuItemLabel", false);
            this.enableMediaMenuItem(true);
        },
        isPaused: function () { return !this._preview_active && !this._moment_preview_active; },

        onChangeTrack: function (data) {
            this._music_sample_preview = !!(data && data.is_active);
            if (!this._music_sample_preview) {
                this.stop();
                return;
            }
            var song = this._music && typeof this._music.getCurrentSongMetadata === "function"
                           ? this._music.getCurrentSongMetadata() : null;
            this._music_title = song && song.music_title ? song.music_title.en : null;
            this.playStory(false);
        },

        onApplyMoment: function () {
            this._manual_edit_active = false;
            var id = this._moment_id;
            this._moment_id = false;
            this.stop();
            var analytics = this._story && typeof this._story.getStoryAnalytics === "function"
                                ? this._story.getStoryAnalytics() : null;
            if (analytics && typeof analytics.setManualEdit === "function") analytics.setManualEdit({id: id, edit: true});
        },

        unload: function () {
            var player = this.Player();
            if (player) {
                player.SetPlayList(null);
                player.RefreshVideo();
            }
            this._current_source = null;
        },

        onReset: function (data) {
            if (data && data.confirmed === true) this._storyboard_moments = false;
            this.unload();
        },

        // --- Scrubbing --------------------------------------------------------------------

        // SET_PLAYHEAD {"kumi", "position", optional "point_in", "duration"}
        scrubSource: function (data) {
            if (this._preview_active || this._moment_preview_active || !data) return;
            var player = this.Player();
            if (!player) return;
            if (data.kumi !== this._current_source) {
                var writer = this._source_bin_playlists[data.kumi];
                if (!writer) {
                    var meta = this.metadata(data.kumi);
                    writer = this.createVideoPlaylist({
                        entries: [{kumi: data.kumi, point_in: data.point_in || 0,
                                   duration: data.duration !== undefined ? data.duration : Number(meta.duration) || 0}],
                        addEffects: false, addOutro: false
                    });
                    if (meta.type === this._k.MEDIA_PHOTO && Number(meta.item_count) > 1) writer.addPlaybackPreset(meta);
                }
                this.load(writer, data.kumi);
                player.SetPlaySpeed(0);
                this._source_bin_playlists[data.kumi] = writer;
                this._current_source = data.kumi;
            }
            this.setPlayhead(Number(data.position) || 0);
        },

        // SCRUB_STORYBOARD {optional "position"}: silent.
        scrubStoryboard: function (data) {
            if (this._preview_active) return;
            this._current_source = null;
            var moments = this.refreshMoments();
            if (!moments || !moments.length) return;
            var writer = this.createVideoPlaylist({entries: moments, addEffects: true, addOutro: false});
            if (this.differsFromLoaded(writer)) this.load(writer);
            this.setVolume(0);
            var position = data && data.position !== undefined ? Number(data.position) : this._current_playhead;
            if (position !== undefined && isFinite(position)) this.setPlayhead(position);
        },

        scrubMoment: function (data) {
            if (this._moment_preview_active) return;
            var writer = this.createStoryboardPlaylist(true, true);
            if (!writer) return;
            if (this.differsFromLoaded(writer)) {
                this.load(writer);
                this.Player().SetPlaySpeed(0);
            }
            this.setPlayhead(Number(data && data.position) || 0);
        },

        scrubOutro: function (data) {
            var writer = this.createVideoPlaylist({entries: [], addEffects: false, addOutro: true});
            if (this.differsFromLoaded(writer)) {
                this.load(writer);
                this.Player().SetPlaySpeed(0);
            }
            this.setPlayhead(Number(data && data.position) || 0);
        },

        // --- Frame steps and menu ---------------------------------------------------------

        // One frame forward (+1) or back (-1) from where the player is
        // (the player's own step).
        stepFrame: function (delta) {
            var player = this.Player();
            if (!player) return;
            this.stop();
            player.StepFrames(delta > 0 ? 1 : -1);
        },

        onMenuClick: function (data) {
            var action = data && data.action ? data.action : {};
            var k = this._k;
            switch (action.objectName) {
                case "FORWARD":
                    if (this._manual_edit_active) TKA.publish(k.MANUAL_FRAME_FORWARD, {});
                    else this.stepFrame(1);
                    break;
                case "BACKWARD":
                    if (this._manual_edit_active) TKA.publish(k.MANUAL_FRAME_BACK, {});
                    else this.stepFrame(-1);
                    break;
                case "PLAY":
                    if (this._manual_edit_active) {
                        if (this._moment_preview_active) {
                            this.stop();
                            TKA.publish(k.MOMENT_PREVIEW_STOP, {});
                        } else {
                            TKA.publish(k.USER_PREVIEW_MOMENT, {});
                        }
                    } else if (this._bumpers_active) {
                        TKA.publish(k.MODEL_BUMPERS_PLAYPAUSE, {});
                    } else {
                        TKA.publish(k.AUTO_PAUSE, {}, true);
                    }
                    break;
                case "RESTART":
                    if (!this._preview_active) TKA.publish(k.AUTO_PAUSE, {});
                    this.playFromStart();
                    break;
                case "LOOP":
                    if (this.Settings()) this.Settings().SetLoopMediaPlayback(!!action.checked);
                    break;
                case "DELETE":
                    TKA.publish(k.REMOVE_MOMENT_REQUEST, {});
                    break;
                case "GOTO_MEDIA":
                    TKA.publish(k.USER_VIEW_MEDIA || "userViewMedia",
                                {target: TKA._MEDIA_PLUGIN_NAME, action_origin_id: "KavroMenu"});
                    break;
                case "GOTO_MUSIC":
                case "GOTO_RECENT_MUSIC":
                    if (this._preview_active) TKA.publish(k.AUTO_PAUSE, {});
                    TKA.publish(k.SELECT_TRACK, {view: ".YSMusicView"});
                    TKA.publish(action.objectName === "GOTO_MUSIC" ? k.SHOW_ALL_MUSIC : k.SHOW_RECENT_MUSIC, {});
                    break;
                default:
                    break;
            }
        },

        // --- Effects and gauges -----------------------------------------------------------

        // USER_UPDATE_VIDEO_EFFECTS {"track" 0, "entry" 0, "effects" {}}:
        // the effects put on the loaded playlist's entry.
        updateVideoEffects: function (data) {
            var player = this.Player();
            if (!player) return;
            var track = data && data.track !== undefined ? Number(data.track) : 0;
            var index = data && data.entry !== undefined ? Number(data.entry) : 0;
            var effects = data && data.effects && typeof data.effects === "object" ? data.effects : {};
            var loaded = String(player.getPlayListSrc() || "");
            var record = defaultEffectRecord();
            if (loaded !== "") {
                var doc = parseJson(loaded, "loaded playlist");
                if (doc === null) return;
                var tracks = doc && doc.playlist && doc.playlist.video_tracks;
                var entries = tracks && tracks[String(track)] && tracks[String(track)].entries;
                var entry = Array.isArray(entries) ? entries[index] : undefined;
                if (entry && Array.isArray(entry.effects) && entry.effects[0] && typeof entry.effects[0] === "object")
                    record = entry.effects[0];
            }
            if (!Array.isArray(record.fxorder)) record.fxorder = [];
            Object.keys(effects).forEach(function (key) {
                record.fxorder = record.fxorder.filter(function (k) { return k !== key || !effects[key]; });
            });
            Object.keys(effects).forEach(function (key) {
                if (key !== "camera" && record.fxorder.indexOf(key) < 0) record.fxorder.push(key);
                record[key] = effects[key];
            });
            var apply = function () {
                player.SetMetaData(track, index, JSON.stringify({effects: record}));
                player.RefreshVideo();
            };
            if (typeof window.requestAnimationFrame === "function") window.requestAnimationFrame(apply);
            else window.setTimeout(apply, 0);
        },

        inGaugesMode: function () {
            if (!this._manual_edit_active || !this._manual_edit) return false;
            var entry = this._manual_edit.getMomentPlayerObject();
            return !!entry && entry.manualEditMode === GAUGES_MODE;
        },

        surfaceSize: function () {
            var el = window.document.querySelector(GAUGE_CONTAINER);
            return el ? {width: el.clientWidth, height: el.clientHeight} : {width: 0, height: 0};
        },

        onSurfacePress: function (x, y) {
            if (this.inGaugesMode()) Base.prototype.onSurfacePress.call(this, x, y);
        },
        onSurfaceMove: function (x, y) {
            if (this.inGaugesMode()) Base.prototype.onSurfaceMove.call(this, x, y);
        },
        // A release in the editor takes the engine's gauges into the moment.
        onSurfaceRelease: function () {
            if (!this.inGaugesMode()) return;
            Base.prototype.onSurfaceRelease.call(this);
            var text = String(this._sync.getValue(this._k.SYNC.TELEMETRY_JSON) || "");
            var report = text ? parseJson(text, "telemetry entry") : undefined;
            var entry = report && report.telemetry_entry;
            var moment = this._manual_edit.getMoment();
            if (moment && entry && Array.isArray(entry.gauges)) moment.gauges = copy(entry.gauges);
        }
    });
    Model.isPhotoFile = isPhotoFile;
    return Model;
});
