// KavroMediaModel2: the media library's model of media. It asks
// "KavroMediaService" for the whole library, the recently added media and
// the exports, keeps every record in a cache (kumi -> record), files each
// kumi under its creation day and its import day, and keeps three ordered
// lists of kumis, newest first: all media, recently added (the latest
// import day only, without cloud proxies) and exports. The views get the
// lists through the getters published on "modelPushMedia"; a cache whose
// JSON text did not change is not published again.
//
// It also carries out what the user asks of media: opening them in the
// player, the HLS player or the storyteller, deleting, downloading and
// re-dating them, the watch-folder requests, the host menu's items, and it
// passes camera unplugs during import and delete on to the page.
//
// Day sets are objects of kumis in insertion order; sorting is stable, so
// kumis with equal stamps keep the order in which they joined their day.
KavroApp.createClass("child", "KavroMediaModel2", function (TKA) {
    var Base = TKA.KavroModel;

    var IMPORT_DATE = "import";
    var CAPTURE_DATE = "capture";
    var REQUEST_ID = "KavroMediaModel2";
    var ALERT_ID = "MS100";
    var SCHEMA_ALERT = "ERROR! JSON schema is missing expected values";
    var MAX_RECENTLY_ADDED = 50;
    var DEVICE_ERROR_OFFSET = 11000;
    var CAMERA_UNPLUGGED = DEVICE_ERROR_OFFSET + 18;
    var REQUEST_KINDS = ["MediaInfo", "RecentMedia", "ExportMedia", "AddMedia"];

    var has = TKA.has;
    var newMap = function () { return Object.create(null); };

    function parse(text) {
        return TKA.parseJson(text, function (reason) { console.error("KavroMediaModel2: a reply " + reason); });
    }

    // The kumi of a list entry: a kumi, or a record with "kumi" or "guid".
    function kumiOf(entry) {
        if (typeof entry === "string") return entry;
        if (!entry || typeof entry !== "object") return "";
        var kumi = entry.kumi !== undefined ? entry.kumi : entry.guid;
        return typeof kumi === "string" ? kumi : "";
    }

    function startsWithHttp(path) {
        return typeof path === "string" && path.substring(0, 4).toLowerCase() === "http";
    }

    // A stable sort of kumis, newest stamp first.
    function sortByStamp(kumis, metadata, field) {
        var key = field === IMPORT_DATE ? "import_date_unformatted" : "date_unformatted";
        var stamp = function (kumi) {
            var record = metadata[kumi];
            var value = record ? record[key] : "";
            return value === undefined || value === null ? "" : String(value);
        };
        return kumis.map(function (kumi, index) { return {kumi: kumi, stamp: stamp(kumi), index: index}; })
            .sort(function (a, b) {
                if (a.stamp !== b.stamp) return a.stamp < b.stamp ? 1 : -1;
                return a.index - b.index;
            })
            .map(function (entry) { return entry.kumi; });
    }

    // The kumis of a day map (day -> set), days newest first, each day's
    // kumis sorted by the field's stamp, newest first.
    function sortDayMap(map, metadata, field) {
        var out = [];
        Object.keys(map).sort().reverse().forEach(function (day) {
            out = out.concat(sortByStamp(Object.keys(map[day]), metadata, field));
        });
        return out;
    }

    function addToDay(map, day, kumi) {
        if (!has(map, day)) map[day] = newMap();
        map[day][kumi] = true;
    }

    function dropFromDay(map, day, kumi) {
        if (!has(map, day)) return;
        delete map[day][kumi];
        if (!Object.keys(map[day]).length) delete map[day];
    }

    function dropFromList(list, kumi) {
        var at = list.indexOf(kumi);
        if (at >= 0) list.splice(at, 1);
    }

    return Base.extend({
        init: function () {
            Base.prototype.init.call(this);
            var k = this._k = window.jQuery.extend({}, TKA._k, TKA.KavroMediaConstants);
            this._metadata = newMap();
            this._dateMap = newMap();
            this._importMap = newMap();
            this._allMedia = [];
            this._recentlyAdded = [];
            this._exports = [];
            this._selection = [];
            this._serviceReady = false;
            this._fingerprint = null;
            this._currentView = k.ALL_MEDIA;
            this._currentFilter = k.NO_FILTER;
            this._activeRequests = {initialized: false};
            this._askedAt = 0;
            var self = this;
            REQUEST_KINDS.forEach(function (kind) {
                var map = newMap();
                map.startup = false;
                map[REQUEST_ID] = false;
                self._activeRequests[kind] = map;
            });
            this._activeRequests.AddMedia.automatic = true;
            this._sessionId = "";
            this._sync = TKA.SynchronousChannel();
            this._analytics = null;
            try {
                if (typeof TKA.KavroMediaAnalytics === "function") this._analytics = new TKA.KavroMediaAnalytics();
            } catch (e) {
                console.error("KavroMediaModel2: no analytics: " + e);
            }
            this._getters = {
                all_media: function () { return self._allMedia.slice(); },
                recently_added: function () { return self._recentlyAdded.slice(); },
                montara_exports: function () { return self._exports.slice(); },
                metadata: function () { return self.metadataCopy(); },
                item: function (kumi) { return self.item(kumi); },
                visible_items: function (list, filter, forceExcludeUnavailable) {
                    return self.visible_items(list, filter, forceExcludeUnavailable);
                }
            };
            this.connectServices();
            this.subscribeTopics();
            this.systemReady("KavroMediaModel2");
        },

        // --- Wiring -----------------------------------------------------------

        connectServices: function () {
            var media = this.MediaServiceAPI();
            var k = this._k;
            this.connectSignal(media, "ServiceReady", this.onServiceReady);
            this.connectSignal(media, "MediaInfo", function (text) { this.onAnswer("MediaInfo", text, true); });
            this.connectSignal(media, "RecentMedia", function (text) { this.onAnswer("RecentMedia", text, false); });
            this.connectSignal(media, "ExportMedia", function (text) { this.onAnswer("ExportMedia", text, false); });
            this.connectSignal(media, "AddMedia", this.onAddMedia);
            this.connectSignal(media, "UpdateMedia", this.onUpdateMedia);
            this.connectSignal(media, "RemoveMedia", function (text) {
                var payload = parse(text);
                if (payload !== null) this.removeFromCache(payload);
            });
            this.connectSignal(media, "MediaSyncStatus", this.onSyncStatus);
            this.connectSignal(this.FolderServiceAPI(), "GetWatchFoldersListResponse", function (text) {
                var list = parse(text);
                if (list !== null) TKA.publish(k.MODEL_PUBLISH_WATCH_FOLDER_DATA, list);
            });
            var device = this.DeviceServiceAPI();
            this.connectSignal(device, "ImportFinish", function (text) {
                this.onDeviceFinish(text, k.MODEL_FINISH_ERROR_IMPORT);
            });
            this.connectSignal(device, "DeleteFinish", function (text) {
                this.onDeviceFinish(text, k.MODEL_FINISH_DELETE_ERROR);
            });
            var plugin = this.Plugin();
            this.connectSignal(plugin, "onPluginShow", this.onPluginShow);
            this.connectSignal(plugin, "onStartShutdown", this.onStartShutdown);
        },

        subscribeTopics: function () {
            var k = this._k;
            var viewChange = function (data) {
                if (data && data.view !== undefined) this._currentView = data.view;
                if (data && data.filter !== undefined) this._currentFilter = data.filter;
                this.enableSelectAll();
            };
            this.subscribe(k.USER_CHANGE_FILTER, viewChange);
            this.subscribe(k.USER_CHANGE_VIEW, viewChange);
            this.subscribe(k.AUTH_TRANSITION, function (data) {
                if (data && data.logged_in === true && this._serviceReady && !this._activeRequests.initialized)
                    this.requestMedia();
            });
            this.subscribe(k.NETWORK_AVAILABLE, this.onNetworkAvailable);
            // The service may have announced itself before this page was
            // there to hear it: once the page's components are made, the
            // media object is asked.
            this.subscribe(TKA._k.PLUGIN_READY, function () {
                if (!this._serviceReady && this.readyAnnouncements() > 0) this.onServiceReady();
            });
            this.subscribe(k.USER_CLICK_ALERT_CTA, function (data) {
                var alert = data && (data.alert_id !== undefined ? data : data.alert);
                if (!alert || alert.alert_id !== ALERT_ID) return;
                var ctas = alert.cta_list || alert.ctas || alert.cta || (data && data.cta);
                var first = Array.isArray(ctas) ? ctas[0] : ctas;
                TKA.publish(k.SCROLL_TO_MEDIA, {kumi: first ? first.context : undefined});
            });
            this.subscribe(k.USER_SELECT_THUMBNAILS, function (data) {
                this._selection = data && Array.isArray(data.media) ? data.media : [];
                this.callMenu("selectThumbnails", [JSON.stringify(this._selection)]);
            });
            this.subscribe(k.USER_OPEN_MEDIA, this.openMedia);
            this.subscribe(k.USER_OPEN_MEDIA_IN_EDITOR, this.openInEditor);
            this.subscribe(k.USER_DELETE_MEDIA, this.deleteMedia);
            this.subscribe(k.USER_DOWNLOAD_MEDIA, this.downloadMedia);
            this.subscribe(k.USER_ADJUST_DATE_TIME, function (data) {
                var media = this.MediaServiceAPI();
                if (media && data) media.changeMediaDateTime(String(data.dateTime), JSON.stringify(data.media || []));
            });
            this.subscribe(k.USER_EDIT_WATCH_FOLDERS, function () {
                var folders = this.FolderServiceAPI();
                if (folders) folders.GetWatchFolderListRequest();
            });
            this.subscribe(k.USER_START_INDEXING_WATCH_FOLDERS, function (path) {
                var folders = this.FolderServiceAPI();
                if (folders && typeof path === "string") folders.IndexWatchFolder(path);
            });
            this.subscribe(k.USER_CANCEL_ADD_MEDIA, function (folder) {
                try {
                    this.FolderServiceAPI().DeleteWatchFolder(folder.watch_reference_number);
                } catch (e) {
                    console.error("ERROR: " + e);
                }
            });
            this.subscribe(k.CLICK_MENU, this.onMenu);
        },

        // A host menu call, when the host offers it.
        callMenu: function (name, args) {
            var menu = this.Menu();
            if (menu && typeof menu[name] === "function") return menu[name].apply(menu, args || []);
            return undefined;
        },

        // An analytics report, when the analytics object offers it.
        report: function (name) {
            var a = this._analytics;
            if (!a || typeof a[name] !== "function") return undefined;
            try {
                return a[name].apply(a, Array.prototype.slice.call(arguments, 1));
            } catch (e) {
                console.error("KavroMediaModel2: analytics " + name + " failed: " + e);
                return undefined;
            }
        },

        syncValue: function (key, args) { return this._sync.getValue(this._k.SYNC[key] || key, args); },

        // --- Requests and answers ------------------------------------------------

        onServiceReady: function () {
            var first = !this._serviceReady;
            this._serviceReady = true;
            // A request still unanswered after a newer announcement than
            // the one it was made at went to a service that has gone since
            // (its announcement was kept on the bus): the new one is asked.
            var unanswered = this._activeRequests.initialized && this._activeRequests.MediaInfo[REQUEST_ID] === true &&
                             this.readyAnnouncements() > this._askedAt;
            if ((first && !this._activeRequests.initialized) || unanswered) this.requestMedia();
        },

        // The media object's count of ready announcements (0 without one).
        readyAnnouncements: function () {
            var media = this.MediaServiceAPI();
            return media && typeof media.readyAnnouncements === "function" ? Number(media.readyAnnouncements()) : 0;
        },

        requestMedia: function () {
            var media = this.MediaServiceAPI();
            if (!media) return;
            var active = this._activeRequests;
            active.initialized = true;
            this._askedAt = this.readyAnnouncements();
            active.MediaInfo[REQUEST_ID] = true;
            active.RecentMedia[REQUEST_ID] = true;
            active.ExportMedia[REQUEST_ID] = true;
            media.getAllMedia(REQUEST_ID);
            media.getRecentlyAdded(REQUEST_ID);
            media.getMontaraExports(REQUEST_ID);
        },

        // Whether an answer of the kind under this request id is taken; each
        // request is answered once, added media stay open.
        acceptRequest: function (kind, id) {
            var map = this._activeRequests[kind];
            var key = String(id);
            if (!has(map, key)) map[key] = false;
            if (!map[key]) return false;
            if (kind !== "AddMedia") map[key] = false;
            return true;
        },

        onAnswer: function (kind, text, counting) {
            var payload = parse(text);
            if (!payload || !this.acceptRequest(kind, payload.request_id)) return;
            this.addToCache(payload, counting);
            if (kind === "MediaInfo") this.report("beginHalvane");
            this.publish();
        },

        onAddMedia: function (text) {
            var payload = parse(text);
            if (!payload || !this.acceptRequest("AddMedia", payload.request_id)) return;
            this.addToCache(payload, false);
            this.publish();
            var first = Array.isArray(payload.media) ? payload.media[0] : null;
            if (first && this.isExportKind(first.subtype)) {
                var media = this.MediaServiceAPI();
                this._activeRequests.ExportMedia[REQUEST_ID] = true;
                if (media) media.getMontaraExports(REQUEST_ID);
            }
        },

        // --- The cache ------------------------------------------------------------

        isExportKind: function (subtype) {
            var k = this._k;
            return subtype === k.MEDIA_EXPORT || subtype === k.MEDIA_CLIP || subtype === k.MEDIA_EDIT;
        },

        // The entry fields of a record: kumi, the stamps as received and as
        // days, the type (bursts and time lapses become their own type) and,
        // when asked, the telemetry flag.
        prepare: function (record, withTelemetry) {
            var k = this._k;
            if (record.kumi === undefined && record.guid !== undefined) record.kumi = record.guid;
            delete record.guid;
            record.date_unformatted = record.date;
            record.import_date_unformatted = record.import_date;
            var length = k.DATE_SORT_FORMAT.length;
            record.date = record.date === undefined || record.date === null ? "" : String(record.date).substring(0, length);
            record.import_date = record.import_date === undefined || record.import_date === null
                ? "" : String(record.import_date).substring(0, length);
            if (record.type === k.MEDIA_PHOTO && record.subtype !== k.MEDIA_STILL && record.subtype !== k.MEDIA_EXPORT &&
                typeof record.subtype === "string" && record.subtype)
                record.type = record.subtype;
            if (withTelemetry) {
                var lat = record.latMin === undefined || record.latMin === null || record.latMin === ""
                    ? NaN : Number(record.latMin);
                record.has_telemetry = isFinite(lat) && lat !== 0;
            }
            return record;
        },

        // Stores a prepared record and files it under its days. A known kumi
        // whose days changed leaves the days of its cached record; on a day
        // it stays on it keeps its place. Returns: the cached record, or null.
        fileRecord: function (record) {
            var kumi = record.kumi;
            var clip = this._k.MEDIA_CLIP;
            var old = has(this._metadata, kumi) ? this._metadata[kumi] : null;
            if (old && old.date !== record.date) dropFromDay(this._dateMap, old.date, kumi);
            if (old && (old.import_date !== record.import_date || record.subtype === clip))
                dropFromDay(this._importMap, old.import_date, kumi);
            this._metadata[kumi] = record;
            addToDay(this._dateMap, record.date, kumi);
            if (record.subtype !== clip) addToDay(this._importMap, record.import_date, kumi);
            return old;
        },

        // Returns: whether any record was taken.
        addToCache: function (payload, counting) {
            if (!payload || !Array.isArray(payload.media)) {
                window.alert(SCHEMA_ALERT);
                return false;
            }
            var self = this;
            var taken = false;
            payload.media.forEach(function (record) {
                if (!record || typeof record !== "object" || record.state === "duplicated") return;
                self.prepare(record, true);
                if (typeof record.kumi !== "string" || !record.kumi) return;
                var old = self.fileRecord(record);
                if (!old) self._allMedia.push(record.kumi);
                if (self.isExportKind(record.subtype) && self._exports.indexOf(record.kumi) < 0)
                    self._exports.push(record.kumi);
                if (counting) self.report("incrementCounters", record);
                taken = true;
            });
            if (taken) {
                this.sortAllMedia();
                this.sortRecentlyAdded();
                this.sortExports();
            }
            return taken;
        },

        sortAllMedia: function () { this._allMedia = sortDayMap(this._dateMap, this._metadata, CAPTURE_DATE); },

        sortRecentlyAdded: function () {
            var days = Object.keys(this._importMap).sort();
            if (!days.length) {
                this._recentlyAdded = [];
                return;
            }
            var latest = {};
            latest[days[days.length - 1]] = this._importMap[days[days.length - 1]];
            var metadata = this._metadata;
            this._recentlyAdded = sortDayMap(latest, metadata, IMPORT_DATE).filter(function (kumi) {
                return metadata[kumi].is_proxy !== true;
            });
        },

        sortExports: function () { this._exports = sortByStamp(this._exports, this._metadata, CAPTURE_DATE); },

        onUpdateMedia: function (text) {
            var payload = parse(text);
            if (!payload) return;
            var self = this;
            var k = this._k;
            var resortAll = false, resortRecent = false, resortExports = false;
            var kumis = [];
            (Array.isArray(payload.media) ? payload.media : []).forEach(function (record) {
                if (!record || typeof record !== "object") return;
                self.prepare(record, false);
                var kumi = record.kumi;
                if (typeof kumi !== "string" || !has(self._metadata, kumi)) return;
                var old = self._metadata[kumi];
                if (old.date !== record.date) {
                    resortAll = true;
                    resortExports = resortExports || self.isExportKind(record.subtype);
                }
                if (old.import_date !== record.import_date) {
                    resortRecent = true;
                    resortExports = resortExports || self.isExportKind(record.subtype);
                }
                if (old.has_telemetry !== undefined && record.has_telemetry === undefined)
                    record.has_telemetry = old.has_telemetry;
                self.fileRecord(record);
                kumis.push(kumi);
            });
            if (resortAll) this.sortAllMedia();
            if (resortRecent) this.sortRecentlyAdded();
            if (resortExports) this.sortExports();
            if (resortAll || resortRecent || resortExports) this.publish();
            TKA.publish(k.MODEL_UPDATE_METADATA, {kumis: kumis});
        },

        // Takes the payload's records out of the cache, filed under the days
        // of the cached records. Returns: whether any was removed.
        removeFromCache: function (payload) {
            if (!payload || !Array.isArray(payload.media)) {
                window.alert(SCHEMA_ALERT);
                return false;
            }
            var self = this;
            var removed = false;
            payload.media.forEach(function (entry) {
                var kumi = kumiOf(entry);
                if (!kumi || !has(self._metadata, kumi)) return;
                var cached = self._metadata[kumi];
                delete self._metadata[kumi];
                dropFromList(self._allMedia, kumi);
                dropFromList(self._recentlyAdded, kumi);
                dropFromList(self._exports, kumi);
                dropFromDay(self._dateMap, cached.date, kumi);
                dropFromDay(self._importMap, cached.import_date, kumi);
                removed = true;
            });
            if (removed) this.publish();
            return removed;
        },

        fingerprintText: function () {
            return JSON.stringify({
                metadata: this._metadata,
                all_media: this._allMedia,
                recently_added: this._recentlyAdded,
                montara_exports: this._exports
            });
        },

        publish: function () {
            var fingerprint = this.fingerprintText();
            if (fingerprint === this._fingerprint) return;
            this._fingerprint = fingerprint;
            TKA.publish(this._k.MODEL_PUSH_MEDIA, this._getters);
            this.enableSelectAll();
        },

        enableSelectAll: function () { this.callMenu("enableSelectAll", [this.visible_items().length > 0]); },

        // --- Getters ----------------------------------------------------------------

        metadataCopy: function () { return window.jQuery.extend({}, this._metadata); },

        item: function (kumi) { return has(this._metadata, kumi) ? this._metadata[kumi] : {}; },

        currentList: function () {
            var k = this._k;
            if (this._currentView === k.RECENTLY_ADDED) return this._recentlyAdded;
            if (this._currentView === k.MONTARA_EXPORTS) return this._exports;
            return this._allMedia;
        },

        isCloud: function (record) {
            return startsWithHttp(record.file_path) ||
                (record.is_proxy === true && Number(record.download_status) === this._k.PROXY_NOT_DOWNLOADED);
        },

        passesFilter: function (record, filter) {
            var k = this._k;
            if (filter === undefined || filter === null || filter === k.NO_FILTER) return true;
            if (filter === k.SPOTMARK_FILTER)
                return Number(record.spotmark_count) > 0 || (Array.isArray(record.spotmarks) && record.spotmarks.length > 0);
            if (filter === k.MEDIA_PHOTO)
                return record.type === k.MEDIA_PHOTO || record.type === k.MEDIA_TIMELAPSE || record.type === k.MEDIA_BURST;
            if (filter === k.CLIP_FILTER) return record.subtype === k.MEDIA_CLIP;
            if (filter === k.MEDIA_VIDEO) return record.type === k.MEDIA_VIDEO;
            return record.type === filter;
        },

        visible_items: function (list, filter, forceExcludeUnavailable) {
            if (!Array.isArray(list) || !list.length) list = this.currentList();
            if (filter === undefined) filter = this._currentFilter;
            var showCloud = !!this.syncValue("SHOW_CLOUD");
            var showUnavailable = !!this.syncValue("SHOW_UNAVAILABLE");
            var self = this;
            return list.filter(function (entry) {
                var kumi = kumiOf(entry);
                var record = has(self._metadata, kumi) ? self._metadata[kumi] : null;
                if (!record) return false;
                if (record.state === self._k.UNAVAILABLE && (!showUnavailable || forceExcludeUnavailable)) return false;
                if (!showCloud && self.isCloud(record)) return false;
                return self.passesFilter(record, filter);
            }).map(kumiOf);
        },

        // --- Network and downloads ----------------------------------------------

        onNetworkAvailable: function (data) {
            var online = typeof data === "boolean" ? data : !!(data && data.online);
            var k = this._k;
            var from = online ? k.UNAVAILABLE : k.AVAILABLE;
            var to = online ? k.AVAILABLE : k.UNAVAILABLE;
            var self = this;
            var changed = [];
            this._allMedia.forEach(function (kumi) {
                var record = self._metadata[kumi];
                if (record && self.isCloud(record) && record.state === from) {
                    record.state = to;
                    changed.push(kumi);
                }
            });
            if (changed.length) TKA.publish(k.MODEL_UPDATE_METADATA, {kumis: changed});
        },

        onSyncStatus: function (text) {
            var status = parse(text);
            if (!status) return;
            var kumi = kumiOf(status);
            if (!kumi || !has(this._metadata, kumi)) return;
            var record = this._metadata[kumi];
            if (status.path) record.file_path = status.path;
            record.download_status = status.download_status;
            TKA.publish(this._k.UPDATE_SYNC,
                        {kumi: kumi, download_status: status.download_status, path: status.path, count: status.count});
        },

        onDeviceFinish: function (text, topic) {
            var result = parse(text);
            if (result && Number(result.error_code) === CAMERA_UNPLUGGED)
                TKA.publish(topic, {device_id: result.device_id, error_code: result.error_code});
        },

        // --- Life cycle -----------------------------------------------------------------

        onPluginShow: function (json) {
            this.callMenu("setHalvaneMenuOptions", [JSON.stringify({thumb_count: this.visible_items().length})]);
            var session = this.report("beginSession", REQUEST_ID);
            if (session !== undefined) this._sessionId = session;
            var shown = parse(json || "{}") || {};
            if (shown.referer === TKA._STORY_PLUGIN_NAME && shown.uuid !== undefined)
                this.report("endExitZevidazaraz", shown.uuid, shown.keep_story);
            var share = this.ShareServiceAPI();
            if (share && typeof share.ResumeUploads === "function") share.ResumeUploads("{}");
            var media = this.MediaServiceAPI();
            if (media) media.ResumeSync();
        },

        onStartShutdown: function () {
            var self = this;
            this.report("resetCounters");
            Object.keys(this._metadata).forEach(function (kumi) { self.report("incrementCounters", self._metadata[kumi]); });
            this.report("endHalvane");
        },

        // --- Actions ------------------------------------------------------------------------

        openMedia: function (data) {
            var k = this._k;
            var kumi = kumiOf(data);
            if (!kumi || !has(this._metadata, kumi)) return;
            var record = this._metadata[kumi];
            if (record.state === k.UNAVAILABLE) return;
            if (!this.syncValue("FILE_AVAILABLE", [record.file_path])) {
                record.state = k.UNAVAILABLE;
                TKA.publish(k.MODEL_UPDATE_METADATA, {kumis: [kumi]});
                TKA.publish(k.USER_OPEN_MEDIA, {kumi: kumi, path: record.file_path, state: k.UNAVAILABLE});
                return;
            }
            var cloud = startsWithHttp(record.file_path);
            if (cloud && (record.type === k.MEDIA_BURST || record.type === k.MEDIA_TIMELAPSE)) {
                TKA.publish(k.USER_DOWNLOAD_MEDIA, {kumi: kumi});
                return;
            }
            var target = cloud && record.type === k.MEDIA_VIDEO ? TKA._HLS_PLUGIN_NAME : TKA._PLAYER_PLUGIN_NAME;
            TKA.publish(k.SWITCH_APP, {
                target: target,
                data: {
                    kumi: kumi,
                    current_context_kumis: this.visible_items(undefined, undefined, true),
                    current_context_metadata: this.metadataCopy(),
                    autoplay: data.autoplay,
                    autorotate: data.autorotate,
                    clipmode: data.clipmode,
                    analyticsInfo: data.analyticsInfo
                }
            });
        },

        // The kumis of the list the storyteller can take, up to limit.
        storyMedia: function (list, limit) {
            var k = this._k;
            var kinds = [k.MEDIA_VIDEO, k.MEDIA_BURST, k.MEDIA_TIMELAPSE, k.MEDIA_PHOTO];
            var out = [];
            for (var i = 0; i < list.length; ++i) {
                if (limit !== undefined && out.length >= limit) break;
                var kumi = kumiOf(list[i]);
                var record = has(this._metadata, kumi) ? this._metadata[kumi] : null;
                if (record && kinds.indexOf(record.type) >= 0 && record.state !== k.UNAVAILABLE) out.push(kumi);
            }
            return out;
        },

        openInEditor: function (data) {
            var k = this._k;
            data = data || {};
            var list = Array.isArray(data.mediaList) ? data.mediaList : this._selection;
            var selected = list.length > 0;
            TKA.publish(k.SWITCH_APP, {
                target: TKA._STORY_PLUGIN_NAME,
                data: {
                    selectedMedia: list,
                    previousApp: TKA._MEDIA_PLUGIN_NAME,
                    uuid: this._sessionId,
                    media: selected ? this.storyMedia(list) : this.storyMedia(this._recentlyAdded, MAX_RECENTLY_ADDED),
                    source: selected ? k.SELECTED_MEDIA_SOURCE : k.RECENTLY_ADDED_SOURCE
                }
            });
            this.report("beginOpenZevidazaraz", data.action_origin_id, this._selection.length === 0);
        },

        deleteMedia: function (data) {
            var list = data && Array.isArray(data.media) ? data.media : [];
            var media = this.MediaServiceAPI();
            if (media) media.deleteMedia(JSON.stringify(list));
            var self = this;
            this.report("deleteMedia", list.map(function (entry) {
                var record = self.item(kumiOf(entry));
                return {file_path: record.file_path, subtype: record.subtype};
            }), data && data.action_origin_id);
            this.removeFromCache({media: list});
        },

        downloadMedia: function () {
            var self = this;
            var kumis = [], subtypes = [];
            this._selection.forEach(function (entry) {
                var kumi = kumiOf(entry);
                var record = has(self._metadata, kumi) ? self._metadata[kumi] : null;
                if (record && record.is_proxy === true &&
                    Number(record.download_status) === self._k.PROXY_NOT_DOWNLOADED) {
                    kumis.push(kumi);
                    subtypes.push(record.subtype);
                }
            });
            if (!kumis.length) return;
            var media = this.MediaServiceAPI();
            if (media) media.downloadCloudMedia(JSON.stringify(kumis));
            TKA.publish(this._k.MODEL_DOWNLOAD_MEDIA, {downloading_kumis: kumis});
            this.report("downloadMedia", subtypes.map(function (s) { return {subtype: s}; }), "context_menu_click");
        },

        // The first selected entry with its kumi and cached record, or null
        // when nothing is selected.
        firstSelected: function () {
            var entry = this._selection.length ? this._selection[0] : null;
            var kumi = kumiOf(entry);
            if (!kumi) return null;
            return {entry: typeof entry === "object" ? entry : {kumi: kumi}, kumi: kumi, record: this.item(kumi)};
        },

        formatFileSize: function (bytes) {
            var k = this._k;
            var value = Number(bytes);
            if (!isFinite(value) || value < 0) value = 0;
            var unit = 0;
            while (value >= 1024 && unit < k.FILE_SIZE_UNITS.length - 1) {
                value /= 1024;
                ++unit;
            }
            return (unit ? value.toFixed(1) : String(Math.round(value))) + " " + k.FILE_SIZE_UNITS[unit];
        },

        infoOf: function (first) {
            var r = first.record;
            return {
                guid: first.kumi,
                kumi: first.kumi,
                type: first.entry.type,
                path: first.entry.path,
                timestamp: first.entry.date,
                duration: r.duration,
                duration_formatted: TKA.KavroTime ? TKA.KavroTime.formatSeconds(r.duration) : String(r.duration),
                state: r.state,
                height: r.height,
                width: r.width,
                file_size: this.formatFileSize(r.file_size),
                file_size_bytes: r.file_size,
                rotation: r.rotation,
                frame_rate: r.frame_rate,
                frame_scale: r.frame_scale,
                bitrate: r.bitrate,
                total_size: r.total_size
            };
        },

        onMenu: function (data) {
            var k = this._k;
            var M = k.MENU;
            var name = data && data.action ? data.action.objectName : undefined;
            var first;
            switch (name) {
            case M.SELECT:
                TKA.publish(k.MODEL_MENU_GRID_REFRESH, data);
                break;
            case M.SHOW_UNAVAIL:
                TKA.publish(k.MODEL_MENU_GRID_REFRESH, data);
                this.Settings().SetShowUnavailableMedia(!this.syncValue("SHOW_UNAVAILABLE"));
                break;
            case M.SHOW_CLOUD:
                TKA.publish(k.MODEL_MENU_GRID_REFRESH, data);
                this.Settings().SetShowCloudMedia(!this.syncValue("SHOW_CLOUD"));
                break;
            case M.IMPORT:
                TKA.publish(k.USER_EDIT_WATCH_FOLDERS, {});
                break;
            case M.GOTO_EDITOR:
            case M.EDIT:
                TKA.publish(k.USER_OPEN_MEDIA_IN_EDITOR, {action_origin_id: "KavroMenu"});
                break;
            case M.ADJUST:
                TKA.publish(k.DISPLAY_ADJUST_DATETIME);
                break;
            case M.DELETE:
                TKA.publish(k.USER_CLICK_DELETE_MENU, {media: this._selection, action_origin_id: "delete_menu_item"});
                break;
            case M.CLOUD:
                this.MediaServiceAPI().CheckForNewCloudMedia();
                break;
            case M.INFO:
            case M.FINDER:
            case M.PLAY:
            case M.CLIP:
            case M.ROTATE:
                // These act on the first selected item; with nothing
                // selected there is nothing to act on.
                first = this.firstSelected();
                if (first) this.onItemMenu(name, first);
                break;
            default:
                break;
            }
        },

        onItemMenu: function (name, first) {
            var k = this._k;
            var M = k.MENU;
            if (name === M.INFO) {
                TKA.publish(k.SHOW_INFO, {caller: REQUEST_ID, media: this.infoOf(first)});
            } else if (name === M.FINDER) {
                var system = this.System();
                if (system) system.showInFolder(String(first.entry.path || first.record.file_path || ""));
                this.report("showMediaInFolder", "application_menu");
            } else if (name === M.PLAY) {
                var type = first.record.type !== undefined ? first.record.type : first.entry.type;
                TKA.publish(k.USER_OPEN_MEDIA, {kumi: first.kumi, autoplay: type !== k.MEDIA_PHOTO});
            } else if (name === M.CLIP) {
                TKA.publish(k.USER_OPEN_MEDIA, {kumi: first.kumi, clipmode: true});
            } else if (name === M.ROTATE) {
                TKA.publish(k.USER_OPEN_MEDIA, {kumi: first.kumi, autorotate: true});
            }
        }
    });
});
