// KavroStoryModel: the story's source media. It opens the storyteller with
// the media another plug-in hands over (a list, or an import batch), keeps
// the story state's source list in step with the media library, corrects
// the records of photos, bursts, time lapses and videos so that every
// source has a duration and frame counts, gets cloud proxies downloaded,
// asks for thumbnails, and publishes the getters through which the other
// models read source metadata. Once the sources and the music are both
// ready it restores the saved story.
KavroApp.createClass("child", "KavroStoryModel", function (TKA) {
    var Base = TKA.KavroModel;
    var REQUEST_ID = "KavroStoryModel";
    var RECENTLY_ADDED = "RECENTLY_ADDED";
    // The storyteller session of the analytics object.
    var ANALYTICS_SESSION = "KavroStoryAnalytics";
    var PHOTO_SCALE = 30000;
    var BURST_RATE = 15000;
    var FAST_LAPSE_RATE = 1001;
    var FAST_LAPSE_FROM = 100;
    var THUMB_WIDTH = 400;
    var THUMB_HEIGHT = 300;

    var has = TKA.has;

    function constants() {
        var k = {};
        [TKA._k, TKA.KavroMediaConstants, TKA.KavroStoryConstants].forEach(function (source) {
            if (!source) return;
            Object.keys(source).forEach(function (key) { k[key] = source[key]; });
        });
        return k;
    }

    function parse(text, context) {
        return TKA.parseJson(text, function (reason) { console.error("KavroStoryModel: " + context + " " + reason); });
    }

    function copy(value) { return JSON.parse(JSON.stringify(value)); }

    function isCloud(record) { return typeof record.file_path === "string" && record.file_path.indexOf("http") >= 0; }

    function positive(value) {
        var n = Number(value);
        return isFinite(n) && n > 0 ? n : 0;
    }

    function emptyStatistics() {
        return {
            count: 0, bytes_total: 0, bytes_max: 0, bytes_min: 0, duration_total: 0, duration_max: 0,
            duration_min: 0, stills: 0, videos: 0, bursts: 0, video_time_lapses: 0, photo_time_lapses: 0,
            chaptered: 0, looping: 0, clips: 0, edits: 0, exports: 0, extracts: 0
        };
    }

    return Base.extend({
        init: function () {
            Base.prototype.init.call(this);
            var k = this._k = constants();
            this._metadata = {};
            this._selected = [];
            this._added = [];
            this._storyReady = false;
            this._musicReady = false;
            this._restored = false;
            this._storyboard = null;
            this._player = null;
            this._thumbSequence = -1;
            // Each media-set request has an id of its own: an answer to an
            // earlier one (the service answers in turn) would drop the
            // sources added since.
            this._setSequence = 0;
            this._setRequest = null;
            this._sync = typeof TKA.SynchronousChannel === "function" ? TKA.SynchronousChannel() : null;
            this._analytics = null;
            try {
                if (typeof TKA.KavroStoryAnalytics === "function") this._analytics = new TKA.KavroStoryAnalytics();
            } catch (e) {
                console.error("KavroStoryModel: no analytics: " + e);
            }
            var self = this;
            this._getters = {
                getAllMetadata: function () { return copy(self._metadata); },
                getItemMetadata: function (id) { return has(self._metadata, id) ? copy(self._metadata[id]) : {}; },
                getFileMetadata: function (path) { return self.getFileMetadata(path); },
                requestThumbnailPixmap: function (request) { return self.requestThumbnailPixmap(request); },
                addMediaSpotmark: function (id, value) {
                    var media = self.MediaServiceAPI();
                    if (media) media.addMediaSpotmark(id, value);
                },
                dirty: [],
                getSelectedMedia: function () { return self._selected; },
                getAddedMedia: function () { return self._added; },
                getStoryAnalytics: function () { return self._analytics; }
            };
            this.connectServices();
            this.subscribeTopics();
            this.systemReady("KavroStoryModel");
        },

        connectServices: function () {
            var media = this.MediaServiceAPI();
            this.connectSignal(media, "MediaInfo", this.onBatch);
            this.connectSignal(media, "MediaSet", this.onMediaSet);
            this.connectSignal(media, "UpdateMedia", this.onUpdateMedia);
            this.connectSignal(media, "RemoveMedia", this.onRemoveMedia);
            this.connectSignal(media, "MediaSyncStatus", this.onSyncStatus);
            var plugin = this.Plugin();
            this.connectSignal(plugin, "onPluginShow", this.onPluginShow);
            this.connectSignal(plugin, "onPluginHide", function () {
                TKA.publish(this._k.PLUGIN_IS_HIDDEN || "pluginIsHidden", {});
            });
            this.connectSignal(plugin, "thumbnailGenerationReady", function (id, bytes) {
                TKA.publish(this._k.THUMBNAIL_PIXMAP_READY, {id: id, jpgbytes: bytes});
            });
        },

        subscribeTopics: function () {
            var k = this._k;
            this.subscribe(k.RESET, this.onReset);
            this.subscribe(k.REMOVE_ITEM, function (data) {
                if (data && data.confirmed === true && data.kumi !== undefined) delete this._metadata[data.kumi];
            });
            this.subscribe(k.CHANGE_TRACK, function () {
                this._musicReady = true;
                this.restoreWhenReady();
            });
            this.subscribe(k.USER_DOWNLOAD_MEDIA, function (data) {
                var media = this.MediaServiceAPI();
                if (media && data && data.kumi !== undefined) media.downloadCloudMedia(JSON.stringify([data.kumi]));
            });
            this.subscribe(k.CLEAR_SOURCE_BIN, function () {
                var order = this._storyboard && typeof this._storyboard.getMomentsOrder === "function"
                    ? this._storyboard.getMomentsOrder() : [];
                TKA.publish(k.RESET, {confirmed: !(order && order.length)});
            });
            this.subscribe(k.STORYBOARD_MODEL_READY, function (getters) { this._storyboard = getters || null; });
            this.subscribe(k.PLAYER_MODEL_READY, function (getters) { this._player = getters || null; });
            this.subscribe(k.USER_VIEW_TUTORIALS, function () {
                this.report("clickTutorial", this.report("getSession", ANALYTICS_SESSION), REQUEST_ID);
            });
        },

        state: function (name) {
            var s = TKA.KavroStoryState;
            if (!s || typeof s[name] !== "function") return undefined;
            return s[name].apply(s, Array.prototype.slice.call(arguments, 1));
        },

        sources: function () {
            var list = this.state("getSourceKumis");
            return Array.isArray(list) ? list : [];
        },

        report: function (name) {
            var a = this._analytics;
            if (!a || typeof a[name] !== "function") return undefined;
            try {
                return a[name].apply(a, Array.prototype.slice.call(arguments, 1));
            } catch (e) {
                console.error("KavroStoryModel: analytics " + name + " failed: " + e);
                return undefined;
            }
        },

        // Each announcement carries its own copy of the getters: delivery
        // waits for the next pass of the event loop, and a later
        // announcement's dirty list must not reach an earlier one's
        // subscribers (a full announcement read as an update renders no rows).
        publishGetters: function (dirty) {
            var getters = {};
            for (var name in this._getters) {
                if (has(this._getters, name)) getters[name] = this._getters[name];
            }
            getters.dirty = dirty || [];
            TKA.publish(this._k.MEDIA_MODEL_READY, getters);
        },

        // --- Opening ------------------------------------------------------------------

        onPluginShow: function (json) {
            var data = parse(json, "show request") || {};
            if (typeof data !== "object") data = {};
            if (data.uuid !== undefined) this.report("setSession", ANALYTICS_SESSION, data.uuid);
            var media = this.MediaServiceAPI();
            if (data.batchId !== undefined) {
                if (media) media.getMediaForBatchId(REQUEST_ID, String(data.batchId));
            } else {
                if (data.source === RECENTLY_ADDED && this.sources().length) data.media = [];
                this.addMedia(data);
            }
            var share = this.ShareServiceAPI();
            if (share && typeof share.PauseUploads === "function") share.PauseUploads();
            if (media && typeof media.PauseSync === "function") media.PauseSync();
        },

        onBatch: function (text) {
            var answer = parse(text, "batch answer");
            if (!answer || answer.request_id !== REQUEST_ID) return;
            var k = this._k;
            var ids = (Array.isArray(answer.media) ? answer.media : [])
                .filter(function (r) { return r && r.type === k.MEDIA_VIDEO; })
                .map(function (r) { return r.guid; });
            this.addMedia({media: ids, source: "BATCH"});
        },

        addMedia: function (data) {
            this._selected = Array.isArray(data.selectedMedia) ? data.selectedMedia : [];
            this._added = Array.isArray(data.media) ? data.media : [];
            var list = [];
            this._added.concat(this.sources()).forEach(function (id) {
                if (typeof id === "string" && list.indexOf(id) < 0) list.push(id);
            });
            for (var i = list.length - 1; i >= 0; --i) this.state("addSourceKumi", list[i]);
            var media = this.MediaServiceAPI();
            this._setRequest = REQUEST_ID + "Set" + String(++this._setSequence);
            if (media) media.getMediaSet(this._setRequest, JSON.stringify(list));
        },

        onMediaSet: function (text) {
            var answer = parse(text, "metadata answer");
            if (!answer || answer.request_id !== this._setRequest) return;
            var records = (Array.isArray(answer.media) ? answer.media : []).filter(function (r) {
                return r && typeof r === "object" && typeof r.guid === "string";
            });
            var found = {};
            records.forEach(function (r) { found[r.guid] = true; });
            var self = this;
            this.sources().slice().forEach(function (id) {
                if (!has(found, id)) self.state("removeItem", {kumi: id, confirmed: true});
            });
            var stats = emptyStatistics();
            var downloads = [];
            var thumbs = this.Thumbnails();
            records.forEach(function (record) {
                self.correct(record, false);
                if (!isCloud(record)) {
                    if (thumbs) thumbs.addPlaylistSource(record.file_path);
                } else if (Number(record.download_status) === self._k.PROXY_NOT_DOWNLOADED) {
                    downloads.push(record.guid);
                }
                self._metadata[record.guid] = record;
                self.checkThumbnails(record);
                self.count(stats, record);
            });
            var media = this.MediaServiceAPI();
            if (downloads.length && media) media.downloadCloudMedia(JSON.stringify(downloads.reverse()));
            this.state("saveState");
            this.publishGetters([]);
            this._storyReady = true;
            this.restoreWhenReady();
            this.reportOpening(stats, records.length ? "" : "Invalid file(s).");
        },

        // --- Corrections --------------------------------------------------------------

        isPhoto: function (record) {
            var k = this._k;
            return record.type === k.MEDIA_PHOTO || record.type === k.MEDIA_BURST || record.type === k.MEDIA_TIMELAPSE;
        },

        isBurst: function (record) {
            return record.subtype === this._k.MEDIA_BURST || record.type === this._k.MEDIA_BURST;
        },

        isPhotoLapse: function (record) {
            var k = this._k;
            return this.isPhoto(record) && (record.subtype === k.MEDIA_TIMELAPSE || record.type === k.MEDIA_TIMELAPSE);
        },

        // The correction rules, on first load and (update true) on updates.
        correct: function (record, update) {
            if (this.isPhoto(record)) {
                record.frame_count = record.item_count;
                record.frame_scale = PHOTO_SCALE;
                if (this.isBurst(record)) record.frame_rate = BURST_RATE;
                else if (this.isPhotoLapse(record))
                    record.frame_rate = Number(record.item_count) >= FAST_LAPSE_FROM ? FAST_LAPSE_RATE : BURST_RATE;
                var seconds = Number(record.frame_count) * Number(record.frame_rate) / Number(record.frame_scale);
                record.duration = isFinite(seconds) && seconds > 0 ? seconds : 1;
            } else if (record.type === this._k.MEDIA_VIDEO) {
                var file = null;
                if (!positive(record.duration)) {
                    file = this.getFileMetadata(record.file_path);
                    var length = Number(file.num_frames) * Number(file.frame_rate) / Number(file.frame_scale);
                    if (isFinite(length) && length > 0) record.duration = length;
                }
                if (update && record.frame_count === undefined) {
                    file = file || this.getFileMetadata(record.file_path);
                    record.frame_count = file.num_frames;
                }
            }
            if (update) record.frame_scale = PHOTO_SCALE;
            return record;
        },

        // The file's "num_frames", "frame_rate" and "frame_scale": from the
        // synchronous channel when it answers them, else read at once
        // through the media metadata object.
        getFileMetadata: function (path) {
            var data = this._sync ? this._sync.getValue("FILE_METADATA", [path]) : undefined;
            if (data && typeof data === "object") return data;
            var reader = this.MediaMetadata();
            if (!reader || typeof path !== "string" || !path || /^http/i.test(path)) return {};
            reader.Metadata(path);
            return {num_frames: reader.num_frames, frame_rate: reader.frame_rate, frame_scale: reader.frame_scale};
        },

        getNumFrames: function (id) {
            var record = this._metadata[id];
            if (!record) return undefined;
            if (record.num_frames === undefined) record.num_frames = this.getFileMetadata(record.file_path).num_frames;
            return record.num_frames;
        },

        // Sequences and videos with at most one thumbnail get theirs made by
        // the media service (local files only).
        checkThumbnails: function (record) {
            var sequence = !this.isPhoto(record) || this.isBurst(record) || this.isPhotoLapse(record);
            var thumbs = Array.isArray(record.thumbs) ? record.thumbs.length : 0;
            if (!sequence || thumbs > 1 || isCloud(record)) return;
            record.generateThumbs = true;
            var media = this.MediaServiceAPI();
            if (media) media.updateMedia(JSON.stringify(record));
        },

        // --- Opening statistics ---------------------------------------------------

        count: function (stats, record) {
            var k = this._k;
            var bytes = positive(record.file_size);
            var seconds = positive(record.duration);
            var first = stats.count === 0;
            stats.count += 1;
            stats.bytes_total += bytes;
            stats.bytes_max = Math.max(stats.bytes_max, bytes);
            stats.bytes_min = first ? bytes : Math.min(stats.bytes_min, bytes);
            stats.duration_total += seconds;
            stats.duration_max = Math.max(stats.duration_max, seconds);
            stats.duration_min = first ? seconds : Math.min(stats.duration_min, seconds);
            var subtype = record.subtype;
            if (this.isBurst(record)) stats.bursts += 1;
            else if (this.isPhotoLapse(record)) stats.photo_time_lapses += 1;
            else if (this.isPhoto(record)) stats.stills += 1;
            else if (subtype === k.MEDIA_TIMELAPSE) stats.video_time_lapses += 1;
            else stats.videos += 1;
            if (subtype === "chaptered") stats.chaptered += 1;
            if (subtype === "looping") stats.looping += 1;
            if (subtype === k.MEDIA_CLIP) stats.clips += 1;
            if (subtype === k.MEDIA_EDIT) stats.edits += 1;
            if (subtype === k.MEDIA_EXPORT) stats.exports += 1;
            if (subtype === "extracted") stats.extracts += 1;
        },

        reportOpening: function (s, error) {
            var text = function (n) { return String(Math.round(n)); };
            var average = s.count ? s.duration_total / s.count : 0;
            this.report("endOpenZevidazaraz", text(s.count), text(s.bytes_total), String(average),
                        String(s.duration_max), String(s.duration_min), String(s.duration_total), text(s.bytes_max),
                        text(s.bytes_min), text(s.stills), text(s.videos), text(s.bursts), text(s.video_time_lapses),
                        text(s.photo_time_lapses), text(s.chaptered), text(s.looping), text(s.clips), text(s.edits),
                        text(s.exports), text(s.extracts), error);
        },

        // --- Updates ------------------------------------------------------------------

        onUpdateMedia: function (text) {
            var answer = parse(text, "media update");
            if (!answer || !Array.isArray(answer.media)) return;
            var k = this._k;
            var dirty = [];
            var self = this;
            answer.media.forEach(function (record) {
                if (!record || typeof record !== "object" || !has(self._metadata, record.guid)) return;
                if (record.state === (k.AVAILABLE || "available")) {
                    self._metadata[record.guid] = self.correct(record, true);
                    dirty.push(record.guid);
                } else {
                    TKA.publish(k.REMOVE_MEDIA, {kumi: record.guid});
                }
            });
            if (dirty.length) this.publishGetters(dirty);
        },

        onRemoveMedia: function (text) {
            var answer = parse(text, "media removal");
            if (!answer) return;
            var list = Array.isArray(answer.media) ? answer.media : [answer.media];
            var sources = this.sources();
            var k = this._k;
            list.forEach(function (record) {
                if (record && sources.indexOf(record.guid) >= 0) TKA.publish(k.REMOVE_MEDIA, {kumi: record.guid});
            });
        },

        onSyncStatus: function (text) {
            var status = parse(text, "download progress");
            if (!status || !has(this._metadata, status.kumi)) return;
            var record = this._metadata[status.kumi];
            if (status.path) record.file_path = status.path;
            record.download_status = status.download_status;
            if (Number(status.download_status) === this._k.PROXY_DOWNLOADED) {
                this.checkThumbnails(record);
                var thumbs = this.Thumbnails();
                if (thumbs) thumbs.addPlaylistSource(record.file_path);
            }
            TKA.publish(this._k.UPDATE_SYNC, {
                kumi: status.kumi, download_status: status.download_status, path: status.path, count: status.count,
                progress: status.progress, error: status.error
            });
        },

        // --- Thumbnails ---------------------------------------------------------------

        requestThumbnailPixmap: function (request) {
            var record = this._metadata[request.kumi] || {};
            var thumbs = this.Thumbnails();
            var player = this._player;
            if (player && thumbs) {
                var playlist = typeof player.getSourceBinPlaylist === "function"
                    ? player.getSourceBinPlaylist(request.kumi) : undefined;
                if (!playlist && typeof player.generateSourceBinPlaylist === "function")
                    playlist = player.generateSourceBinPlaylist(request.kumi);
                if (playlist) {
                    // The preview model hands over its playlist writer; its
                    // document is what the thumbnail thread reads.
                    var json = typeof playlist === "string" ? playlist
                        : typeof playlist.json === "function" ? playlist.json() : JSON.stringify(playlist);
                    var preset = (parse(json, "source playlist") || {}).playback_preset || {};
                    if (Number(preset.width) * 3 === Number(preset.height) * 4 && Number(preset.height) > 0)
                        thumbs.addPlaylist(json, record.file_path, THUMB_HEIGHT, THUMB_WIDTH);
                    else
                        thumbs.addPlaylist(json, record.file_path);
                }
            }
            this._thumbSequence += 1;
            var id = REQUEST_ID + String(this._thumbSequence);
            window.setTimeout(function () {
                if (thumbs) thumbs.queueThumbnailPixmapRequest(id, record.file_path, request.frame, 0);
            }, 0);
            return id;
        },

        // --- Reset and restore --------------------------------------------------------

        onReset: function (data) {
            if (!data || data.confirmed !== true || data.storyboard_only) return;
            this._metadata = {};
            var thumbs = this.Thumbnails();
            if (thumbs) thumbs.clear();
            this.report("beginExitZevidazaraz", data.referer);
            TKA.publish(this._k.USER_VIEW_MEDIA || "userViewMedia",
                        {target: TKA._MEDIA_PLUGIN_NAME, referer: REQUEST_ID});
        },

        restoreWhenReady: function () {
            if (!this._storyReady || !this._musicReady || this._restored) return;
            this._restored = true;
            this.state("restore");
            TKA.publish(this._k.STORY_STATE_RESTORED, {});
        }
    });
});
