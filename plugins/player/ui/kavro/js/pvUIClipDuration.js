// KavroUIClipDuration: the clip's length as "mm:ss", or "hh:mm:ss" from one
// hour on; it stands still while an edge of the box is dragged.
KavroApp.createClass("grandchild", "KavroUIClipDuration", function (TKA) {
    function two(n) { return (n < 10 ? "0" : "") + n; }
    var Component = TKA.KavroUIPlayer.control({
        eventsOfInterest: [],
        defaultTemplate: "<span class=\"clip-duration\">00:00</span>",
        init: function (element, options) {
            this._locked = false;
            TKA.KavroUIPlayer.prototype.init.call(this, element, options);
        },
        listen: function (k) {
            this.subscribe(k.SET_EDIT_POINTS, function (points) {
                if (!this._locked && points) this.setLength(points.duration);
            });
            this.subscribe(k.RESIZE_CLIP_START, function () { this._locked = true; });
            this.subscribe(k.RESIZE_CLIP_END, function () { this._locked = false; });
        },
        sourceChanged: function (source) { this.setLength(source && source.duration); },
        setLength: function (seconds) { this.setText(".clip-duration", Component.format(seconds)); }
    });
    // Returns: the whole seconds (the host's rounding) as "mm:ss", or
    // "hh:mm:ss" from one hour on.
    Component.format = function (seconds) {
        var t = TKA.KavroTime.wholeSeconds(seconds);
        var h = Math.floor(t / 3600), m = Math.floor((t % 3600) / 60), s = t % 60;
        return (h > 0 ? two(h) + ":" : "") + two(m) + ":" + two(s);
    };
    return Component;
});
