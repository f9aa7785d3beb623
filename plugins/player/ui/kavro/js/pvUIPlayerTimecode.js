// KavroUIPlayerTimecode: the player page's elapsed-time label. This module
// holds its time format, which the HLS player page shares: t =
// floor(position × duration) seconds as "h:mm:ss" with hours, else "m:ss"
// (minutes unpadded, seconds two digits).
//
// KavroUIPlayerTimecode.playheadFollower holds the members that the label
// and the scrub bar share to follow the play head: still, only frame steps
// and the return to the start are shown; while the video plays, the last
// reported position is shown on each animation frame, one frame pending at
// most. A class with these members draws a position in drawPosition.
KavroApp.createClass("child", "KavroUIPlayerTimecode", function (TKA) {
    var requestFrame = function (callback) {
        return window.requestAnimationFrame ? window.requestAnimationFrame(callback)
                                            : window.setTimeout(callback, 16);
    };
    var cancelFrame = function (handle) {
        if (window.cancelAnimationFrame) window.cancelAnimationFrame(handle);
        else window.clearTimeout(handle);
    };

    var playheadFollower = {
        // Forgets the shown and the next position and shows 0.
        resetPlayhead: function () {
            this.stopAnimating();
            this._shown_position = -1;
            this._next_position = -1;
            this.showPosition(0);
        },
        // A "modelSetPlayhead" report {"position", "reset", "step"}.
        followPlayhead: function (data) {
            data = data || {};
            var position = Number(data.position);
            if (!isFinite(position)) return;
            if (!this.isAnimating()) {
                if (data.step) {
                    this.showPosition(position);
                } else if (data.reset) {
                    this.showPosition(0);
                    this._next_position = 0;
                }
                return;
            }
            this._next_position = Number(position.toFixed(5));
        },
        isAnimating: function () { return this._animation_frame !== undefined && this._animation_frame !== null; },
        startAnimating: function () {
            if (this.isAnimating()) return;
            var self = this;
            var tick = function () {
                self._animation_frame = requestFrame(tick);
                self.showPosition(self._next_position);
            };
            this._animation_frame = requestFrame(tick);
        },
        stopAnimating: function () {
            if (!this.isAnimating()) return;
            cancelFrame(this._animation_frame);
            this._animation_frame = null;
        },
        // Nothing for a negative position or the one shown.
        showPosition: function (position) {
            position = Number(position);
            if (!(position >= 0) || position === this.shownPosition()) return;
            this._shown_position = position;
            this.drawPosition(position);
        },
        shownPosition: function () { return this._shown_position; },
        drawPosition: function () {}
    };

    var Component = TKA.KavroUIBaseComponent.extend(playheadFollower).extend({
        htmlPrefix: "qrc-player:/kavro/html/",
        defaultTemplate: "<span class=\"player-time\">0:00</span>",
        init: function (element, options) {
            this._duration = 0;
            this._is_photo = false;
            TKA.KavroUIBaseComponent.prototype.init.call(this, element, options);
        },
        initializeListeners: function () {
            this.subscribe("modelSetSource", function (source) {
                source = source || {};
                this._duration = Number(source.duration) || 0;
                this._is_photo = source.type === "photo";
                this.resetPlayhead();
                if (this._is_photo) this.hide();
                else this.show();
            });
            this.subscribe("userSetPlayhead", function (data) { this.showPosition(data && data.position); });
            this.subscribe("modelSetPlayhead", this.followPlayhead);
            this.subscribe("userStartVideo", this.startAnimating);
            this.subscribe("userStopVideo", this.stopAnimating);
            this.subscribe("modelStopVideo", this.stopAnimating);
            this.subscribe("userStartEdit", this.hide);
            this.subscribe("modelDownloadMedia", this.hide);
            var reappear = function () { if (!this._is_photo) this.show(); };
            this.subscribe("userStopEdit", reappear);
            this.subscribe("userCancelClipSave", reappear);
        },
        drawPosition: function (position) {
            this.setText(".player-time", Component.formatElapsed(position, this._duration));
        }
    });
    Component.playheadFollower = playheadFollower;
    // Returns: the label of a normalized position in a source of duration
    // seconds; a position or duration that is no number counts as 0.
    Component.formatElapsed = function (position, duration) {
        var p = Number(position), d = Number(duration);
        // Rounded as the total is, so that the end of a clip reads its length.
        return TKA.KavroTime.formatSeconds(isFinite(p) && isFinite(d) ? p * d : 0);
    };
    return Component;
});
