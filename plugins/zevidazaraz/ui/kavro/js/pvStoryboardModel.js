// KavroStoryboardModel: the story's moments in storyboard order, timed to
// the chosen song. The track's "marks" hold one arrangement of marks per
// count of moments; the n-th moment goes on the n-th mark, the cut between
// two moments falls on the beat nearest the middle of their marks (the
// middle itself when no beat lies strictly between them), and each clip
// starts in its source so that the instant the user picked plays exactly
// on its mark.
//
// The storyboard component adds, removes and orders moments and asks for a
// calculation after each change; the preview model plays the result.
KavroApp.createClass("child", "KavroStoryboardModel", function (TKA) {
    var Base = TKA.KavroModel;
    var THUMB_STEPS = 0.25;
    var MAX_THUMB_INDEX = 3;
    var LAST_POSITION = 0.99;

    var has = TKA.has;

    function constants() {
        var k = {};
        [TKA._k, TKA.KavroStoryConstants].forEach(function (source) {
            if (!source) return;
            Object.keys(source).forEach(function (key) { k[key] = source[key]; });
        });
        return k;
    }

    function finite(value) {
        var n = Number(value);
        return isFinite(n) ? n : 0;
    }

    // The beat of a rising list nearest to x: a tie goes to the earlier
    // beat, a value before the first beat gives the first. Undefined for an
    // empty list.
    function closest(x, beats) {
        if (!Array.isArray(beats) || !beats.length) return undefined;
        var lo = 0;
        var hi = beats.length - 1;
        while (hi - lo > 1) {
            var mid = Math.floor((lo + hi) / 2);
            if (beats[mid] < x) lo = mid;
            else hi = mid;
        }
        return x - beats[lo] <= beats[hi] - x ? beats[lo] : beats[hi];
    }

    // The list of "marks" with `count` entries (the last of several), or
    // null.
    function marksOfLength(marks, count) {
        var found = null;
        if (!Array.isArray(marks)) return null;
        marks.forEach(function (list) {
            if (Array.isArray(list) && list.length === count) found = list;
        });
        return found;
    }

    // The cut between a moment on mark m and the next on mark next: the
    // beat nearest their middle when it lies strictly between the two
    // marks, else the middle.
    function cutBetween(m, next, beats) {
        var mid = (m + next) / 2;
        var beat = closest(mid, beats);
        return beat !== undefined && beat > m && beat < next ? beat : mid;
    }

    var Model = Base.extend({
        init: function () {
            Base.prototype.init.call(this);
            var k = this._k = constants();
            this._moments = {};
            this._order = [];
            this._playable = [];
            this._thumbRequests = {};
            this._media = null;
            this._music = null;
            this._lastThumbFile = null;
            var self = this;
            this.subscribe(k.MEDIA_MODEL_READY, this.onMediaModel);
            this.subscribe(k.MUSIC_READY, function (getters) { self._music = getters || null; });
            this.subscribe(k.THUMBNAIL_PIXMAP_READY, this.onThumbnail);
            var getters = {
                allMoments: function () { return self._moments; },
                getMoment: function (id) { return self._moments[id]; },
                getMomentInfo: function (id) { return self.getMomentInfo(id); },
                getMomentsOrder: function () { return self._order; },
                getMomentDuration: function (id) {
                    var moment = self._moments[id];
                    return moment && moment.timing ? moment.timing.clip_duration : undefined;
                },
                getMomentImage: function (id) { return self.getMomentImage(id); },
                getPlayableMoments: function () {
                    return self._playable.map(function (id) { return self.getMomentInfo(id); });
                },
                addMoment: function (record) { return self.addMoment(record); },
                setMomentsOrder: function (ids) { return self.setMomentsOrder(ids); },
                removeMoment: function (id) { return self.removeMoment(id); },
                requestMomentThumb: function (id, callback) { return self.requestMomentThumb(id, callback); },
                requestMomentThumbAtPosition: function (id, frame, callback) {
                    return self.requestMomentThumbAtPosition(id, frame, callback);
                },
                calculateStoryboard: function () { return self.calculateStoryboard(); },
                updateMoment: function (id, record) { return self.updateMoment(id, record); }
            };
            TKA.publish(k.STORYBOARD_MODEL_READY, getters);
            this.systemReady("KavroStoryboardModel");
        },

        onMediaModel: function (getters) {
            this._media = getters || null;
            var dirty = getters && Array.isArray(getters.dirty) ? getters.dirty : [];
            var self = this;
            dirty.forEach(function (kumi) {
                var source = self.sourceOf(kumi);
                Object.keys(self._moments).forEach(function (id) {
                    var moment = self._moments[id];
                    if (moment.kumi === kumi) moment.rotation = source.rotation;
                });
            });
        },

        sourceOf: function (kumi) {
            var media = this._media;
            return media && typeof media.getItemMetadata === "function" ? media.getItemMetadata(kumi) || {} : {};
        },

        // --- Moments ----------------------------------------------------------------

        addMoment: function (record) {
            if (!record || record.id === undefined) return undefined;
            var source = this.sourceOf(record.kumi);
            if (source.duration !== undefined) record.duration = source.duration;
            record.rotation = source.rotation;
            record.thumbs = source.thumbs;
            this._moments[record.id] = record;
            this._order.push(parseInt(record.id, 10));
            return record.id;
        },

        setMomentsOrder: function (ids) {
            this._order = (Array.isArray(ids) ? ids : []).map(function (id) { return parseInt(id, 10); });
            return this._order;
        },

        removeMoment: function (id) {
            delete this._moments[id];
            var number = parseInt(id, 10);
            [this._order, this._playable].forEach(function (list) {
                var at = list.indexOf(number);
                if (at >= 0) list.splice(at, 1);
            });
        },

        updateMoment: function (id, record) {
            this._moments[id] = record;
            var state = TKA.KavroStoryState;
            if (state && typeof state.getMomentMapItem === "function") {
                var stored = state.getMomentMapItem(record);
                if (stored) {
                    stored.position = record.position;
                    stored.frame = record.frame;
                }
                if (typeof state.saveState === "function") state.saveState();
            }
            TKA.publish(this._k.MODEL_MOMENT_METADATA_UPDATE, {kumi: record.kumi, id: record.id});
        },

        getMomentInfo: function (id) {
            var m = this._moments[id];
            if (!m) return undefined;
            var timing = m.timing || {};
            return {
                id: m.id, kumi: m.kumi, frame: m.frame, total_frames: m.total_frames, position: m.position,
                source_duration: m.duration, duration: timing.clip_duration, point_in: timing.clip_in_time,
                music_seconds: timing.mark_time, audio_mix: m.audio_mix, effects: m.effects, gauges: m.gauges
            };
        },

        // --- Timing -----------------------------------------------------------------

        track: function () {
            var music = this._music;
            return music && typeof music.getCurrentTrack === "function" ? music.getCurrentTrack() || {} : {};
        },

        beats: function () {
            var music = this._music;
            var beats = music && typeof music.getBeatLocations === "function" ? music.getBeatLocations() : [];
            return Array.isArray(beats) ? beats : [];
        },

        calculateStoryboard: function () {
            var order = this._order;
            var n = order.length;
            if (!n) return false;
            var track = this.track();
            var marks = track.marks;
            var length = n;
            var chosen = null;
            for (; length >= 1; --length) {
                chosen = marksOfLength(marks, length);
                if (chosen) break;
            }
            var count = chosen ? length : 0;
            var beats = this.beats();
            var end = finite(track.duration_seconds);
            var previousOut = 0;
            for (var i = 0; i < count; ++i) {
                var moment = this._moments[order[i]];
                var mark = finite(chosen[i] && chosen[i].music_seconds);
                var inTime = previousOut;
                var out = end;
                if (i < count - 1) out = cutBetween(mark, finite(chosen[i + 1] && chosen[i + 1].music_seconds), beats);
                if (moment) {
                    var picked = finite(moment.position) * finite(moment.duration);
                    moment.timing = {
                        in_time: inTime,
                        mark_time: mark,
                        clip_duration: out - inTime,
                        clip_in_time: Math.max(0, picked - (mark - inTime))
                    };
                }
                previousOut = out;
            }
            this._playable = order.slice(0, count);
            return {
                moments: order,
                over_flow_moments: order.slice(count),
                playable_moments: this._playable.slice(),
                limit_reached: !marksOfLength(marks, n + 1)
            };
        },

        // --- Thumbnails -------------------------------------------------------------

        getMomentImage: function (id) {
            var m = this._moments[id];
            if (!m) return undefined;
            var thumbs = Array.isArray(m.thumbs) ? m.thumbs : [];
            var position = finite(m.position);
            if (position > THUMB_STEPS && thumbs.length > 1) {
                var index = Math.min(Math.floor(position / THUMB_STEPS), MAX_THUMB_INDEX);
                return index < thumbs.length ? thumbs[index] : undefined;
            }
            return thumbs[0];
        },

        requestPixmap: function (request, callback, frame) {
            var media = this._media;
            if (!media || typeof media.requestThumbnailPixmap !== "function") return undefined;
            var id = media.requestThumbnailPixmap(request);
            this._thumbRequests[id] = {callback: callback, frame: frame};
            return id;
        },

        requestMomentThumb: function (id, callback) {
            var m = this._moments[id];
            if (!m) return undefined;
            var total = finite(m.total_frames);
            var frame = finite(m.frame);
            return this.requestPixmap({
                kumi: m.kumi,
                frame: total > 0 ? Math.min(frame, total - 1) : frame,
                total_frames: m.total_frames,
                position: Math.min(finite(m.position), LAST_POSITION)
            }, callback, undefined);
        },

        requestMomentThumbAtPosition: function (id, frame, callback) {
            var m = this._moments[id];
            if (!m) return undefined;
            var file = this.sourceOf(m.kumi).file_path;
            if (file !== this._lastThumbFile) {
                var thumbs = this.Thumbnails();
                if (thumbs) {
                    thumbs.clear();
                    thumbs.addPlaylistSource(file);
                }
                this._lastThumbFile = file;
            }
            return this.requestPixmap({kumi: m.kumi, frame: frame}, callback, frame);
        },

        onThumbnail: function (data) {
            if (!data || !has(this._thumbRequests, data.id)) return;
            var request = this._thumbRequests[data.id];
            delete this._thumbRequests[data.id];
            if (typeof request.callback === "function") request.callback(data.jpgbytes, request.frame);
        }
    });
    Model.closest = closest;
    return Model;
});
