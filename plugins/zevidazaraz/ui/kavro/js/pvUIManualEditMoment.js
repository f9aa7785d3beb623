// KavroUIManualEditMoment: the slip board's box of the moment, made by the
// board (KavroUIManualEditSlipBoard) each time the slip tool opens. Dragging
// it moves the moment's in point through its source (a drag that would put
// the in point outside the source or the mark past its end goes back to the
// last accepted place); the menu's frame steps nudge the in point by one
// frame of the source, as the engine counts them (the manual-edit model's
// getFrameStep); the preview's play head is drawn inside it.
KavroApp.createClass("child", "KavroUIManualEditMoment", function (TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroUIBaseComponent;
    var BOX_INSET = 10;  // the box is this much narrower than its span

    function timing(moment) { return (moment && moment.timing) || {}; }
    // Turns a call into one made on the next turn of the event loop.
    function later(fn) { window.setTimeout(fn, 0); }
    function setCursor(name) {
        later(function () {
            var s = TKA.System();
            if (s && typeof s.SetCursor === "function") s.SetCursor(name);
        });
    }
    function restoreCursor() {
        later(function () {
            var s = TKA.System();
            if (s && typeof s.RestoreCursor === "function") s.RestoreCursor();
        });
    }

    // options: {models (the board's getter objects), pixelsPerSecond,
    // windowStart, onDragStart, onDragEnd}.
    var Moment = Base.extend({
        htmlPrefix: "qrc-storyteller:/kavro/html/",
        initializeListeners: function () {
            var o = this.options;
            this._models = o.models;
            this._p = o.pixelsPerSecond;
            this._windowStart = o.windowStart;
            this._frameRequest = null;
            this._dragging = false;
            this.subscribe("modelSetPlayhead", this.onPlayhead);
            this.subscribe("userManualMomentFrameBack", this.frameBack);
            this.subscribe("userManualMomentFrameForward", this.frameForward);
            this.place();
            this.bindDrag();
        },
        moment: function () { return this._models.manualEdit.getMoment(); },
        timeToFrame: function (seconds) { return this._models.manualEdit.getTimeToFrame(seconds); },
        frameStep: function (seconds, frames) { return this._models.manualEdit.getFrameStep(seconds, frames); },
        box: function () { return $(this._element); },
        left: function () { return parseFloat(this._element.style.left) || 0; },
        setLeft: function (left) { this._element.style.left = left + "px"; },
        markOffset: function () {
            var t = timing(this.moment());
            return (t.mark_time || 0) - (t.in_time || 0);
        },
        // Width, left offset and marker from the working copy.
        place: function () {
            var t = timing(this.moment());
            this._element.style.position = "absolute";
            this._element.style.width = Math.max(t.clip_duration * this._p - BOX_INSET, 0) + "px";
            this.setLeft((t.clip_in_time - this._windowStart) * this._p);
            var marker = this.box().find(".moment-marker");
            marker.css("left", this.markOffset() * this._p - (marker.outerWidth() || 0) / 2 + "px");
        },
        bindDrag: function () {
            var self = this;
            var el = this.box();
            el.on("mouseenter.slip", function () { if (!self._dragging) setCursor("OpenHand"); });
            el.on("mouseleave.slip", function () { if (!self._dragging) restoreCursor(); });
            el.on("mousedown.slip", function (e) {
                if (e.which !== 1) return;
                e.preventDefault();
                setCursor("ClosedHand");
                self.dragStart(e.pageX);
                $(window.document).on("mousemove.slipdrag", function (m) { self.dragMove(m.pageX); });
                $(window.document).on("mouseup.slipdrag", function () {
                    $(window.document).off(".slipdrag");
                    self.dragEnd();
                });
            });
        },
        // Keeps the box inside its container.
        clampLeft: function (left) {
            var container = this._element.parentNode;
            var max = container ? container.clientWidth - this._element.offsetWidth : left;
            return Math.min(Math.max(left, 0), Math.max(max, 0));
        },
        dragStart: function (pageX) {
            this._dragging = true;
            this.publish("userPauseStoryboard", {});
            this._startX = pageX;
            this._startIn = timing(this.moment()).clip_in_time;
            this._startLeft = this.left();
            this._lastLeft = this._startLeft;
            if (this.options.onDragStart) this.options.onDragStart();
            this.box().find(".moment-playhead").css("right", "100%");
        },
        dragMove: function (pageX) {
            if (!this._dragging) return;
            this.proposeLeft(this.clampLeft(this._startLeft + pageX - this._startX));
        },
        // One move of the drag to the proposed left offset: accepted when
        // the in point stays in the source and the mark before its end,
        // else the box goes back to the last accepted offset.
        proposeLeft: function (left) {
            var moment = this.moment();
            var duration = moment.duration;
            var candidate = this._startIn + (left - this._startLeft) / this._p;
            var mark = candidate + this.markOffset();
            if (candidate < 0 || candidate >= duration || mark > duration) {
                this.setLeft(this._lastLeft);
                return false;
            }
            this.setLeft(left);
            this._lastLeft = left;
            moment.timing.clip_in_time = candidate;
            moment.frame = this.timeToFrame(mark);
            moment.position = moment.frame / moment.total_frames;
            this.publish("userSetPlayhead", {kumi: moment.kumi, position: candidate / duration, duration: duration});
            return true;
        },
        dragEnd: function () {
            if (!this._dragging) return;
            this._dragging = false;
            if (this.options.onDragEnd) this.options.onDragEnd();
            this.publish("userPreviewManualMoment");
            restoreCursor();
        },
        // Moves the in point to t seconds and the box with it.
        moveInPoint: function (t) {
            var moment = this.moment();
            var old = moment.timing.clip_in_time;
            moment.timing.clip_in_time = t;
            this.setLeft(this.left() + (t - old) * this._p);
        },
        // One frame back: not onto or before the source's first frame.
        frameBack: function () {
            this.publish("userPauseStoryboard", {});
            var moment = this.moment();
            var step = this.frameStep(moment.timing.clip_in_time, -1);
            if (!step || !(step.seconds > 0)) return;
            this.moveInPoint(step.seconds);
            moment.frame -= step.from - step.frame;
            this.publish("scrubManualMoment", {position: 0});
        },
        // One frame on while the mark's frame is within the source.
        frameForward: function () {
            this.publish("userPauseStoryboard", {});
            var moment = this.moment();
            var step = this.frameStep(moment.timing.clip_in_time, 1);
            if (step && moment.frame < moment.total_frames) {
                this.moveInPoint(step.seconds);
                moment.frame += step.frame - step.from;
            }
            this.publish("scrubManualMoment", {position: 0});
        },
        onPlayhead: function (data) {
            if (this._frameRequest !== null || !data) return;
            var self = this;
            var p = Number(data.position) || 0;
            this._frameRequest = window.requestAnimationFrame(function () {
                self._frameRequest = null;
                self.box().find(".moment-playhead").css("right", (100 - 100 * p) + "%");
            });
        },
        destroy: function () {
            if (this._frameRequest !== null) window.cancelAnimationFrame(this._frameRequest);
            this._frameRequest = null;
            this.box().off(".slip");
            $(window.document).off(".slipdrag");
            Base.prototype.destroy.call(this);
            $(this._element).remove();
        }
    });
    return Moment;
});
