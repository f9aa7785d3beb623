// KavroUIClipTimeline: trimming's box over a filmstrip of ten thumbnails of
// the whole source. The box's left and right borders (15 px each) are the
// in and out points, dragged with interact.js's resize gestures within the
// strip; a clip shorter than one second is refused. While an edge moves
// the player shows the whole source and the play head follows the edge;
// on release the trimmed points are handed over, at once when the
// filmstrip is complete, else once its last thumbnail arrives.
KavroApp.createClass("grandchild", "KavroUIClipTimeline", function (TKA) {
    var $ = window.jQuery;
    var MAX_THUMB_COUNT = 10;
    var THUMB_WIDTH = 88.89;
    var THUMB_HEIGHT = 50;
    var MARKER = "KavroUIPlayerPlayheadSpotmark";
    // The box's markers: placed like the scrub bar's, without click or
    // delete handling.
    var ClipMarker = TKA.KavroUIBaseComponent.extend(TKA.KavroUIPlayerPlayheadSpotmark.placedMembers)
                         .extend({eventsOfInterest: []});

    var Component = TKA.KavroUIPlayer.control({
        eventsOfInterest: [],
        init: function (element, options) {
            this.current_left = 0;
            this.current_right = 1;
            this.source_duration = 0;
            this.source_frame_count = 0;
            this.playback_frame_count = 0;
            this.source_type = null;
            this.tags = [];
            this.thumbs_loaded = false;
            this.cached_request = null;
            this.editmode = false;
            this.resize_mode = false;
            this.playhead_position = 0;
            this.user_set_playhead = -1;
            this.requested_thumbs = {};
            this._markers = [];
            this._restriction = {left: 0, right: 0, top: 0, bottom: 0};
            this._frame = null;
            TKA.KavroUIPlayer.prototype.init.call(this, element, options);
            this.makeResizable();
            this.hide();
            var self = this;
            $(window).on("resize", function () {
                window.clearTimeout(self._resize_timer);
                self._resize_timer = window.setTimeout(function () { self.computeRestriction(); }, 100);
            });
        },
        box: function () { return this._element.querySelector(".clip-box"); },
        range: function () { return this._element.querySelector("#clip-range"); },

        listen: function (k) {
            this.subscribe(k.PLUGIN_READY, this.wireRange);
            this.subscribe(k.START_EDIT, this.open);
            this.subscribe(k.STOP_EDIT, this.close);
            // The player's new frame count after each change of the edit
            // points comes as an updated source: kept, trimming stays open.
            this.subscribe(k.UPDATE_SOURCE, function (source) { this.takeSource(source, false); });
            this.subscribe(k.MODEL_SET_SPOTMARKS, function (source) {
                this.tags = (source && source.tags) || [];
                if (this.editmode) this.placeSpotmarks();
            });
            this.subscribe(k.PUSH_THUMBNAILS, this.onThumbnail);
            this.subscribe(k.MODEL_SET_PLAYHEAD, this.onPlayhead);
            this.subscribe(k.USER_SET_PLAYHEAD, this.onPlayhead);
            this.subscribe(k.USER_SET_CLIP_PLAYHEAD, function (data) {
                this.user_set_playhead = Number(data && data.position);
                this.cancelFrame();
            });
            this.subscribe(k.USER_START_VIDEO, function () { this.user_set_playhead = -1; });
            this.subscribe(k.START_SHARE, this.hide);
            this.subscribe(k.START_CLIP_SAVE, this.hide);
            this.subscribe(k.CANCEL_CLIP_SAVE, function () { if (this.editmode) this.show(); });
        },
        sourceChanged: function (source) { this.takeSource(source, true); },
        // Keeps the source; a new one (closing) closes trimming.
        takeSource: function (source, closing) {
            if (closing && this.editmode) this.close();
            source = source || {};
            this.source_duration = Number(source.duration) || 0;
            this.source_frame_count = Number(source.frame_count) || 0;
            this.playback_frame_count = Number(source.playback_frame_count) || 0;
            this.source_type = source.type;
            this.tags = source.tags || [];
        },

        wireRange: function () {
            var self = this;
            var input = $(this.range());
            var userPosition = function (position) {
                self.publish(self._k.STOP_VIDEO, {caller: self.name}, true);
                self.user_set_playhead = position;
                self.publish(self._k.USER_SET_CLIP_PLAYHEAD, {position: position}, true);
                self.publish(self._k.USER_SET_PLAYHEAD, {position: position});
            };
            input.on("change", function () { userPosition(Number(this.value)); });
            input.on("mousedown", function (e) {
                var r = this.getBoundingClientRect();
                if (!(r.width > 0)) return;
                var position = Math.min(1, Math.max(0, (e.clientX - r.left) / r.width));
                this.value = position;
                userPosition(position);
            });
        },

        // The strip of ten thumbnails, centred in the wrapper, bounds the box.
        computeRestriction: function () {
            window.clearTimeout(this._resize_timer);
            var wrapper = this._element.querySelector(".clip-timeline-wrapper").getBoundingClientRect();
            if (!(wrapper.width > 0)) return;
            var offset = (wrapper.width - MAX_THUMB_COUNT * THUMB_WIDTH) / 2;
            this._restriction.left = wrapper.left + offset;
            this._restriction.right = wrapper.right - offset;
            this._restriction.top = 0;
            this._restriction.bottom = 0;
            this.user_set_playhead = -1;
        },
        maxWidth: function () { return this._restriction.right - this._restriction.left; },

        open: function () {
            this.show();
            this.editmode = true;
            this.requested_thumbs = {};
            this.user_set_playhead = -1;
            this.current_right = 1;
            this.thumbs_loaded = false;
            var frames = [];
            for (var x = 0; x < MAX_THUMB_COUNT; ++x) {
                frames.push(Math.floor(x * 0.1 * (this.playback_frame_count - 1)));
                this.requested_thumbs[x] = true;
            }
            this.publish(this._k.REQUEST_THUMBNAILS, {frame_index: frames, total: MAX_THUMB_COUNT, fromSource: true});
            var strip = $(this._element).find(".filmstrip-scrub").empty().css("width", MAX_THUMB_COUNT * THUMB_WIDTH + "px");
            for (x = 0; x < MAX_THUMB_COUNT; ++x)
                strip.append($("<img>").attr({width: THUMB_WIDTH, height: THUMB_HEIGHT}).addClass("filmstrip-thumb"));
            this.computeRestriction();
            var max = this.maxWidth();
            var left = this.playhead_position * max;
            this.current_left = this.playhead_position;
            var box = this.box();
            box.style.width = max - left + "px";
            box.style.transform = "translateX(" + left + "px)";
            box.setAttribute("data-x", left);
            this.placeSpotmarks();
            var pointIn = this.playhead_position * this.source_duration;
            if (pointIn - 1 > 0) pointIn -= 1;
            this.publish(this._k.SET_EDIT_POINTS, {point_in: pointIn, duration: this.source_duration - pointIn}, true);
        },

        close: function () {
            this.hide();
            $(this._element).find(".filmstrip-scrub").empty();
            this.editmode = false;
            this.resize_mode = false;
            this.user_set_playhead = -1;
            this.thumbs_loaded = false;
            this.cached_request = null;
            this.cancelFrame();
        },

        onThumbnail: function (data) {
            data = data || {};
            if (!this.editmode || !this.requested_thumbs[data.id]) {
                console.warn("WARNING! received unexpected thumb " + data.id);
                return;
            }
            try {
                var image = $(this._element).find(".filmstrip-scrub img").get(Number(data.id));
                image.src = "data:image/jpeg;base64," + data.jpgbytes;
            } catch (e) {
                console.error("ERROR! " + e);
            }
            delete this.requested_thumbs[data.id];
            if (Object.keys(this.requested_thumbs).length) return;
            if (this.cached_request) {
                this.publish(this._k.SET_EDIT_POINTS, this.cached_request, true);
                this.cached_request = null;
            }
            this.publish(this._k.USER_START_VIDEO, {caller: this.name}, true);
            this.thumbs_loaded = true;
        },

        // --- Spotmarks on the box ----------------------------------------------------------------

        placeSpotmarks: function () {
            this._markers.forEach(function (m) {
                m.destroy();
                $(m.domElement()).remove();
            });
            this._markers = [];
            var wrapper = this._element.querySelector(".clip-timeline-wrapper");
            if (this._marker_template === undefined)
                this._marker_template = TKA.readFileNow(this.htmlPrefix + "pvUIPlayerPlayheadSpotmark.html") || "";
            var template = this._marker_template;
            var sequence = this.source_type === "timelapse" || this.source_type === "burst";
            this.tags.forEach(function (value) {
                var p = sequence ? value / this.source_frame_count : value / 1000 / this.source_duration;
                p = p > 1 ? 1 : Math.floor(p * 1000) / 1000;
                var element = window.document.createElement("div");
                element.className = MARKER + "_" + String(p).replace(".", "_") + "_Clip clip-spotmark";
                wrapper.appendChild(element);
                this._markers.push(new ClipMarker(element, {position: p, template: template}));
            }, this);
        },

        // --- The play head on the box --------------------------------------------------------------

        onPlayhead: function (data) {
            var position = Number(data && data.position);
            if (this.resize_mode || !isFinite(position)) return;
            this.playhead_position = position;
            if (!this.editmode) return;
            if (this.user_set_playhead >= 0) {
                if (Math.abs(position - this.user_set_playhead) <= 0.1) this.user_set_playhead = -1;
                else this.range().value = this.user_set_playhead;
                return;
            }
            if (this._frame !== null) return;
            var self = this;
            this._frame = window.requestAnimationFrame(function () {
                self._frame = null;
                self.range().value = position;
            });
        },
        cancelFrame: function () {
            if (this._frame === null) return;
            window.cancelAnimationFrame(this._frame);
            this._frame = null;
        },

        // --- Dragging the edges --------------------------------------------------------------------

        makeResizable: function () {
            if (typeof window.interact !== "function") return;
            var self = this;
            window.interact(this.box())
                .resizable({edges: {left: true, right: true, bottom: false, top: false}, inertia: false,
                            restrict: {restriction: this._restriction}})
                .on("resizestart", function () { self.onResizeStart(); })
                .on("resizemove", function (e) { return self.onResizeMove(e); })
                .on("resizeend", function () { self.onResizeEnd(); });
        },
        onResizeStart: function () {
            var k = this._k;
            this.publish(k.RESIZE_CLIP_START, {}, true);
            this.publish(k.STOP_VIDEO, {caller: this.name}, true);
            if (this.thumbs_loaded)
                this.publish(k.SET_EDIT_POINTS, {duration: this.source_duration, point_in: 0}, true);
            this.publish(k.MUTE_VOLUME, {}, true);
            this.range().style.visibility = "hidden";
            this.resize_mode = true;
            this.user_set_playhead = -1;
        },
        onResizeMove: function (e) {
            var box = this.box();
            var border = (box.offsetWidth - box.clientWidth) / 2;
            var max = this.maxWidth();
            var edges = e.edges || {};
            var left = this.current_left, right = this.current_right;
            if (edges.left) left = Math.floor(1000 * (e.rect.left - this._restriction.left + border / 2) / max) / 1000;
            if (edges.right)
                right = Math.floor(1000 * (e.rect.right - this._restriction.left - border - border / 2) / max) / 1000;
            left = Math.max(0, left);
            right = Math.min(1, right);
            if (this.source_duration * (right - left) < 1) return false;
            var position = edges.left ? left : right;
            this.current_left = left;
            this.current_right = right;
            box.style.width = e.rect.width + "px";
            if (edges.left) {
                var x = e.rect.left - this._restriction.left;
                box.style.transform = "translateX(" + x + "px)";
                box.setAttribute("data-x", x);
            }
            this.publish(this._k.USER_SET_PLAYHEAD, {position: position}, true);
            return true;
        },
        onResizeEnd: function () {
            var k = this._k;
            this.publish(k.RESIZE_CLIP_END, {}, true);
            this.publish(k.UNMUTE_VOLUME, {});
            var range = this.range();
            range.style.visibility = "";
            range.value = 0;
            this.user_set_playhead = -1;
            this.resize_mode = false;
            var points = {point_in: this.current_left * this.source_duration,
                          duration: this.source_duration * (this.current_right - this.current_left)};
            if (!this.thumbs_loaded) {
                this.cached_request = points;
                return;
            }
            var self = this;
            window.setTimeout(function () {
                self.publish(k.SET_EDIT_POINTS, points, true);
                self.publish(k.USER_START_VIDEO, {caller: self.name}, true);
            }, 0);
        }
    });
    Component.MAX_THUMB_COUNT = MAX_THUMB_COUNT;
    return Component;
});
