// The moment editor's slip tool: which part of its source a moment plays,
// its length and its place in the song kept.
//
// KavroUIManualEditSlipBoard shows a window of the source three
// moment-lengths wide as a filmstrip of seven frames, with the moment as a
// box (KavroUIManualEditMoment) inside it. Moving the pointer over the
// window scrubs the preview; dragging the box slips the moment's in point
// through the source; the menu's frame steps nudge it by one frame. Every
// change goes to the manual-edit model's working copy of the moment, which
// the editor's Apply writes back and Cancel drops.
//
// A moment without a length, or a source without a duration or a frame
// count, cannot be slipped (positions would divide by zero):
// KavroUIManualEditSlipBoard.canSlip(moment) says so, and the editor then
// does not offer the tool.
KavroApp.createClass("child", "KavroUIManualEditSlipBoard", function (TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroUIBaseComponent;
    var FILMSTRIP_IMAGES = 7;

    function positive(value) { return typeof value === "number" && isFinite(value) && value > 0; }
    function timing(moment) { return (moment && moment.timing) || {}; }

    var Moment = TKA.KavroUIManualEditMoment;
    var Board = Base.extend({
        htmlPrefix: "qrc-storyteller:/kavro/html/",
        initializeListeners: function () {
            this._models = {};
            this._built = false;
            this._frames = {};
            this._scrubDisabled = false;
            this._box = null;
            this._rect = null;
            this._scrubFrame = null;
            this._skip = -1;
            this._resizeTimer = null;
            var keep = function (name) { return function (models) { this._models[name] = models; }; };
            this.subscribe("modelPublishMedia", keep("media"));
            this.subscribe("modelPublishMusic", keep("music"));
            this.subscribe("storyboardModelReady", keep("storyboard"));
            this.subscribe("manualEditModelReady", keep("manualEdit"));
            this.subscribe("manualEditActionSelect", function (data) {
                if (data && data.action === "manualEditSlip") {
                    this.show();
                    this.build();
                } else {
                    this.hide();
                }
            });
            this.subscribe("userCloseMoment", this.tearDownAndHide);
            this.subscribe("userApplyMomentChanges", this.tearDownAndHide);
            this.subscribe("userPreviewManualMoment", function () { this.setScrubbing(false); });
            this.subscribe("modelStopMomentPreview", function () { this.setScrubbing(true); });
            this.hide();
        },
        el: function (selector) { return $(this._element).find(selector); },
        moment: function () { return this._models.manualEdit ? this._models.manualEdit.getMoment() : null; },
        pixelsPerSecond: function () { return this.el(".moments-container").width() / (3 * this._c); },
        build: function () {
            var moment = this.moment();
            if (this._built || !Board.canSlip(moment)) return;
            this._built = true;
            var container = this.el(".moments-container");
            container.addClass("is-scrubbing").show();
            this.el(".slip-empty-state").hide();
            this._scrubber = this.el(".slip--scrubber");
            this.bindScrubbing();
            this._c = moment.timing.clip_duration;
            var D = moment.duration;
            var i = moment.timing.clip_in_time;
            this._windowStart = Board.windowStart(i, this._c, D);
            var p = this.pixelsPerSecond();
            var self = this;
            var holder = window.document.createElement("div");
            holder.id = "manual-moment-" + moment.id;
            holder.className = "KavroUIManualEditMoment";
            container.append(holder);
            this._box = new Moment(holder, {
                models: this._models,
                pixelsPerSecond: p,
                windowStart: this._windowStart,
                onDragStart: function () { self.setScrubbing(false); },
                onDragEnd: function () { self.setScrubbing(true); }
            });
            this.buildFilmstrip();
            var q = D - i + this._c;
            if (3 * this._c >= q) this.el(".slip-wrapper").css("left", (3 * this._c - q) / 2 * p + "px");
            this.measure();
            $(window).on("resize.slipboard", function () {
                if (self._resizeTimer !== null) return;
                self._resizeTimer = window.setTimeout(function () {
                    self._resizeTimer = null;
                    self.measure();
                }, 100);
            });
        },
        measure: function () {
            var c = this.el(".moments-container")[0];
            this._rect = c ? c.getBoundingClientRect() : null;
        },
        buildFilmstrip: function () {
            var moment = this.moment();
            var strip = this.el(".filmstrip").empty();
            var storyboard = this._models.storyboard;
            var still = storyboard && storyboard.getMomentImage ? storyboard.getMomentImage(moment.id) : null;
            var self = this;
            for (var k = 0; k < FILMSTRIP_IMAGES; ++k) {
                var img = window.document.createElement("img");
                strip.append(img);
                var time = this._windowStart + k * (3 * this._c / FILMSTRIP_IMAGES);
                var f = this._models.manualEdit.getTimeToFrame(time);
                if (!(f <= moment.total_frames)) continue;
                if (still) {
                    img.src = still;
                    var rotation = TKA.KavroThumbnailRotation;
                    if (rotation && typeof rotation.setRotation === "function")
                        rotation.setRotation(moment.rotation, img);
                }
                this._frames[f] = img;
                if (storyboard && storyboard.requestMomentThumbAtPosition) {
                    storyboard.requestMomentThumbAtPosition(moment.id, f, function (jpeg, frame) {
                        var target = self._frames[frame];
                        if (!target) return;
                        target.src = "data:image/jpeg;base64," + jpeg;
                        delete self._frames[frame];
                    });
                }
            }
        },
        bindScrubbing: function () {
            var self = this;
            this.el(".moments-container").on("mousemove.slipscrub", function (e) {
                if (self._scrubDisabled) return;
                self._scrubX = e.clientX;
                if (self._scrubFrame !== null) return;
                self._scrubFrame = window.requestAnimationFrame(function () {
                    self._scrubFrame = null;
                    self._skip = -self._skip;
                    if (self._skip > 0 && !self._scrubDisabled) self.scrubTo(self._scrubX);
                });
            });
        },
        // The source position under the pointer, published unless it lies
        // past the source's end.
        scrubTo: function (x) {
            var moment = this.moment();
            if (!moment || !this._rect) return;
            var r = this._rect;
            var D = moment.duration;
            var position = this._windowStart / D + (x - r.left) / (r.right - r.left) * 3 * this._c / D;
            if (position > 1) return;
            this._scrubber.css({left: x - r.left + "px", display: "block"});
            this.publish("userSetPlayhead", {kumi: moment.kumi, position: position, duration: D});
        },
        setScrubbing: function (on) {
            this._scrubDisabled = !on;
            if (!on && this._scrubber) this._scrubber.css("display", "none");
        },
        tearDownAndHide: function () {
            this._frames = {};
            if (this._box) this._box.destroy();
            this._box = null;
            if (this._scrubFrame !== null) window.cancelAnimationFrame(this._scrubFrame);
            this._scrubFrame = null;
            if (this._resizeTimer !== null) window.clearTimeout(this._resizeTimer);
            this._resizeTimer = null;
            this.el(".moments-container").off(".slipscrub").removeClass("is-scrubbing");
            $(window).off("resize.slipboard");
            this.el(".filmstrip").empty();
            this.el(".slip-wrapper").css("left", "");
            this._built = false;
            this.hide();
        },
        momentBox: function () { return this._box; }
    });
    // Whether the moment can be slipped: a length, a source duration and a
    // frame count, all above 0.
    Board.canSlip = function (moment) {
        return !!moment && positive(timing(moment).clip_duration) && positive(moment.duration) &&
               positive(moment.total_frames) && typeof timing(moment).clip_in_time === "number";
    };
    // Where the window of three moment-lengths c begins for in point i in a
    // source of duration D.
    Board.windowStart = function (i, c, D) { return Math.min(Math.max(i - c, 0), Math.max(D - 2 * c, 0)); };
    return Board;
});
