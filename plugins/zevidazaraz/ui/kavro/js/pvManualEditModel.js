// KavroManualEditModel: the one moment open in the moment editor. The
// editor works on a deep copy of the storyboard's record; colour, framing,
// volume mix, gauges and slipping change the copy, which the preview model
// plays at once, and only applying merges the copy back into the
// storyboard (and so into the saved story). Cancelling drops it.
KavroApp.createClass("child", "KavroManualEditModel", function (TKA) {
    "use strict";
    var Base = TKA.KavroModel;
    var CLASS_NAME = "KavroManualEditModel";
    // Pending thumbnail requests of every instance: request id to a
    // function taking the JPEG text.
    var pendingPixmaps = {};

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

    function isObject(value) {
        return !!value && typeof value === "object" && !Array.isArray(value);
    }

    // Merges source into target member by member: objects and lists are
    // merged in depth, anything else replaces. Returns: target.
    function deepMerge(target, source) {
        if (!source || typeof source !== "object") return target;
        Object.keys(source).forEach(function (key) {
            var value = source[key];
            if (value && typeof value === "object") {
                var into = target[key];
                var fits = Array.isArray(value) ? Array.isArray(into) : isObject(into);
                target[key] = deepMerge(fits ? into : (Array.isArray(value) ? [] : {}), value);
            } else if (value !== undefined) {
                target[key] = value;
            }
        });
        return target;
    }

    function value(data, key, fallback) {
        return data && data[key] !== undefined && data[key] !== null ? data[key] : fallback;
    }

    function newUuid() {
        if (window.uuid && typeof window.uuid.v4 === "function") return window.uuid.v4();
        return "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx".replace(/[xy]/g, function (c) {
            var r = Math.floor(Math.random() * 16);
            return (c === "x" ? r : (r & 3) | 8).toString(16);
        });
    }

    var Model = Base.extend({
        init: function () {
            Base.prototype.init.call(this);
            this._k = constants();
            this._moment_id = false;
            this._moment = false;
            this._edit_mode = null;
            this._waveform = false;
            this._media = false;
            this._music = false;
            this._storyboard = false;
            this._thumbnail_sequence = -1;
            var k = this._k;
            this.subscribe(k.USER_OPEN_MOMENT, this.openMoment);
            this.subscribe(k.USER_CLOSE_MOMENT, function () { this._edit_mode = null; });
            this.subscribe(k.MANUAL_EDIT_ACTION_SELECT, function (data) {
                this._edit_mode = data && data.action !== undefined ? data.action : null;
            });
            this.subscribe(k.USER_APPLY_MOMENT_CHANGES, this.applyChanges);
            this.subscribe(k.USER_CHANGE_MOMENT_AUDIO_MIX, function (mix) {
                if (this._moment) this._moment.audio_mix = mix;
            });
            this.subscribe(k.USER_CHANGE_MOMENT_IMAGE_SETTINGS, this.changeImageSettings);
            this.subscribe(k.USER_CHANGE_MOMENT_FRAMING, this.changeFraming);
            this.subscribe(k.SELECT_TELEMETRY_GAUGE, this.selectGauges);
            this.subscribe(k.UPDATE_WAVEFORM, this.updateWaveform);
            this.subscribe(k.MEDIA_MODEL_READY, function (getters) { this._media = getters; });
            this.subscribe(k.MUSIC_READY, function (getters) { this._music = getters; });
            this.subscribe(k.STORYBOARD_MODEL_READY, function (getters) { this._storyboard = getters; });
            this.connectSignal(this.Plugin(), "thumbnailGenerationReady", this.onThumbnailReady);
            this.systemReady();
        },

        editMode: function () { return this._edit_mode; },

        metadata: function () {
            if (!this._moment || !this._media || typeof this._media.getItemMetadata !== "function") return {};
            return this._media.getItemMetadata(this._moment.kumi) || {};
        },

        // USER_OPEN_MOMENT {"moment": id}
        openMoment: function (data) {
            var id = data ? data.moment : undefined;
            var record = this._storyboard && typeof this._storyboard.getMoment === "function"
                             ? this._storyboard.getMoment(id) : undefined;
            if (!record) {
                console.error("KavroManualEditModel: no storyboard moment " + id);
                return;
            }
            this._moment_id = id;
            this._moment = copy(record);
            this._moment.subtype = this.metadata().subtype;
            TKA.publish(this._k.MANUAL_EDIT_MODEL_READY, this.getters());
        },

        getters: function () {
            var self = this;
            return {
                getMoment: function () { return self._moment; },
                getMomentMetatada: function () { return self.metadata(); },
                getMomentPlayerObject: function () { return self.getMomentPlayerObject(); },
                getPixmapWithEffect: function (effect, callback) { return self.getPixmapWithEffect(effect, callback); },
                getWaveformSamples: function (count) { return self.getWaveformSamples(count); },
                getTimeToFrame: function (seconds) { return self.getTimeToFrame(seconds); },
                getFrameStep: function (seconds, frames) { return self.getFrameStep(seconds, frames); }
            };
        },

        // The copy in the members and order the playlists take, with the
        // editor's mode; nothing without an open, timed moment.
        getMomentPlayerObject: function () {
            var m = this._moment;
            if (!m || !m.timing) return undefined;
            return {
                id: m.id,
                type: this.metadata().type,
                kumi: m.kumi,
                frame: m.frame,
                total_frames: m.total_frames,
                position: m.position,
                source_duration: m.duration,
                duration: m.timing.clip_duration,
                point_in: m.timing.clip_in_time,
                music_seconds: m.timing.mark_time,
                audio_mix: m.audio_mix || 0,
                effects: m.effects,
                gauges: m.gauges,
                manualEditMode: this._edit_mode
            };
        },

        // The engine's step of `frames` frames through the moment's source
        // (at its frame rate, within its frames) from the frame at `seconds`:
        // {from, frame, seconds} (the frame reached and the time it starts
        // at). Null for a source without a usable frame rate (a still, an
        // incomplete record) or a page without the player.
        getFrameStep: function (seconds, frames) {
            var count = Number(this._moment && this._moment.total_frames);
            return this.stepSource(seconds, frames, count > 0 ? count : 0);
        },

        // The frame of a time in the moment's source, as the engine counts
        // it, also past the source's last frame (the slip board leaves the
        // filmstrip's images there empty); 0 where getFrameStep gives
        // nothing.
        getTimeToFrame: function (seconds) {
            var step = this.stepSource(seconds, 0, 0);
            return step ? step.frame : 0;
        },

        // The engine's step through the source of `count` frames (0: no
        // last frame); null as for getFrameStep. The bridge refuses what
        // is no number, so such values stop here.
        stepSource: function (seconds, frames, count) {
            var player = this.Player();
            if (!player || typeof player.StepSourceFrames !== "function") return null;
            var meta = this.metadata();
            var args = [Number(seconds), frames, Number(meta.frame_rate), Number(meta.frame_scale), count];
            if (!args.every(isFinite)) return null;
            var step = player.StepSourceFrames.apply(player, args);
            return step && step.frame !== undefined ? step : null;
        },

        effects: function () {
            if (!isObject(this._moment.effects)) this._moment.effects = {};
            return this._moment.effects;
        },

        publishEffects: function () {
            TKA.publish(this._k.USER_UPDATE_VIDEO_EFFECTS, {effects: copy(this._moment.effects)});
        },

        // USER_CHANGE_MOMENT_IMAGE_SETTINGS: a missing value is 1.
        changeImageSettings: function (data) {
            if (!this._moment) return;
            var warmth = value(data, "warmth", {});
            var fx = this.effects();
            fx.enhance_warmth = {fx: "cdl", enable: 1, rgain: value(warmth, "red", 1), ggain: value(warmth, "green", 1),
                                 bgain: value(warmth, "blue", 1)};
            [["brightness", "enhance_brightness"], ["contrast", "enhance_contrast"], ["vibrance", "enhance_vibrance"],
             ["shadows", "enhance_shadows"]].forEach(function (pair) {
                fx[pair[1]] = {fx: pair[0], enable: 1, amount: value(data, pair[0], 1)};
            });
            this.publishEffects();
        },

        // USER_CHANGE_MOMENT_FRAMING
        changeFraming: function (data) {
            if (!this._moment) return;
            var remove = value(data, "removeFisheye", true) === true;
            var fx = this.effects();
            fx.camera = remove ? {spherical: 1, lensKavro: "rectilinear", srcLens: "zeph4"}
                               : {spherical: 0, lensKavro: "zeph4", srcLens: "zeph4"};
            fx.framing = {enable: 1, fx: "geometry", horizontal: value(data, "horizontal", 0),
                          rotation: value(data, "rotation", 0), vertical: value(data, "vertical", 0),
                          zoom: value(data, "zoom", 1)};
            this.publishEffects();
        },

        // SELECT_TELEMETRY_GAUGE {"gauges"}
        selectGauges: function (data) {
            if (!this._moment) return;
            var gauges = Array.isArray(this._moment.gauges) ? this._moment.gauges : [];
            this._moment.gauges = deepMerge(gauges, data && data.gauges);
            TKA.publish(this._k.USER_SCRUB_MANUAL_MOMENT, {position: 0}, true);
        },

        // UPDATE_WAVEFORM: kept only when it covers something.
        updateWaveform: function (waveform) {
            if (!waveform) return;
            if (Number(waveform.num_samples) > 0 && Number(waveform.duration_secs) > 0 &&
                Number(waveform.offset_duration) > 0)
                this._waveform = waveform;
        },

        // The music samples under the moment, stretched to count entries.
        getWaveformSamples: function (count) {
            var w = this._waveform;
            var info = this._storyboard && this._moment ? this._storyboard.getMoment(this._moment_id) : undefined;
            var values = w && w.waveform_data && w.waveform_data.waveform ? w.waveform_data.waveform.values : undefined;
            if (!w || !info || !info.timing || !Array.isArray(values)) return [];
            var rate = Number(w.num_samples) / Number(w.duration_secs);
            var start = Math.floor(Number(info.timing.in_time) * rate);
            var length = Math.ceil(Number(info.timing.clip_duration) * rate);
            var taken = values.slice(start, start + length);
            var out = [];
            taken.forEach(function (sample, i) {
                while (out.length < count && out.length < (i + 1) * count / taken.length) out.push(sample);
            });
            return out;
        },

        // A thumbnail of the moment's frame with one effect applied.
        getPixmapWithEffect: function (effect, callback) {
            var generator = this.Thumbnails();
            var meta = this.metadata();
            if (!this._moment || !generator) return;
            var writer = new TKA.KavroPlayerPlaylist();
            writer.addVideoTrack();
            if (meta.type === this._k.MEDIA_VIDEO) {
                writer.addVideoTrackEntry();
                writer.updateVideoTrackEntry({duration: this._moment.duration, path: meta.file_path});
            } else {
                writer.addPhotoTrackEntry(meta.file_path, this._moment.duration);
            }
            writer.addEffectToVideoTrackEntry("manual_edit_effect", effect);
            var key = newUuid();
            generator.addPlaylist(writer.json(), key);
            var requestId = CLASS_NAME + String(++this._thumbnail_sequence);
            pendingPixmaps[requestId] = function (jpeg) {
                try {
                    if (typeof callback === "function") callback(jpeg);
                } finally {
                    generator.remove(key);
                }
            };
            generator.queueThumbnailPixmapRequest(requestId, key, Number(this._moment.frame) || 0, 0);
        },

        onThumbnailReady: function (requestId, jpeg) {
            var done = pendingPixmaps[requestId];
            if (!done) return;
            delete pendingPixmaps[requestId];
            done(jpeg);
        },

        // USER_APPLY_MOMENT_CHANGES: the copy merged into the storyboard's record.
        applyChanges: function () {
            var sb = this._storyboard;
            var record = sb && this._moment ? sb.getMoment(this._moment_id) : undefined;
            if (record) {
                deepMerge(record, this._moment);
                sb.updateMoment(this._moment_id, record);
            }
            this._edit_mode = null;
        }
    });
    Model.deepMerge = deepMerge;
    return Model;
});
