// KavroPlayerModel: the player page's model, the only part of the page that
// calls the native objects. It takes the list of media items the media
// library (or the HLS player page) hands over with the show request, reads
// each local item's file properties once, builds the item's playlist with
// KavroPlayerPlaylist, hands it to the player facade and moves through the
// list: next and previous with wrap-around, deleting, rotating (photos in
// the file at once, videos when the user leaves the item), cloud videos to
// the HLS player, cloud bursts and time lapses downloaded first. The gauge
// operations come from KavroLibG2.
KavroApp.createClass("grandchild", "KavroPlayerModel", function (TKA) {
    "use strict";
    var Base = TKA.KavroLibG2;

    var FULL_RESOLUTION = 1;
    var ASPECT_THRESHOLD = 1.34;
    var SOURCE_MEMBERS = ["type", "subtype", "kumi", "file_path", "item_count", "thumb_url", "duration", "width",
                          "height", "spotmarks", "date", "file_size", "rotation", "is_proxy", "download_status",
                          "bitrate", "total_size", "latMin", "latMax", "lonMin", "lonMax"];
    // A quarter turn clockwise, and the EXIF orientation of each turn.
    var NEXT_ROTATION = {
        none: "ninety_degrees",
        ninety_degrees: "one_hundred_eighty_degrees",
        one_hundred_eighty_degrees: "two_hundred_seventy_degrees",
        two_hundred_seventy_degrees: "none"
    };
    var ORIENTATION = {none: 1, ninety_degrees: 6, one_hundred_eighty_degrees: 3, two_hundred_seventy_degrees: 8};

    var has = TKA.has;

    function parse(text) {
        return TKA.parseJsonObject(text) || {};
    }

    function accessor(name) {
        return function () { return window[name] || null; };
    }

    return Base.extend({
        FULL_RESOLUTION: FULL_RESOLUTION,
        HALF_RESOLUTION: 2,
        QUARTER_RESOLUTION: 3,
        THUMBNAIL_RESOLUTION: 4,
        AUTO_RESOLUTION: 5,
        WINDOW_RESIZE_EVENT: "window_resize",

        Audiblizer: accessor("KavroEditAudibilizer"),
        Metadata: accessor("KavroEditMediaMetadata"),
        ThumbnailGenerator: accessor("KavroThumbnailGenerator"),

        init: function () {
            Base.prototype.init.call(this);
            this._k = TKA._k;
            this._analytics = typeof TKA.KavroPlayerAnalytics === "function" ? new TKA.KavroPlayerAnalytics(this) : null;
            this._current_context_kumis = [];
            this._current_context_metadata = {};
            this._physical_file_wait = {};
            this._export_paths = {};
            this._playlist = null;
            this._current_source = null;
            this._current_record = null;
            this._kept_telemetry_entry = null;
            this._current_volume = 0.5;
            this._play_speed = 0;
            this._playhead_location = 0;
            this._playhead_frame = 0;
            this._autoplay = false;
            this._autorotate = false;
            this._clipmode = false;
            this._audio_initialized = false;
            this._trimming = false;
            this._trim_playlist = null;
            this._thumb_counter = -1;
            this._thumb_requests = {};
            this._go_to_next_media = false;
            this._export_counter = -1;
            this._clip_thumb_request = null;
            this._pending_clip_path = null;
            this._pending_photo_path = null;
            this._pending_rotation = null;
            this._pending_rotation_to_file = false;
            this._surface_ready = false;
            this._downloading_kumi = null;
            this.wire();
            var player = this.Player();
            if (player) {
                player.VerboseErrors(true);
                player.SetExportPropertyMaxFrameRate(1001, 240000);
                player.SetExportPropertyMaxFrameDimensions(4000, 3000);
                player.SetExportPropertyMinFrameRate(1001, 24000);
                player.SetExportPropertyMinFrameDimensions(0, 0);
                player.SetExportPropertyFrameAspectRatio(0, 0);
            }
            // The surface joins the page on the view's first pass after the
            // page was loaded; the visualizer draws into it.
            Base.prototype.waitForInitialization.call(this, ["KavroOpenGL"], function () {
                var visualizer = this.Visualizer();
                if (player && visualizer) {
                    visualizer.initialize();
                    player.AddVisualizer(visualizer);
                }
                this.wireSurface(this.OpenGL());
                this._surface_ready = true;
            });
            this.systemReady();
        },

        isInitialized: function () {
            return this._model_initialized && (this._surface_ready || !this.Player());
        },

        wire: function () {
            var k = this._k;
            var topics = {};
            topics[k.USER_OPEN_MEDIA_IN_EDITOR] = this.openInEditor;
            topics[k.CLICK_MENU] = this.clickMenu;
            topics[k.SWITCH_APP] = this.switchApp;
            topics[k.OPEN_MODAL] = this.stopPlayback;
            topics.userChangeEffects = this.changeEffects;
            topics.userChooseSource = this.chooseSource;
            topics.userTraversePlaylist = this.loadNextItem;
            topics.userRotateMedia = this.rotateMedia;
            topics.userDeleteMedia = this.deleteMedia;
            topics.userEnableFullscreen = function () { this.plugin("enterFullScreenPlayer"); };
            topics.userShowInfo = this.stopPlayback;
            topics.userAdjustDateTime = this.adjustDateTime;
            topics.userStartVideo = this.startPlayback;
            topics.userStopVideo = this.pausePlayback;
            topics.userSetPlayhead = this.setPlayhead;
            topics.userStepForward = function () { this.stepFrame(1); };
            topics.userStepBack = function () { this.stepFrame(-1); };
            topics.userSetVolume = this.setVolume;
            topics.userMuteVolume = function () { this.applyVolume(0); };
            topics.userUnmuteVolume = function () { this.applyVolume(this._current_volume); };
            topics.userSetSpotmark = this.setSpotmark;
            topics.userStartEdit = this.openTrimming;
            topics.userSetEditPoints = this.applyEditPoints;
            topics.userStopEdit = this.closeTrimming;
            topics.userRequestThumbnails = this.requestThumbnails;
            topics.userStartShare = this.startShare;
            topics.userRemoveSpotmark = this.removeSpotmark;
            topics.userStartClipSave = this.startClipSave;
            topics.userSaveEdit = this.saveEdit;
            topics.userCancelClipSave = this.cancelClipSave;
            topics.userStartExtractFrame = this.startExtractFrame;
            topics.userCancelExtractFrame = function () { this.report("cancelPhotoExtraction"); };
            topics.userSubmitExtractFrame = this.submitExtractFrame;
            topics.userSelectGauge = this.selectGauges;
            topics.userSelectGaugeTemplate = this.chooseTemplate;
            topics.userUpdateTelemetryEntry = function () { this.report("beginTelemetryOptions"); };
            topics.userUpdateTelemetryEntryCancel = function () {
                this.report("endTelemetryOptions", this._current_source, []);
            };
            var self = this;
            Object.keys(topics).forEach(function (topic) { self.subscribe(topic, topics[topic]); });

            var player = this.Player();
            this.connectSignal(player, "NormalizedPlayheadLocation", this.onPlayheadLocation);
            this.connectSignal(player, "FrameIndexPlayheadLocation", function (v) { this._playhead_frame = Number(v); });
            this.connectSignal(player, "PlaybackStoppedInternally", this.onPlaybackStopped);
            this.connectSignal(player, "PlayablePlayListFrameCount", function (n) {
                if (!this._current_source) return;
                this._current_source.playback_frame_count = Number(n);
                TKA.publish("modelUpdateSource", this._current_source, true);
            });
            this.connectSignal(player, "TelemetryEntryUpdated", this.onTelemetryEntryUpdated);
            this.connectSignal(this.Metadata(), "MediaMetadataReady", this.onMediaMetadataReady);
            var plugin = this.Plugin();
            this.connectSignal(plugin, "onPluginShow", this.onPluginShow);
            this.connectSignal(plugin, "onPluginHide", this.onPluginHide);
            this.connectSignal(plugin, "thumbnailGenerationReady", this.onThumbnailReady);
            this.connectSignal(plugin, "enterFullScreenMode", function () { this.menu("updateFullscreenMenuItemLabel", true); });
            this.connectSignal(plugin, "exitFullScreenMode", function () { this.menu("updateFullscreenMenuItemLabel", false); });
            var media = this.MediaServiceAPI();
            this.connectSignal(media, "MediaSyncStatus", this.onMediaSyncStatus);
            this.connectSignal(media, "UpdateMedia", this.onUpdateMedia);
            this.connectSignal(media, "AddMedia", this.onAddMedia);
            var clips = this.ClipnShare();
            this.connectSignal(clips, "TranscodeProgress", function (numerator, denominator) {
                TKA.publish("modelClipProgress", {numerator: numerator, denominator: denominator});
            });
            this.connectSignal(clips, "UnusedFileNameReady", function (json) {
                TKA.publish("modelSuggestedFileName", parse(json).unusedFileName);
            });
            this.connectSignal(clips, "ExportPathReady", this.onExportPathReady);
            this.connectSignal(clips, "ExportEnded", this.onExportEnded);
        },

        // --- Small helpers ------------------------------------------------------------------

        plugin: function (name) {
            var p = this.Plugin();
            var args = Array.prototype.slice.call(arguments, 1);
            return p && typeof p[name] === "function" ? p[name].apply(p, args) : undefined;
        },
        menu: function (name) {
            var m = this.Menu();
            var args = Array.prototype.slice.call(arguments, 1);
            return m && typeof m[name] === "function" ? m[name].apply(m, args) : undefined;
        },
        // Analytics go to the page's analytics module when it has the report.
        report: function (name) {
            var a = this._analytics;
            if (a && typeof a[name] === "function") a[name].apply(a, Array.prototype.slice.call(arguments, 1));
        },
        reportGaugeModalEnd: function (gauges) { this.report("endTelemetryOptions", this._current_source, gauges); },
        setActionOrigin: function (origin) {
            if (this._analytics) this._analytics.setValue(this._analytics.ORIGIN, origin);
        },
        // The gauges the current item shows, for the reports that name them.
        shownGauges: function () {
            var entry = this._playlist ? this._playlist.getTelemetryTrackEntry() : null;
            return entry && Array.isArray(entry.gauges) ? entry.gauges : [];
        },
        // The end of viewing the item: its rotation, the view, an open
        // trimming session.
        reportLeaving: function () {
            var s = this._current_source;
            if (!s) return;
            this.report("sendRotation", s);
            this.report("endView", s, this.shownGauges());
            if (this._trimming) this.report("endClip", s, this.shownGauges());
        },
        alert: function (message) {
            console.error(message);
            window.alert(message);
        },
        // A host menu item: through the host's menu when it offers it, else
        // as the host's own trigger reaches the page.
        triggerMenu: function (name) {
            var m = this.Menu();
            if (!m || m.trigger(name) === undefined) TKA.clickMenu(name, true);
        },

        isCloud: function (record) {
            return /^http/i.test(String(record.file_path || "")) ||
                   (record.is_proxy === true && Number(record.download_status) === this._k.PROXY_NOT_DOWNLOADED);
        },
        isSequence: function (record) {
            return record.type === this._k.MEDIA_BURST || record.type === this._k.MEDIA_TIMELAPSE;
        },

        gaugePlaylist: function () { return this._playlist; },
        gaugeSource: function () { return this._current_source; },
        gaugeRecord: function () {
            var s = this._current_source;
            return s ? this._current_context_metadata[s.kumi] || null : null;
        },
        isPaused: function () { return this._play_speed === 0; },

        clearContext: function () {
            this._current_context_kumis = [];
            this._current_context_metadata = {};
            this._physical_file_wait = {};
            this._export_paths = {};
        },

        // --- Showing and hiding ----------------------------------------------------------------

        onPluginShow: function (json) {
            this.waitForInitialization(function () { this.show(json); });
        },

        show: function (json) {
            var share = this.ShareServiceAPI();
            if (share && typeof share.PauseUploads === "function") share.PauseUploads();
            var media = this.MediaServiceAPI();
            if (media && typeof media.PauseSync === "function") media.PauseSync();
            var request = parse(json);
            var self = this;
            [["autoplay", "_autoplay"], ["autorotate", "_autorotate"], ["clipmode", "_clipmode"]].forEach(function (f) {
                if (has(request, f[0])) self[f[1]] = !!request[f[0]];
            });
            var info = request.analyticsInfo;
            this.setActionOrigin(info && info.action_origin_id);
            this.report("beginSession", "KavroPlayerAnalytics");
            // The host's plain show ("{}") opens nothing.
            if (!has(request, "kumi")) return;
            this.clearContext();
            if (Array.isArray(request.current_context_kumis)) this._current_context_kumis = request.current_context_kumis.slice();
            if (request.current_context_metadata && typeof request.current_context_metadata === "object")
                this._current_context_metadata = request.current_context_metadata;
            var record = this._current_context_metadata[request.kumi];
            if (!record) {
                this.alert("ERROR! kumi not in context");
                return;
            }
            if (!record.kumi) record.kumi = request.kumi;
            this.cacheMediaItem(record.physical_file_data, record, this.prepareCachedMediaItemForPlayback.bind(this));
        },

        onPluginHide: function () {
            this.reportLeaving();
            var player = this.Player();
            if (player) {
                player.SetPlayList(null);
                player.RemoveAudiblizer();
                player.FreePlayListCache();
            }
            var audio = this.Audiblizer();
            if (audio) audio.NullifyObject();
            this._audio_initialized = false;
            this._play_speed = 0;
            this.savePendingChanges();
        },

        // --- Loading an item -------------------------------------------------------------------

        // Continues with continuation(record) once the item's file
        // properties are known (read once, for local items).
        cacheMediaItem: function (fileData, record, continuation) {
            var path = record.file_path;
            var readable = path && path !== "Empty";
            if (!this.isCloud(record) && readable && !fileData) {
                this._physical_file_wait[path] = {record: record, continuation: continuation};
                var metadata = this.Metadata();
                if (metadata) metadata.Metadata(path);
                return;
            }
            var playable = true;
            if (!this.isCloud(record) && fileData) {
                record.physical_file_data = fileData;
                playable = this.applyFileProperties(record, fileData);
            }
            this._current_record = record;
            this._current_source = this.sourceOf(record);
            this._playhead_location = 0;
            this._playhead_frame = 0;
            continuation(record);
            // After the source is shown, which hides an earlier notice.
            if (!playable)
                TKA.publish("modelCannotPlay", {kumi: record.kumi || record.guid, file_name: record.file_name || ""}, true);
        },

        onMediaMetadataReady: function (json) {
            var data = parse(json);
            var waiting = this._physical_file_wait[data.path];
            if (!has(this._physical_file_wait, data.path)) return;
            delete this._physical_file_wait[data.path];
            this.cacheMediaItem(data, waiting.record, waiting.continuation);
        },

        // Returns: false for a movie whose time base is unreadable (a
        // damaged file), which the page cannot play; true otherwise.
        applyFileProperties: function (record, data) {
            var k = this._k;
            var playable = true;
            if (record.type === k.MEDIA_VIDEO) {
                if (Number(data.frame_scale) > 0) {
                    record.frame_count = Number(data.num_frames);
                    record.frame_rate = Number(data.frame_rate);
                    record.frame_scale = Number(data.frame_scale);
                } else {
                    // Logged; the user meets the page's own notice, which
                    // blocks nothing, rather than a modal box.
                    console.error("ERROR! Frame scale = " + data.frame_scale);
                    playable = false;
                }
                record.audio_sample_rate = data.audio_sample_rate;
            } else if (this.isSequence(record)) {
                var count = Number(record.item_count);
                record.frame_count = count;
                // 29.97 frames a second from 100 frames on, else 2.
                record.frame_rate = record.type === k.MEDIA_TIMELAPSE && count > 99 ? 1001 : 15000;
                record.frame_scale = 30000;
            } else {
                return true;
            }
            if (Number(record.frame_scale) > 0)
                record.duration = record.frame_count * record.frame_rate / record.frame_scale;
            return playable;
        },

        // The current source record of a media record.
        sourceOf: function (record) {
            var s = {};
            SOURCE_MEMBERS.forEach(function (m) { if (has(record, m)) s[m] = record[m]; });
            s.audio_sample_rate = record.audio_sample_rate || 48000;
            s.frame_rate = record.frame_rate || 1001;
            s.frame_scale = record.frame_scale || 30000;
            s.frame_count = record.frame_count || 30;
            s.path = record.file_path;
            var fourThree = Number(record.width) / Number(record.height) <= ASPECT_THRESHOLD;
            s.frame_aspect_width = fourThree ? 4 : 16;
            s.frame_aspect_height = fourThree ? 3 : 9;
            if (has(record, "telemetry_metadata")) s.telemetry_metadata = record.telemetry_metadata;
            var lat = record.latMin;
            s.has_telemetry = lat !== undefined && lat !== null && lat !== "" && isFinite(Number(lat)) && Number(lat) !== 0;
            s.playback_frame_count = s.frame_count;
            s.point_in = 0;
            s.tags = [];
            s.tags_unsorted = {};
            if (!has(record, "spotmarks") || Array.isArray(record.spotmarks)) {
                (record.spotmarks || []).forEach(function (t) {
                    s.tags.push(Number(t));
                    s.tags_unsorted[String(t)] = true;
                });
                s.tags.sort(function (a, b) { return a - b; });
            } else {
                console.error("ERROR! Player model expected spotmark tags in an array");
            }
            s.thumb_request_length = 0;
            return s;
        },

        // --- Preparing an item -----------------------------------------------------------------

        prepareCachedMediaItemForPlayback: function () {
            var s = this._current_source;
            var k = this._k;
            if (!s.file_path) {
                window.setTimeout(this.chooseSource.bind(this), 50);
                return;
            }
            if (s.file_path === "Empty") {
                this.initAudio();
                this.Player().RefreshVideo();
                return;
            }
            var cloud = this.isCloud(s);
            if (cloud && s.type === k.MEDIA_VIDEO) {
                TKA.publish(k.SWITCH_APP, {
                    target: TKA._HLS_PLUGIN_NAME,
                    data: {
                        kumi: s.kumi,
                        current_context_kumis: this._current_context_kumis,
                        current_context_metadata: this._current_context_metadata,
                        autoplay: this._autoplay
                    }
                }, true);
                this._autoplay = this._autorotate = this._clipmode = false;
                return;
            }
            this.report("beginView", s);
            if (cloud && this.isSequence(s)) {
                this.startDownload(s);
                return;
            }
            this.preparePlayback();
        },

        initAudio: function () {
            if (this._audio_initialized) return;
            var audio = this.Audiblizer();
            var player = this.Player();
            if (!audio || !player) return;
            audio.InitWithOpenAL();
            player.SetAudiblizer(audio);
            this._audio_initialized = true;
        },

        // Hands the writer's document to the player at the item's aspect.
        setPlayList: function () {
            var s = this._current_source;
            var player = this.Player();
            player.SetPlayList(this._playlist.json(), false, s.frame_aspect_width, s.frame_aspect_height);
            player.SetResolution(FULL_RESOLUTION);
        },

        reloadGaugePlaylist: function () {
            this.setPlayList();
            this.Player().SetNormalizedPlayheadLocation(this._playhead_location);
        },

        preparePlayback: function () {
            var s = this._current_source;
            var k = this._k;
            var player = this.Player();
            if (s.type !== k.MEDIA_PHOTO && player) {
                this._playlist = new TKA.KavroPlayerPlaylist();
                this._playlist.addVideoTrack();
                this._playlist.addVideoTrackEntry();
                this._playlist.updateVideoTrackEntry({
                    path: s.path, type: s.type, item_count: s.item_count, frame_rate: s.frame_rate,
                    frame_scale: s.frame_scale, point_in: s.point_in, duration: s.duration, rotation: s.rotation
                });
                this.initAudio();
                var audio = this.Audiblizer();
                if (audio) audio.SetNormalizedVolume(this._current_volume);
                var entry = this._kept_telemetry_entry || this._playlist.getTelemetryTrackEntry();
                this._kept_telemetry_entry = null;
                if (entry) {
                    this.fillTelemetryEntry(entry, s, this._current_record);
                    this._playlist.updateTelemetryTrackEntry(entry);
                }
                this.setPlayList();
                var self = this;
                window.setTimeout(function () {
                    if (self._current_source !== s) return;
                    s.playback_frame_count = player.GetTotalNumberOfPlayablePlayListFrames();
                    player.EmitTelemetryEntryUpdated();
                }, 0);
                player.RefreshVideo();
                player.RefreshVideo();
            }
            this.menu("setPlayerMenuOptions", {current_source: s});
            TKA.publish("modelSetSource", s, true);
            var self2 = this;
            window.setTimeout(function () {
                if (s.type !== k.MEDIA_PHOTO &&
                    (self2._autoplay || self2._sync.getValue(k.SYNC.AUTO_PLAY) === true))
                    self2.triggerMenu(k.MENU.PLAY);
                if (self2._clipmode) self2.triggerMenu(k.MENU.CLIP);
                if (self2._autorotate) self2.triggerMenu(k.MENU.ROTATE);
                self2._autoplay = self2._autorotate = self2._clipmode = false;
            }, 0);
        },

        // --- Transport (what moving and the modals need of it) ---------------------------------------

        // Remembers the speed and hands it to the player.
        setSpeed: function (speed) {
            var player = this.Player();
            this._play_speed = speed;
            if (!player) return;
            player.SetPlaySpeed(speed);
            player.RefreshVideo();
        },

        startPlayback: function () {
            if (!this.Player() || !this._current_source || this._current_source.type === this._k.MEDIA_PHOTO) return;
            this.setSpeed(1);
            this.menu("updatePlayMenuItemLabel", true);
        },

        // The user's pause.
        pausePlayback: function () {
            if (!this.Player()) return;
            this.setSpeed(0);
            this.menu("updatePlayMenuItemLabel", false);
        },

        // A stop for another reason (trimming, a modal, moving on, saving):
        // the components learn it from "modelStopVideo".
        stopPlayback: function () {
            if (!this.Player() || this._play_speed === 0) return;
            this.pausePlayback();
            TKA.publish("modelStopVideo", {}, true);
        },

        setPlayhead: function (data) {
            var player = this.Player();
            var position = Number(data && data.position);
            if (!player || !isFinite(position)) return;
            position = Math.min(1, Math.max(0, position));
            player.SetNormalizedPlayheadLocation(position);
            player.GetFrameIndexPlayheadLocation();
            // The player moves its play head asynchronously and answers the
            // frame it was on: the frame of the new place is the position's
            // share of the playable frames.
            var count = Number(this._current_source && this._current_source.playback_frame_count) || 0;
            this._playhead_frame = count > 0 ? Math.min(count - 1, Math.floor(position * count)) : 0;
            this._playhead_location = position;
        },

        onPlayheadLocation: function (value) {
            this._playhead_location = Number(value);
            TKA.publish("modelSetPlayhead", {position: this._playhead_location, reset: false}, true);
        },

        // Puts the play head on the first frame.
        rewind: function () {
            var player = this.Player();
            if (player) player.SetNormalizedPlayheadLocation(0);
            this._playhead_location = 0;
            this._playhead_frame = 0;
        },

        // The end of the playlist: again from the start when looping or
        // trimming, else paused on the first frame.
        onPlaybackStopped: function (json) {
            var event = parse(json).event;
            this._play_speed = 0;
            if (event === this.WINDOW_RESIZE_EVENT) {
                TKA.publish("modelStopVideo", {}, true);
                this.menu("updatePlayMenuItemLabel", false);
                return;
            }
            if (this._sync.getValue(this._k.SYNC.LOOP_PLAYBACK) === true || this._trimming) {
                TKA.publish("modelSetPlayhead", {position: 0, reset: false}, true);
                this.rewind();
                this.setSpeed(1);
                this.menu("updatePlayMenuItemLabel", true);
                return;
            }
            TKA.publish("modelStopVideo", {}, true);
            TKA.publish("modelSetPlayhead", {position: 0, reset: true}, true);
            this.rewind();
            this.menu("updatePlayMenuItemLabel", false);
        },

        // One frame forward (+1) or back (-1) from where the player is,
        // kept within the playable frames (the player's own step).
        stepFrame: function (direction) {
            var player = this.Player();
            var s = this._current_source;
            this.stopPlayback();
            var at = this._playlist ? this._playlist.currentIndices() : null;
            if (!player || !s || !at || at.track < 0 || at.entry < 0) return;
            var frame = Number(player.StepFrames(direction > 0 ? 1 : -1));
            if (!(frame >= 0)) return;
            var count = Number(s.playback_frame_count) || 0;
            var position = count > 0 ? frame / count : 0;
            this._playhead_frame = frame;
            this._playhead_location = position;
            TKA.publish("modelSetPlayhead", {position: position, reset: false, step: true}, true);
        },

        setVolume: function (data) {
            var v = Number(data && data.normalized_volume);
            if (!isFinite(v)) return;
            this._current_volume = Math.min(1, Math.max(0, v));
            this.applyVolume(this._current_volume);
        },

        applyVolume: function (v) {
            var audio = this.Audiblizer();
            if (audio) audio.SetNormalizedVolume(v);
        },

        // --- Spotmarks -------------------------------------------------------------------------------

        // The spotmark value of the play head: milliseconds into a video,
        // the frame of a sequence, 1 for a photo.
        spotmarkValue: function (s) {
            var k = this._k;
            if (s.type === k.MEDIA_PHOTO) return 1;
            if (this.isSequence(s)) {
                var count = Number(s.frame_count) || 0;
                return Math.max(0, Math.min(Math.floor(count * this._playhead_location), count - 1));
            }
            return Math.floor(Number(s.duration) * this._playhead_location * 1000);
        },

        // Stores the source's spotmark list in its context record and
        // announces it.
        storeSpotmarks: function (s) {
            var record = this._current_context_metadata[s.kumi];
            if (record) record.spotmarks = s.tags.slice();
            TKA.publish("modelSetSpotmarks", s, true);
        },

        setSpotmark: function (record) {
            var s = this._current_source;
            if (!record || !record.kumi || !s) {
                console.warn("WARNING: attempt to set tag without kumi");
                return;
            }
            var value = this.spotmarkValue(s);
            if (!isFinite(value) || has(s.tags_unsorted, String(value))) return;
            try {
                this.MediaServiceAPI().addMediaSpotmark(record.kumi, value);
            } catch (e) {
                console.error("ERROR! " + e);
            }
            s.tags_unsorted[String(value)] = true;
            s.tags.push(value);
            s.tags.sort(function (a, b) { return a - b; });
            this.storeSpotmarks(s);
            this.report("addSpotmark", s, value);
        },

        removeSpotmark: function (data) {
            var s = this._current_source;
            if (!data || !data.kumi || !s) {
                console.warn("WARNING: attempt to set tag without kumi");
                return;
            }
            var value = Number(data.tagValue);
            try {
                this.MediaServiceAPI().deleteMediaSpotmark(data.kumi, value);
            } catch (e) {
                console.error("ERROR! " + e);
            }
            var at = s.tags.indexOf(value);
            if (at >= 0) s.tags.splice(at, 1);
            delete s.tags_unsorted[String(value)];
            this.storeSpotmarks(s);
        },

        // --- Trimming ---------------------------------------------------------------------------------

        // The writer the player plays: the trimming copy while trimming.
        activePlaylist: function () { return this._trim_playlist || this._playlist; },

        openTrimming: function () {
            var s = this._current_source;
            var player = this.Player();
            if (this._trimming || !s || !this._playlist || !player) return;
            this.stopPlayback();
            this._trim_playlist = this._playlist.clone();
            player.SetPlayList(this._trim_playlist.json(), false, s.frame_aspect_width, s.frame_aspect_height);
            this.rewind();
            this._trimming = true;
            if (this.activeGaugeEntry()) {
                this._kept_telemetry_entry = this._playlist.getTelemetryTrackEntry();
                this.freezeGauges(true);
            }
            this.menu("setTrimModeMenuOptions", true);
            this.report("beginClip", s);
        },

        // {"point_in", "duration"} in seconds: the player loops over them.
        applyEditPoints: function (data) {
            var s = this._current_source;
            var player = this.Player();
            if (!this._trim_playlist || !s || !player || !data) return;
            var pointIn = Number(data.point_in), duration = Number(data.duration);
            if (!isFinite(pointIn) || !isFinite(duration)) return;
            s.clip_duration = duration;
            this._trim_playlist.updateVideoTrackEntry({point_in: pointIn, duration: duration});
            player.SetPlayList(this._trim_playlist.json());
            this.rewind();
        },

        closeTrimming: function (data) {
            if (!this._trimming) return;
            if (!data) {
                console.warn("WARNING: Attempt to stopEdit without edit data");
                return;
            }
            this.stopPlayback();
            this._trimming = false;
            this._trim_playlist = null;
            if (this._freeze_gauges) this.freezeGauges(false);
            this.menu("setTrimModeMenuOptions", false);
            if (data.cancel === true) this.report("cancelClip");
            else this.report("endClip", this._current_source, this.shownGauges());
            if (this._go_to_next_media) {
                this._go_to_next_media = false;
                this.loadNextItem({increment: 1, "delete": false});
                return;
            }
            this.preparePlayback();
            this._kept_telemetry_entry = null;
        },

        // {"frame_index": [...] (optional), "fromSource", "_ui_initiated"}
        requestThumbnails: function (data) {
            data = data || {};
            var s = this._current_source;
            var generator = this.ThumbnailGenerator();
            var playlist = this.activePlaylist();
            if (!s || !generator || !playlist) return;
            this.clearGaugeSelection();
            var frames = Array.isArray(data.frame_index) ? data.frame_index : [this.shownFrame()];
            if (data.fromSource) {
                playlist = playlist.clone();
                playlist.updateVideoTrackEntry({point_in: 0, duration: s.duration});
            }
            var ids = this.queueThumbnails(playlist, frames, !!data._ui_initiated);
            if (data._ui_initiated) this.report("beginPhotoExtraction", s);
            return ids;
        },

        // The frame under the play head, within the playable frames.
        shownFrame: function () {
            var count = Number(this._current_source && this._current_source.playback_frame_count) || 0;
            return this._playhead_frame >= count ? Math.max(0, count - 1) : this._playhead_frame;
        },

        // Asks the thumbnail object for the frames of a writer's document;
        // slot x of the list is frames[x].
        // Returns: the request ids, in slot order.
        queueThumbnails: function (playlist, frames, userAsked) {
            var generator = this.ThumbnailGenerator();
            var name = this.constructor.className;
            generator.clear();
            generator.addPlaylist(playlist.json(), name);
            var ids = frames.map(function (frame, x) {
                this._thumb_counter += 1;
                var id = name + this._thumb_counter;
                generator.queueThumbnailPixmapRequest(id, name, Number(frame), 0);
                this._thumb_requests[id] = {id: x, frame_index: Number(frame), user: userAsked};
                return id;
            }, this);
            this._current_source.thumb_request_length = frames.length;
            return ids;
        },

        onThumbnailReady: function (requestId, jpgBytes) {
            var request = this._thumb_requests[requestId];
            if (!has(this._thumb_requests, requestId)) return;
            delete this._thumb_requests[requestId];
            var s = this._current_source || {};
            var thumbnail = {id: request.id, index: request.frame_index, total: s.thumb_request_length,
                             jpgbytes: jpgBytes};
            TKA.publish("modelPushThumbnails", thumbnail);
            if (this._clip_thumb_request === requestId) {
                this._clip_thumb_request = null;
                TKA.publish("modelStartClipSave", {thumbnail: thumbnail, edit: this._clip_edit, metadata: s});
            }
            if (request.user) this.report("endPhotoExtraction", s, this.shownGauges());
        },

        // --- Saving a clip and grabbing a photo ---------------------------------------------------

        // {"edit": {"point_in", "duration"}}: the middle frame of the
        // stretch (counted from its start, frame 0 of the trimming
        // playlist) and a free name for the naming modal.
        startClipSave: function (data) {
            var s = this._current_source;
            var clips = this.ClipnShare();
            if (!s || !clips) return;
            var edit = data && data.edit ? data.edit : {point_in: s.point_in || 0,
                                                        duration: s.clip_duration || s.duration};
            this._clip_edit = edit;
            var D = Number(s.duration), N = Number(s.frame_count);
            var pointIn = Number(edit.point_in) || 0, duration = Number(edit.duration) || 0;
            var middle = 0;
            if (D > 0 && N > 0) {
                var first = Math.floor(pointIn / D * N), last = Math.floor((pointIn + duration) / D * N);
                middle = Math.max(0, Math.floor((last - first) / 2));
            }
            var ids = this.requestThumbnails({frame_index: [middle]});
            this._clip_thumb_request = ids && ids.length ? ids[0] : null;
            clips.GetUnusedFileName(s.path);
            this.savePendingChanges();
        },

        // Asks the export object for the output path; the answer with this
        // request's id runs then(payload, path) once.
        requestExportPath: function (title, extension, then, payload) {
            var s = this._current_source;
            var clips = this.ClipnShare();
            if (!s || !clips) return;
            this._export_counter += 1;
            var id = this.constructor.className + this._export_counter;
            this._export_paths[id] = {then: then, payload: payload};
            clips.GetExportFilePathFromURL(s.file_path, title, extension, id);
        },

        onExportPathReady: function (path, requestId) {
            if (!has(this._export_paths, requestId)) return;
            var entry = this._export_paths[requestId];
            delete this._export_paths[requestId];
            entry.then.call(this, entry.payload, String(path));
        },

        // {"share", "edit", "title", "custom_export", "custom_export_options"}
        saveEdit: function (data) {
            if (!data || !data.title) return;
            this.requestExportPath(String(data.title), "", this.writeClip, data);
        },

        // The export request of a copy of the writer in use.
        exportRequest: function (playlist) {
            var s = this._current_source;
            var telemetry = this._analytics && typeof this._analytics.getTelemetry === "function"
                ? this._analytics.getTelemetry(s, this.shownGauges()) : {};
            return {shareInfo: [], exportInfo: playlist.data(), exportSource: "player",
                    analyticsInfo: {action_origin_id: this.constructor.className, telemetry: telemetry},
                    sourceKumi: s.kumi};
        },

        writeClip: function (data, path) {
            var s = this._current_source;
            if (!s) return;
            this.stopPlayback();
            this._kept_telemetry_entry = null;
            if (data.edit) this.applyEditPoints(data.edit);
            var custom = data.custom_export === true && data.custom_export_options ? data.custom_export_options : {};
            function pick(key, fallback) { return has(custom, key) ? Number(custom[key]) : Number(fallback); }
            var bitrate = Number(s.bitrate);
            var playlist = this.activePlaylist().clone();
            playlist.addExportPreset({
                export_file_path: path,
                width: pick("width", s.width),
                height: pick("height", s.height),
                frame_rate: pick("rate", s.frame_rate),
                frame_scale: pick("scale", s.frame_scale),
                video_bit_rate: bitrate > 0 ? bitrate : 15000000,
                type: s.type,
                clip_duration: s.clip_duration
            });
            if (this._pending_clip_path) {
                console.warn("WARNING: already clipping path: " + this._pending_clip_path);
                return;
            }
            this._pending_clip_path = path;
            try {
                this.ClipnShare().ClipnShare(JSON.stringify(this.exportRequest(playlist)));
            } catch (e) {
                // Nothing is being written: a later save may go ahead.
                this._pending_clip_path = null;
                this.alert("ERROR! ClipnShare().ClipnShare() failed: " + e);
            }
        },

        // The waiting screen's cancel: the export stops and its file is no
        // longer awaited.
        cancelClipSave: function () {
            this._pending_clip_path = null;
            var clips = this.ClipnShare();
            if (clips) clips.CancelExport();
        },

        // A job that ended without a file (cancelled or failed): a clip or
        // photo waiting for it is given up, so that the next save runs.
        onExportEnded: function (path, status) {
            path = String(path);
            if (this._pending_clip_path && this._pending_clip_path === path) {
                this._pending_clip_path = null;
                if (Number(status) !== 1) console.error("ERROR! clip export failed: " + path);
                TKA.publish("modelFailedClipSave", {status: Number(status)});
            }
            if (this._pending_photo_path && this._pending_photo_path === path) {
                this._pending_photo_path = null;
                if (Number(status) !== 1) console.error("ERROR! photo export failed: " + path);
                TKA.publish("modelFailedExtractFrame", {status: Number(status)});
            }
        },

        // The media service's new records: the clip or photo being written.
        onAddMedia: function (json) {
            var list = parse(json).media;
            if (!Array.isArray(list)) return;
            list.forEach(function (record) {
                if (!record || !record.file_path) return;
                var path = String(record.file_path);
                if (this._pending_clip_path && path === this._pending_clip_path) {
                    this._pending_clip_path = null;
                    this.placeInContext(record);
                    // Trimming ends by moving on to the new clip.
                    this._go_to_next_media = true;
                    TKA.publish("modelCompletedClipSave", {media: record});
                } else if (this._pending_photo_path && path === this._pending_photo_path) {
                    this._pending_photo_path = null;
                    this.placeInContext(record);
                    TKA.publish("modelCompletedExtractFrame", {media: record});
                }
            }, this);
        },

        // A new record right after the current item of the context.
        placeInContext: function (record) {
            record.kumi = record.guid;
            var kumis = this._current_context_kumis;
            var at = this._current_source ? kumis.indexOf(this._current_source.kumi) : -1;
            if (kumis.indexOf(record.kumi) < 0) kumis.splice(at < 0 ? kumis.length : at + 1, 0, record.kumi);
            this._current_context_metadata[record.kumi] = record;
        },

        // {"_ui_initiated"}: the frame under the play head, and a free name
        // beside the source with the extension ".jpg".
        startExtractFrame: function (data) {
            var s = this._current_source;
            var clips = this.ClipnShare();
            if (!s || !clips) return;
            var path = String(s.path || "");
            var name = path.indexOf(".MP4") >= 0 ? path.replace(".MP4", ".jpg") : path.replace(".mp4", ".jpg");
            this.requestThumbnails(data || {});
            clips.GetUnusedFileName(name);
        },

        // {"title"}
        submitExtractFrame: function (data) {
            if (!data || !data.title) return;
            this.requestExportPath(String(data.title), ".jpg", this.writePhoto,
                                   {location: this._playhead_location, frame: this.shownFrame()});
        },

        writePhoto: function (data, path) {
            var s = this._current_source;
            if (!s) return;
            this._pending_photo_path = path;
            var playlist = this.activePlaylist().clone();
            var preset = {
                height: Number(s.height),
                width: Number(s.width),
                frame_rate: Number(this._sync.getValue(this._k.SYNC.FRAME_EXTRACTION_FRAME_RATE)),
                frame_scale: Number(this._sync.getValue(this._k.SYNC.FRAME_EXTRACTION_FRAME_SCALE)),
                point_in_normalized: Number(data.location) || 0
            };
            // The frame itself, in the source's frames from the entry's
            // start, when the player counts in them (it plays a clip at its
            // own rate unless that is far from a standard one); the point
            // stays for a worker that reads only that.
            var player = this.Player();
            var rate = player ? Number(player.GetPlayListFrameRate()) : 0;
            var scale = player ? Number(player.GetPlayListFrameScale()) : 0;
            var own = Number(s.frame_rate) > 0 && Number(s.frame_scale) > 0 && rate > 0 && scale > 0 &&
                Math.abs(scale / rate / (Number(s.frame_scale) / Number(s.frame_rate)) - 1) < 1e-6;
            if (own) {
                preset.point_in_frame_index = Number(data.frame) || 0;
                preset.source_frame_rate = Number(s.frame_rate);
                preset.source_frame_scale = Number(s.frame_scale);
            }
            playlist.addFrameExportPreset(preset);
            playlist.data().export_file_path = path;
            try {
                this.ClipnShare().ClipnShare(JSON.stringify(this.exportRequest(playlist)));
            } catch (e) {
                this._pending_photo_path = null;
                this.alert("ERROR! ClipnShare().ClipnShare() failed: " + e);
            }
        },

        startShare: function () {
            var s = this._current_source;
            var playlist = this.activePlaylist();
            this.stopPlayback();
            var entry = this.activeGaugeEntry() && playlist ? playlist.getTelemetryTrackEntry() : null;
            TKA.publish("modelPublishTelemetry", entry ? {telemetry_entry: entry} : "");
            if (!s || !playlist || !this.ThumbnailGenerator()) return;
            this.queueThumbnails(playlist, [Math.round((Number(s.playback_frame_count) || 0) / 2)], false);
        },

        // --- Moving through the context --------------------------------------------------------------

        // {"increment": +1 or -1, "delete": bool}
        loadNextItem: function (data) {
            data = data || {};
            var increment = Number(data.increment) < 0 ? -1 : 1;
            var kumis = this._current_context_kumis;
            // One item does not move; without a context (nothing shown
            // yet) there is nothing to move to.
            if (kumis.length <= 1) return;
            this.stopPlayback();
            this.savePendingChanges();
            this.reportLeaving();
            this.setActionOrigin(increment > 0 ? "next_button" : "prev_button");
            var index = this._current_source ? kumis.indexOf(this._current_source.kumi) : -1;
            if (index < 0) {
                this.alert("ERROR! current kumi is not in context");
                return;
            }
            var next = index + increment;
            if (next < 0) next = kumis.length - 1;
            else if (next >= kumis.length && !data["delete"]) next = 0;
            var record = this._current_context_metadata[kumis[next]];
            if (next >= kumis.length || !record) {
                TKA.publish(this._k.SWITCH_APP, {target: TKA._MEDIA_PLUGIN_NAME});
                return;
            }
            if (!record.kumi) record.kumi = kumis[next];
            this.cacheMediaItem(record.physical_file_data, record, this.prepareCachedMediaItemForPlayback.bind(this));
        },

        deleteMedia: function (data) {
            try {
                var player = this.Player();
                player.SetPlayList(null);
                player.CloseAllFiles();
                var s = this._current_source;
                var kumis = this._current_context_kumis;
                var index = s ? kumis.indexOf(s.kumi) : -1;
                if (index < 0) {
                    console.error("ERROR! current kumi is not in context, cant delete");
                    return;
                }
                this.MediaServiceAPI().deleteMedia(JSON.stringify(s));
                this.report("deleteMedia", [{file_path: s.file_path, subtype: s.subtype}],
                            data && data.action_origin_id);
                // The rotation of a deleted item is no longer wanted.
                this._pending_rotation = null;
                this._pending_rotation_to_file = false;
                this._gauges_dirty = false;
                // The only item of its context: back to the library, as
                // after the last of a longer one.
                if (kumis.length === 1) {
                    TKA.publish(this._k.SWITCH_APP, {target: TKA._MEDIA_PLUGIN_NAME});
                } else {
                    this.loadNextItem({increment: 1, "delete": true});
                }
                var at = kumis.indexOf(s.kumi);
                if (at >= 0) kumis.splice(at, 1);
                delete this._current_context_metadata[s.kumi];
            } catch (e) {
                console.error("ERROR! on delete " + e);
            }
        },

        chooseSource: function () {
            var path = this.System() && typeof this.System().getSourceFile === "function" ? this.System().getSourceFile() : "";
            if (!path) return;
            var record = {type: this._k.MEDIA_VIDEO, guid: "none", kumi: "none", file_path: String(path), item_count: 1, tags: []};
            this.cacheMediaItem(null, record, this.prepareCachedMediaItemForPlayback.bind(this));
        },

        // --- Rotation and pending changes ------------------------------------------------------------

        rotateMedia: function () {
            var s = this._current_source;
            var k = this._k;
            if (!s) return;
            var rotation = NEXT_ROTATION[NEXT_ROTATION.hasOwnProperty(s.rotation) ? s.rotation : "none"];
            var update = {file_path: s.file_path, rotation: rotation, kumi: s.kumi};
            var record = this._current_context_metadata[s.kumi];
            s.rotation = rotation;
            if (record) record.rotation = rotation;
            var player = this.Player();
            if (s.type === k.MEDIA_PHOTO) {
                player.CloseAllFiles();
                this.Metadata().SetOrientation(s.file_path, ORIENTATION[rotation] || 1);
                TKA.publish("modelSetSource", s, true);
                this.MediaServiceAPI().updateMedia(JSON.stringify(update));
            } else if (s.type === k.MEDIA_VIDEO || this.isSequence(s)) {
                var speed = this._play_speed;
                var location = this._playhead_location;
                if (this._playlist) {
                    this._playlist.updateVideoTrackEntry({rotation: rotation});
                    this.setPlayList();
                    player.SetNormalizedPlayheadLocation(location);
                }
                TKA.publish("modelSetPlayhead", {position: location, reset: false}, true);
                if (speed > 0) player.SetPlaySpeed(speed);
                this._pending_rotation = JSON.stringify(update);
                this._pending_rotation_to_file = s.type === k.MEDIA_VIDEO;
            }
            if (this._analytics) this._analytics.setValue(this._analytics.ROTATED, true);
        },

        // On leaving an item: the rotation into the file and the library,
        // the gauges into the library.
        savePendingChanges: function () {
            var media = this.MediaServiceAPI();
            if (this._pending_rotation) {
                var update = JSON.parse(this._pending_rotation);
                if (this._pending_rotation_to_file) {
                    this.Player().CloseAllFiles();
                    this.Metadata().SetOrientation(update.file_path, ORIENTATION[update.rotation] || 1);
                }
                if (media) media.updateMedia(this._pending_rotation);
                this._pending_rotation = null;
                this._pending_rotation_to_file = false;
            }
            if (this._gauges_dirty) {
                var s = this._current_source;
                var entry = this._playlist ? this._playlist.getTelemetryTrackEntry() : null;
                var gauges = entry && Array.isArray(entry.gauges) ? entry.gauges : "";
                if (media && s)
                    media.updateMedia(JSON.stringify({file_path: s.file_path, telemetry_metadata: JSON.stringify(gauges),
                                                      kumi: s.kumi}));
                this._gauges_dirty = false;
            }
        },

        // --- Cloud items --------------------------------------------------------------------------

        startDownload: function (s) {
            this._downloading_kumi = s.kumi;
            var media = this.MediaServiceAPI();
            if (Number(s.download_status) === this._k.PROXY_NOT_DOWNLOADED) {
                // The sync service holds every transfer while paused, the
                // one asked for here too: it runs until the item is home.
                media.ResumeSync();
                media.downloadCloudMedia(JSON.stringify([s.kumi]));
            }
            TKA.publish("modelDownloadMedia",
                        {downloading_kumis: [s.kumi], media_type: s.type, sub_type: s.subtype, file_total: s.item_count});
        },

        // A cloud item of the context is on this computer now: its record
        // takes the local file, and the current item is played.
        downloaded: function (kumi, path, count, status) {
            var record = this._current_context_metadata[kumi];
            if (!record || !path) return;
            record.file_path = path;
            if (count !== undefined && Number(count) > 0) record.item_count = count;
            record.download_status = status;
            record.is_proxy = false;
            delete record.physical_file_data;
            if (this._downloading_kumi !== kumi || !this._current_source || this._current_source.kumi !== kumi) return;
            this._downloading_kumi = null;
            var media = this.MediaServiceAPI();
            if (media) media.PauseSync();
            var self = this;
            this.cacheMediaItem(null, record, function () { self.preparePlayback(); });
        },

        onMediaSyncStatus: function (json) {
            var status = parse(json);
            if (!status.kumi || !this._current_context_metadata[status.kumi]) return;
            // Only a report that names the local file brings the item home.
            if (Number(status.download_status) === this._k.PROXY_DOWNLOADED && status.path)
                this.downloaded(status.kumi, status.path, status.count, status.download_status);
            var s = this._current_source || {};
            TKA.publish("modelUpdateSync", {
                media_type: s.type, sub_type: s.subtype, kumi: status.kumi, download_status: status.download_status,
                path: status.path, count: status.count, file_count: status.file_count, file_total: status.file_total,
                progress: status.progress, error: status.error
            });
        },

        // The media service's updated records: new dates, and a download
        // that ended (the record local again).
        onUpdateMedia: function (json) {
            var list = parse(json).media;
            if (!Array.isArray(list)) return;
            var self = this;
            list.forEach(function (m) {
                var record = m && self._current_context_metadata[m.guid];
                if (!record) return;
                if (record.date !== m.date) {
                    record.date = m.date;
                    if (self._current_source && self._current_source.kumi === m.guid) self._current_source.date = m.date;
                }
                if (self._downloading_kumi === m.guid && !self.isCloud(m) &&
                    Number(m.download_status) === self._k.PROXY_DOWNLOADED)
                    self.downloaded(m.guid, m.file_path, m.item_count, m.download_status);
            });
        },

        // --- Other operations ------------------------------------------------------------------------

        adjustDateTime: function (data) {
            data = data || {};
            this.MediaServiceAPI().changeMediaDateTime(data.dateTime, JSON.stringify(data.media));
        },

        switchApp: function (data) {
            this.plugin("exitFullScreenPlayer");
            if (!data || data.target !== TKA._HLS_PLUGIN_NAME) this.clearContext();
            this._pending_photo_path = null;
        },

        openInEditor: function (data) {
            if (!data || data.source !== "PLAYER" || !this._current_source) return;
            this.stopPlayback();
            TKA.publish(this._k.SWITCH_APP, {target: TKA._STORY_PLUGIN_NAME,
                                             data: {source: "PLAYER", media: [this._current_source.kumi]}}, true);
            this.report("beginOpenZevidazaraz", this.constructor.className, false);
        },

        changeEffects: function (data) {
            if (!this._playlist || !data) return;
            var effects = this._playlist.effects();
            var geometryOn = effects.geometry && Number(effects.geometry.enable) === 1;
            if (!geometryOn && (has(data, "horizontal_geometry") || has(data, "vertical_geometry"))) return;
            this._playlist.updateVideoTrackEntry(data);
            var at = this._playlist.currentIndices();
            var player = this.Player();
            player.SetMetaData(at.track, at.entry, JSON.stringify({effects: this._playlist.effects()}));
            player.RefreshVideo();
        },

        // CLICK_MENU {"action": {"objectName", "checked"}}
        clickMenu: function (data) {
            var action = data && data.action ? data.action : {};
            var s = this._current_source;
            var player = this.Player();
            switch (action.objectName) {
                case "RESTART": {
                    var speed = this._play_speed;
                    if (speed !== 0) this.stopPlayback();
                    player.SetNormalizedPlayheadLocation(0);
                    this._playhead_location = 0;
                    TKA.publish("modelSetPlayhead", {position: 0, reset: speed === 0});
                    if (speed !== 0) {
                        this._play_speed = speed;
                        player.SetPlaySpeed(speed);
                    }
                    break;
                }
                case "FORWARD":
                    this.stepFrame(1);
                    break;
                case "BACKWARD":
                    this.stepFrame(-1);
                    break;
                case "LOOP":
                    this.Settings().SetLoopMediaPlayback(!!action.checked);
                    break;
                case "NEXT_ITEM":
                    this.loadNextItem({increment: 1, "delete": false});
                    break;
                case "PREV_ITEM":
                    this.loadNextItem({increment: -1, "delete": false});
                    break;
                case "FULLSCREEN":
                    this.plugin("toggleFullScreenPlayer");
                    break;
                case "GOTO_MEDIA":
                    this.plugin("exitFullScreenPlayer");
                    this.stopPlayback();
                    TKA.publish(this._k.SWITCH_APP, {target: TKA._MEDIA_PLUGIN_NAME,
                                                     action_origin_id: this.constructor.className,
                                                     data: {event: this._k.SCROLL_TO_MEDIA, payload: {kumi: s && s.kumi}}});
                    break;
                case "INFO":
                    this.stopPlayback();
                    TKA.publish("userShowInfo", {caller: this.constructor.className, media: s});
                    break;
                case "DELETE":
                    TKA.publish("userClickDeleteMenu", {media: {media: s}, action_origin_id: "delete_menu_item"});
                    break;
                case "ROTATE":
                    this.rotateMedia();
                    break;
                case "ADJUST":
                    TKA.publish("userDisplayAdjustDateTime", {});
                    break;
                default:
                    break;
            }
        }
    });
});
