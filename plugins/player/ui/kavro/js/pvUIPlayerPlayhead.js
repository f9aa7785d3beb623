// KavroUIPlayerPlayhead: the scrub bar, a range input over the source's
// spotmark markers. It follows the play head as the elapsed label does
// (KavroUIPlayerTimecode.playheadFollower); a press on it pauses the video,
// mutes the sound and moves the play head with the pointer until the button
// is released anywhere, or the window loses the pointer or the focus, which
// ends the drag and brings the sound back. Tab and Shift+Tab move the play
// head to the next and the previous spotmark.
KavroApp.createClass("grandchild", "KavroUIPlayerPlayhead", function (TKA) {
    var $ = window.jQuery;
    var TOLERANCE = 0.005;
    var TAB_KEY = 9;
    var MARKER = "KavroUIPlayerPlayheadSpotmark";
    var MARKER_DELETE = "KavroUIPlayerPlayheadSpotmarkDelete";

    var Component = TKA.KavroUIPlayer.control(TKA.KavroUIPlayerTimecode.playheadFollower).extend({
        eventsOfInterest: [],
        template: function () { return {ID: this.inputId()}; },
        init: function (element, options) {
            this._spotmark_positions = [];
            this._markers = [];
            this._templates = {};
            this._dragging = false;
            TKA.KavroUIPlayer.prototype.init.call(this, element, options);
            this.readTemplates();
            this.wirePointer();
        },
        inputId: function () { return (this._element.id || this.name) + "RangeInput"; },
        input: function () { return this._element.querySelector("input[type=range]"); },

        readTemplates: function () {
            var self = this;
            [MARKER, MARKER_DELETE].forEach(function (name) {
                TKA.readFile(self.htmlPrefix + "pv" + name.replace(/^Kavro/, "") + ".html", function (text) {
                    self._templates[name] = text;
                    if (self._templates[MARKER] && self._templates[MARKER_DELETE]) self.buildMarkers();
                });
            });
        },

        listen: function (k) {
            this.subscribe(k.MODEL_SET_PLAYHEAD, this.followPlayhead);
            this.subscribe(k.USER_START_VIDEO, this.startAnimating);
            this.subscribe(k.STOP_VIDEO, this.stopAnimating);
            this.subscribe(k.MODEL_STOP_VIDEO, this.stopAnimating);
            this.subscribe(k.MODEL_SET_SPOTMARKS, function (source) {
                if (source) this.source = source;
                this.buildMarkers();
            });
            this.subscribe(k.START_EDIT, this.hide);
            this.subscribe(k.MODEL_DOWNLOAD_MEDIA, this.hide);
            var self = this;
            $(window.document).on("keydown", function (e) { self.onKeyDown(e); });
        },
        sourceChanged: function (source) {
            this.resetPlayhead();
            if (TKA.KavroUIPlayer.isPhoto(source)) {
                this.hide();
                return;
            }
            this.buildMarkers();
            this.show();
        },
        // The input's own value: a focused range input also moves by keys.
        shownPosition: function () {
            var input = this.input();
            return input ? Number(input.value) : -1;
        },
        drawPosition: function (position) {
            var input = this.input();
            if (input) input.value = position;
        },

        // --- Dragging ----------------------------------------------------------------------

        wirePointer: function () {
            var self = this;
            $(this._element).on("mousedown", function (e) { self.onPress(e); });
            var doc = $(window.document);
            doc.on("mousemove", function (e) { if (self._dragging) self.onMove(e); });
            doc.on("mouseup", function () { self.endDrag(); });
            $(window.document.documentElement).on("mouseleave", function () { self.endDrag(); });
            $(window).on("blur", function () { self.endDrag(); });
        },
        onPress: function (e) {
            if ($(e.target).closest(".spotmark-marker-delete").length) return;
            if (e.which !== undefined && e.which !== 1) return;
            e.preventDefault();
            this.publish(this._k.STOP_VIDEO, {}, true);
            this.publish(this._k.MUTE_VOLUME, {}, true);
            this.stopAnimating();
            this._dragging = true;
            this.onMove(e);
        },
        onMove: function (e) {
            var box = this.input().getBoundingClientRect();
            if (!(box.width > 0)) return;
            var position = Math.min(1, Math.max(0, (e.clientX - box.left) / box.width));
            this.showPosition(position);
            this.publish(this._k.USER_SET_PLAYHEAD, {position: position}, true);
        },
        endDrag: function () {
            if (!this._dragging) return;
            this._dragging = false;
            this.publish(this._k.UNMUTE_VOLUME, {}, true);
        },
        isDragging: function () { return this._dragging; },

        // --- Spotmarks ---------------------------------------------------------------------

        onKeyDown: function (e) {
            if (e.keyCode !== TAB_KEY || !this.source || TKA.KavroUIPlayer.isPhoto(this.source)) return;
            this.publish(this._k.STOP_VIDEO, {caller: this.name}, true);
            var target = Component.nextSpotmark(this._spotmark_positions, Number(this.input().value), e.shiftKey);
            if (target === null) return;
            e.preventDefault();
            this.showPosition(target);
            this.publish(this._k.USER_SET_PLAYHEAD, {position: target}, true);
        },

        // Removes the old markers and adds one for each of the source's
        // spotmarks.
        buildMarkers: function () {
            this._markers.forEach(function (m) {
                m.destroy();
                $(m.domElement()).remove();
            });
            this._markers = [];
            this._spotmark_positions = [];
            var s = this.source;
            if (!s || !this._templates[MARKER] || !this._templates[MARKER_DELETE]) return;
            var holder = this._element.querySelector(".playhead-markers");
            var positions = (s.tags || []).map(function (value) { return Component.spotmarkPosition(s, value); });
            this._spotmark_positions = positions.slice().sort(function (a, b) { return a - b; });
            (s.tags || []).forEach(function (value, i) {
                var position = positions[i];
                var suffix = "_" + String(position).replace(".", "_");
                var element = window.document.createElement("div");
                element.className = MARKER + " " + MARKER + suffix;
                holder.appendChild(element);
                var marker = new TKA.classes[MARKER](element, {
                    value: value, position: position, kumi: s.kumi, template: this._templates[MARKER],
                    deleteTemplate: this._templates[MARKER_DELETE], deleteName: MARKER_DELETE + suffix
                });
                this._markers.push(marker);
            }, this);
        }
    });

    // Returns: the place of a spotmark value on the bar (0..1): a video's
    // milliseconds over its duration, a sequence's frame over its frames.
    Component.spotmarkPosition = function (source, value) {
        var position = TKA.KavroUIPlayerPlayheadSpotmark.isSequence(source)
                           ? Number(value) / Number(source.frame_count)
                           : Number(value) / 1000 / Number(source.duration);
        if (!isFinite(position) || position < 0) return 0;
        return Math.min(1, position);
    };

    // Returns: the first spotmark after p (wrapping to the first), or with
    // back the last before it (wrapping to the last), beyond the tolerance;
    // null without spotmarks. positions ascend.
    Component.nextSpotmark = function (positions, p, back) {
        if (!positions.length) return null;
        var i;
        if (back) {
            for (i = positions.length - 1; i >= 0; --i)
                if (positions[i] < p - TOLERANCE) return positions[i];
            return positions[positions.length - 1];
        }
        for (i = 0; i < positions.length; ++i)
            if (positions[i] > p + TOLERANCE) return positions[i];
        return positions[0];
    };
    return Component;
});
