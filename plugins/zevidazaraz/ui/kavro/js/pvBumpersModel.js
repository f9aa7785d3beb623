// KavroBumpersModel: the outro a story ends with. The music service gives
// the outro catalog once per page life; the chooser previews each outro on
// the shared video surface through this model, and applying writes the
// chosen outro into the story state, from which the preview model appends
// it to every story playlist. Outro id 0 is the default, -1 means none.
KavroApp.createClass("child", "KavroBumpersModel", function (TKA) {
    "use strict";
    var Base = TKA.KavroModel;
    var SHAPE = {width: 16, height: 9};

    function constants() {
        var k = {};
        [TKA._k, TKA.KavroStoryConstants].forEach(function (part) {
            Object.keys(part || {}).forEach(function (key) { k[key] = part[key]; });
        });
        return k;
    }

    function parseJson(text, what) {
        return TKA.parseJson(text, function (reason) { console.error("KavroBumpersModel: " + what + " " + reason); });
    }

    function unknown(operation) {
        console.error("ERROR: " + operation + " - Looking for metadata with an unknown ID");
    }

    // The separator between an outro's folder and file name: a folder
    // written with backslashes (a drive, a colon, a backslash) takes two.
    function separator(folder) {
        return String(folder).indexOf("\\", 1) > 0 ? "\\\\" : "/";
    }

    return Base.extend({
        init: function () {
            Base.prototype.init.call(this);
            this._k = constants();
            this._sync = TKA.SynchronousChannel();
            this._current_id = 0;
            this._catalog = {};
            this._catalog_ids = [];
            this._published = false;
            var k = this._k;
            this.subscribe(k.USER_BUMPERS_SELECT, function (data) { this.setBumper(data && data.id, false); });
            this.subscribe(k.BUMPERS_PREVIEW, this.play);
            this.subscribe(k.BUMPERS_PAUSE, this.stop);
            this.subscribe(k.USER_OPEN_BUMPERS, this.showBumpers);
            this.subscribe(k.USER_CLOSE_BUMPERS, this.stop);
            this.subscribe(k.USER_APPLY_BUMPERS, this.applyChanges);
            this.subscribe(k.RESET, this.reset);
            this.connectSignal(this.Music(), "VideoCatalogResponse", this.onCatalog);
            this.connectSignal(this.Player(), "PlaybackStoppedInternally", this.onPlaybackStopped);
            this.connectSignal(this.Plugin(), "onPluginShow", this.onPluginShow);
            this.systemReady();
        },

        Music: function () { return window.KavroMusicService || null; },
        state: function () { return TKA.KavroStoryState || null; },

        getCatalogIds: function () { return this._catalog_ids; },
        getCatalogItem: function (id) {
            var item = this._catalog[id];
            if (!item) unknown("getCatalogItem");
            return item;
        },
        currentId: function () { return this._current_id; },

        // The file of the current outro.
        getFilepath: function () {
            var item = this._catalog[this._current_id];
            if (!item) return undefined;
            var sizes = Array.isArray(item.sizes) ? item.sizes : [];
            var name = sizes.length && sizes[0] ? sizes[0].file_name : "";
            return String(item.folder_path) + separator(item.folder_path) + name;
        },

        onPluginShow: function () {
            this.unload();
            var music = this.Music();
            if (music && typeof music.VideoCatalogRequest === "function") music.VideoCatalogRequest();
            var state = this.state();
            var stored = state ? Number(state.getSelectedOutroId()) : 0;
            if (stored !== 0 && isFinite(stored)) this._current_id = stored;
        },

        unload: function () {
            var player = this.Player();
            if (!player) return;
            player.SetPlayList(null);
            player.RefreshVideo();
        },

        // The first catalog only; later answers change nothing once it holds items.
        onCatalog: function (text) {
            if (this._catalog_ids.length) return;
            var catalog = parseJson(text, "outro catalog");
            var videos = catalog && Array.isArray(catalog.videos) ? catalog.videos.slice() : [];
            videos = videos.filter(function (v) { return v && v.id !== undefined && v.id !== null; });
            videos.sort(function (a, b) { return Number(a.id) - Number(b.id); });
            var self = this;
            videos.forEach(function (item) {
                if (self._catalog.hasOwnProperty(item.id)) return;
                self._catalog[item.id] = item;
                self._catalog_ids.push(item.id);
            });
            if (!this._catalog_ids.length) return;
            this.applyChanges();
            if (this._published) return;
            this._published = true;
            TKA.publish(this._k.BUMPERS_READY, {
                getCatalogIds: this.getCatalogIds.bind(this),
                getCatalogItem: this.getCatalogItem.bind(this),
                getFilepath: this.getFilepath.bind(this)
            });
        },

        // The one-entry playlist of an outro, or null for an unknown id.
        getPlaylist: function (id) {
            var item = this._catalog[id];
            if (!item) {
                unknown("getPlaylist");
                return null;
            }
            var writer = new TKA.KavroPlayerPlaylist();
            writer.addVideoTrack();
            var duration = Number(item.duration) || 0;
            if (item.media_type === this._k.MEDIA_PHOTO) {
                writer.addPhotoTrackEntry(this.getFilepath(), duration);
            } else {
                writer.addVideoTrackEntry();
                writer.updateVideoTrackEntry({duration: duration, path: this.getFilepath()});
            }
            return writer;
        },

        // Loads an outro for preview, paused: only when it is another one,
        // or when forced (the chooser opening).
        setBumper: function (id, forced) {
            if (id === undefined || id === null) return;
            if (!forced && String(id) === String(this._current_id)) return;
            if (!this._catalog[id]) {
                unknown("setBumper");
                return;
            }
            this._current_id = this._catalog[id].id;
            var writer = this.getPlaylist(this._current_id);
            var player = this.Player();
            if (!writer || !player) return;
            player.SetPlayList(null);
            player.SetPlayList(writer.json(), false, SHAPE.width, SHAPE.height);
            player.SetResolution(1);
            player.RefreshVideo();
            player.SetPlaySpeed(0);
            TKA.publish(this._k.MODEL_BUMPERS_PAUSE, {});
        },

        showBumpers: function () {
            var state = this.state();
            if (state) this._current_id = state.getSelectedOutroId();
            var item = this._catalog[this._current_id];
            if (!item) {
                unknown("showBumpers");
                return;
            }
            TKA.publish(this._k.MODEL_BUMPERS_SELECT, item);
            this.setBumper(this._current_id, true);
        },

        applyChanges: function () {
            var item = this._catalog[this._current_id];
            if (!item) {
                unknown("applyChanges");
                return;
            }
            var state = this.state();
            if (state) {
                state.setSelectedOutroId(item.id);
                state.setSelectedOutroDuration(item.duration);
                state.setSelectedOutroFilepath(this.getFilepath());
                state.setSelectedOutroBanner(String(item.folder_path) + "/" + item.banner);
            }
            TKA.publish(this._k.USER_CLOSE_BUMPERS, {});
        },

        play: function () {
            if (!(Number(this._current_id) > -1)) return;
            var player = this.Player();
            if (!player) return;
            var audio = this.Audibilizer();
            if (audio) audio.SetNormalizedVolume(0.5);
            player.SetNormalizedPlayheadLocation(0);
            player.SetPlaySpeed(1);
            TKA.Menu().updatePlayMenuItemLabel(true);
        },

        stop: function () {
            var player = this.Player();
            if (player) player.SetPlaySpeed(0);
            TKA.Menu().updatePlayMenuItemLabel(false);
        },

        onPlaybackStopped: function (json) {
            var report = typeof json === "string" ? parseJson(json, "stop report") : json;
            var event = report && report.event;
            if (this._sync.getValue(this._k.SYNC.LOOP_PLAYBACK) === true && event !== "window_resize") {
                this.play();
                return;
            }
            this.stop();
            var player = this.Player();
            if (player) {
                player.SetNormalizedPlayheadLocation(0);
                player.RefreshVideo();
            }
            TKA.publish(this._k.MODEL_BUMPERS_PAUSE, {});
        },

        reset: function (data) {
            if (!data || data.confirmed !== true) return;
            this._current_id = 0;
            TKA.publish(this._k.USER_APPLY_BUMPERS, {});
        }
    });
});
