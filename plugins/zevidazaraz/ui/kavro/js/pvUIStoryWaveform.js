// KavroUIStoryWaveform: the chosen song drawn as bars, one per 5 px of the
// wrapper's width, whose bars at the story's cut marks are blue; a lighter
// copy over it grows from the left with the preview's play head, and a
// click on it during the preview seeks. The edit view places one under the
// storyboard and the music view one in its song panel; only the waveform of
// the view on show reacts (see isActive), unless a full reset forces all of
// them to draw. The samples come from the music model, asked for as many as
// there are bars.
KavroApp.createClass("child", "KavroUIStoryWaveform", function (TKA) {
    var K = TKA.KavroStoryConstants || {};
    var $ = window.jQuery;
    var PIXELS_PER_BAR = 5;
    var RESIZE_INTERVAL_MS = 200;
    var DEFAULT_DURATION = 30;
    var BAR_CLASS = {dark: "wave wave-dark", light: "wave wave-light", mark: "wave wave--music-storyboard-alignment"};

    var Component = TKA.KavroUIBaseComponent.extend({
        htmlPrefix: "qrc-storyteller:/kavro/html/",
        eventsOfInterest: ["click"],
        init: function (element, options) {
            this._songId = null;  // requested
            this._duration = null;
            this._momentCount = 0;
            this._shownSongId = null;  // drawn last
            this._shownDuration = null;
            this._shownMomentCount = null;
            this._songTemplate = null;
            this._trackDurations = [];
            this._width = 0;
            this._sampleCount = 0;
            this._mask = 0;
            this._maskFrame = null;
            this._previewPlaying = false;
            this._seeking = false;
            this._forced = false;
            this._editorOpen = false;
            this._openMomentId = null;
            this._music = null;
            this._storyboard = null;
            this._lastResize = 0;
            this._resizeTimer = null;
            TKA.KavroUIBaseComponent.prototype.init.call(this, element, options);
        },

        initializeListeners: function () {
            this.subscribe(K.INITIALIZE_WAVEFORM, function () { this.requestSamples(); });
            this.subscribe(K.SELECT_TRACK, this.onSelectTrack);
            this.subscribe(K.UPDATE_WAVEFORM, this.receiveSamples);
            this.subscribe(K.CHANGE_DURATION, this.onChangeDuration);
            this.subscribe(K.CHANGE_TRACK, this.onChangeTrack);
            this.subscribe(K.UPDATE_STORYBOARD, this.onUpdateStoryboard);
            this.subscribe(K.MUSIC_READY, function (music) { this._music = music || null; });
            this.subscribe(K.STORYBOARD_MODEL_READY, function (model) { this._storyboard = model || null; });
            this.subscribe(K.UPDATE_PLAYHEAD, this.onPlayhead);
            this.subscribe(K.PREVIEW, this.onPreview);
            this.subscribe(K.PAUSE, this.onPause);
            this.subscribe(K.RESET, this.onReset);
            this.subscribe(K.USER_OPEN_MOMENT, function (data) { this._openMomentId = data ? data.moment : null; });
            this.subscribe(K.MANUAL_EDIT_ACTION_SELECT, function () { this._editorOpen = true; });
            this.subscribe(K.USER_CLOSE_MOMENT, function () { this._editorOpen = false; });
            this.subscribe(K.USER_APPLY_MOMENT_CHANGES, function () { this._editorOpen = false; });
            this.subscribe(K.USER_OPEN_BUMPERS, this.hide);
            this.subscribe(K.USER_CLOSE_BUMPERS, function () {
                this.show();
                var self = this;
                window.setTimeout(function () { self.requestSamples(); }, 0);
            });
            var self = this;
            $(window).on("resize", function () { self.onResize(); });
        },

        state: function () { return TKA.KavroStoryState || null; },
        wrapper: function () { return this._element.querySelector(".waveform-wrapper") || this._element; },
        layers: function () {
            return {dark: this._element.querySelector(".waveform-cover span"),
                    light: this._element.querySelector(".waveform-container span")};
        },
        progressLayer: function () { return this._element.querySelector(".waveform-container"); },

        // The edit view shows both waveforms, the music view the one in its
        // song panel; none reacts while the moment editor is open.
        isActive: function () {
            if (this._editorOpen) return false;
            var body = $(window.document.body);
            if (body.hasClass("YSEditViewWrapper")) return true;
            return body.hasClass("YSMusicViewWrapper") && $(this._element.parentNode).hasClass("YSMusicView");
        },
        mayWork: function () { return this.isActive() || this._forced; },
        inEditView: function () {
            return $(window.document.body).hasClass("YSEditViewWrapper") &&
                $(this._element.parentNode).hasClass("YSEditView");
        },

        // --- Tracks of the song -------------------------------------------

        readTrackDurations: function () {
            var song = this._music && this._music.getCurrentSongMetadata ? this._music.getCurrentSongMetadata() : null;
            var tracks = song && Array.isArray(song.tracks) ? song.tracks : [];
            this._trackDurations = tracks.map(function (t) { return Number(t.duration_seconds); });
        },
        // The index of the track whose rounded length equals d, else the
        // nearest (the first of equals); -1 without tracks.
        nearestTrack: function (d) {
            var list = this._trackDurations;
            var best = -1;
            for (var i = 0; i < list.length; ++i) {
                if (Math.round(list[i]) === d) return i;
                if (best < 0 || Math.abs(Math.round(list[i]) - d) < Math.abs(Math.round(list[best]) - d)) best = i;
            }
            return best;
        },
        closestDuration: function (d) {
            var i = this.nearestTrack(d);
            return i < 0 ? d : Math.round(this._trackDurations[i]);
        },
        trackIndex: function (d) { return Math.max(0, this.nearestTrack(d)); },

        // --- Samples --------------------------------------------------------

        measure: function () {
            this._width = this.wrapper().getBoundingClientRect().width;
            this._sampleCount = Math.round(this._width / PIXELS_PER_BAR);
        },
        heldSampleCount: function () {
            var t = this._songTemplate;
            var values = t && t.waveform_data && t.waveform_data.waveform && t.waveform_data.waveform.values;
            return Array.isArray(values) ? values.length : -1;
        },
        updateNeeded: function () {
            return this._shownSongId === null || this._shownSongId !== this._songId || this.heldSampleCount() < 0 ||
                this.heldSampleCount() !== this._sampleCount ||
                this.closestDuration(this._shownDuration) !== this.closestDuration(this._duration);
        },
        requestSamples: function () {
            if (!this.mayWork()) return;
            this.measure();
            if (this._sampleCount === 0 || !this._music) return;
            var state = this.state();
            if (this._songId === null && state) this._songId = state.getSelectedSongId();
            if (this._duration === null && state) this._duration = state.getSelectedDuration();
            this.readTrackDurations();
            if (!this.updateNeeded()) return;
            this._music.getWaveformData({song_id: this._songId, duration: this.closestDuration(this._duration),
                                         sample_size: this._sampleCount});
        },
        onResize: function () {
            if (!this._music) return;
            var self = this;
            var wait = this._lastResize + RESIZE_INTERVAL_MS - Date.now();
            if (this._resizeTimer) return;
            this._resizeTimer = window.setTimeout(function () {
                self._resizeTimer = null;
                self._lastResize = Date.now();
                self.requestSamples();
            }, Math.max(0, wait));
        },

        receiveSamples: function (data) {
            if (!data || data.offset_start > 0 || data.offset_duration > 0) return;
            var song = this._music && this._music.getCurrentSongMetadata ? this._music.getCurrentSongMetadata() : null;
            this._songTemplate = $.extend({}, song || {}, {waveform_data: data.waveform_data});
            if (!this.mayWork()) return;
            var title = song && song.music_title ? song.music_title.en : "";
            if (this.inEditView()) {
                $(".YSEditView .song-title").text(title || "");
            } else {
                $(".YSMusicView .song-title").text(title || "");
                $(".YSMusicView .song-panel.hidden").removeClass("hidden");
            }
            if (this._sampleCount === 0 || this._sampleCount !== this.heldSampleCount()) return;
            this.draw();
            this.resetMask();
        },

        // --- Changes --------------------------------------------------------

        onChangeTrack: function (data) {
            if (!data || !this.mayWork() || data.song_id === undefined || data.song_id === this._shownSongId) return;
            this._songId = data.song_id;
            this.requestSamples();
        },
        onChangeDuration: function (data) {
            if (!data || data.duration === undefined || data.duration === null) return;
            if (Number(data.duration) === this._shownDuration) return;
            this._duration = Number(data.duration);
            this.requestSamples();
        },
        onUpdateStoryboard: function () {
            var playable = this._storyboard && this._storyboard.getPlayableMoments ?
                this._storyboard.getPlayableMoments() : [];
            var count = Array.isArray(playable) ? playable.length : Number(playable) || 0;
            if (count === this._shownMomentCount) return;
            this._momentCount = count;
            if (this.updateNeeded()) this.requestSamples();
            else this.draw();
        },
        onReset: function (data) {
            if (!data || data.confirmed !== true || data.storyboard_only) return;
            var state = this.state();
            this._duration = DEFAULT_DURATION;
            this._songId = state && state.getDefaultSongId ? state.getDefaultSongId() : this._songId;
            this._forced = true;
            this.requestSamples();
        },
        onSelectTrack: function (data) {
            if (!data) return;
            if (data.view !== undefined) {
                if (data.view !== "YSNoMomentsView") this.resetMask();
            } else if (data.catalog_id !== undefined && $(this._element.parentNode).hasClass("YSMusicView")) {
                this._previewPlaying = !!data.is_active;
            }
        },

        // --- Drawing --------------------------------------------------------

        // The song's track for the requested length and its marks, or null;
        // a track without a positive length is none (its scale would be
        // infinite).
        currentTrack: function () {
            var t = this._songTemplate;
            var tracks = t && Array.isArray(t.tracks) ? t.tracks : [];
            var track = tracks[this.trackIndex(this._duration)];
            if (!track || !Array.isArray(track.marks)) return null;
            var seconds = Number(track.duration_seconds);
            return isFinite(seconds) && seconds > 0 ? track : null;
        },
        draw: function () {
            var values = this.heldSampleCount() >= 0 ? this._songTemplate.waveform_data.waveform.values : null;
            if (!this.mayWork() || !values || this._width === 0 || !this._duration) return;
            var track = this.currentTrack();
            if (!track) return;
            var n = this._sampleCount;
            var barsPerSecond = n / Number(track.duration_seconds);
            var marks = track.marks[this._momentCount - 1] || [];
            var barWidth = this._width / n;
            var dark = [];
            var light = [];
            var next = 0;
            for (var i = 0; i < values.length; ++i) {
                var isMark = next < marks.length && i === Math.ceil(Number(marks[next].music_seconds) * barsPerSecond);
                if (isMark) ++next;
                var style = "left:" + i * barWidth + "px;width:" + barWidth + "px;height:" +
                    Math.sqrt(Math.max(0, Number(values[i]) || 0)) * 100 + "%";
                dark.push("<div class=\"" + (isMark ? BAR_CLASS.mark : BAR_CLASS.dark) + "\" style=\"" + style +
                          "\"></div>");
                light.push("<div class=\"" + (isMark ? BAR_CLASS.mark : BAR_CLASS.light) + "\" style=\"" + style +
                           "\"></div>");
            }
            var layers = this.layers();
            if (layers.dark) layers.dark.innerHTML = dark.join("");
            if (layers.light) layers.light.innerHTML = light.join("");
            this._shownSongId = this._songId;
            this._shownMomentCount = this._momentCount;
            this._shownDuration = this._duration;
            this._forced = false;
        },

        // --- Preview mask ---------------------------------------------------

        // The outro's share b of the story, 0 without an outro.
        outroShare: function () {
            var state = this.state();
            if (!state || Number(state.getSelectedOutroId()) === -1) return 0;
            var outro = Number(state.getSelectedOutroDuration()) || 0;
            var total = Number(this._duration) + outro;
            return total > 0 ? outro / total : 0;
        },
        onPreview: function () {
            if (!this.isActive()) return;
            this._previewPlaying = true;
            this._seeking = true;
        },
        onPause: function () {
            this._previewPlaying = false;
            this._seeking = false;
            this.resetMask();
        },
        onPlayhead: function (data) {
            if (!data || !this._previewPlaying || !this.isActive()) return;
            var b = this.outroShare();
            this._mask = b > 0 ? Number(data.position) / (0.99 - b) : Number(data.position);
            if (this._maskFrame !== null) return;
            var self = this;
            this._maskFrame = window.requestAnimationFrame(function () {
                self._maskFrame = null;
                var layer = self.progressLayer();
                if (layer) layer.style.width = self._mask * 100 + "%";
            });
        },
        resetMask: function () {
            this._mask = 0;
            window.requestAnimationFrame(function () {
                $(".waveform-container").css("width", "0");
            });
        },
        onClick: function (e) {
            if (!this._seeking || !this._previewPlaying) return;
            var rect = this.wrapper().getBoundingClientRect();
            if (rect.width <= 0) return;
            var b = this.outroShare();
            var position = (e.clientX - rect.left) / rect.width;
            this.publish(K.SET_PREVIEW_PLAYHEAD, {position: b > 0 ? position / (1 + b) : position});
        }
    });
    return Component;
});
