// KavroUIStoryTimeline: the seconds ruler under a waveform. Its template
// holds seven rulers (8, 10, 15, 20, 30, 60 and 90 s); the one nearest the
// story's length is shown, the 8 s ruler at start.
KavroApp.createClass("child", "KavroUIStoryTimeline", function (TKA) {
    var K = TKA.KavroStoryConstants || {};
    var $ = window.jQuery;
    var LENGTHS = [8, 10, 15, 20, 30, 60, 90];

    var Component = TKA.KavroUIBaseComponent.extend({
        htmlPrefix: "qrc-storyteller:/kavro/html/",
        init: function (element, options) {
            this._music = null;
            TKA.KavroUIBaseComponent.prototype.init.call(this, element, options);
            this.showRuler(8);
        },
        initializeListeners: function () {
            this.subscribe(K.MUSIC_READY, function (music) { this._music = music || null; });
            this.subscribe(K.CHANGE_DURATION, function (data) {
                if (data && data.duration !== undefined) this.showRuler(Component.rulerFor(Number(data.duration)));
            });
            this.subscribe(K.CHANGE_TRACK, function () {
                var track = this._music && this._music.getCurrentTrack ? this._music.getCurrentTrack() : null;
                if (track && track.duration_seconds !== undefined)
                    this.showRuler(Component.rulerFor(Number(track.duration_seconds)));
            });
        },
        showRuler: function (length) {
            var self = this;
            LENGTHS.forEach(function (l) {
                $(self._element).find(".KavroJSStoryTimeline" + l).toggle(l === length);
            });
        },
        shownRuler: function () {
            var self = this;
            return LENGTHS.filter(function (l) {
                return $(self._element).find(".KavroJSStoryTimeline" + l).css("display") !== "none";
            });
        }
    });
    // The ruler for a story of d seconds: 8 s up to 8, else the nearer of
    // the two lengths around d (60 and 90 above 60), the longer on a tie.
    Component.rulerFor = function (d) {
        if (!(d > 8)) return 8;
        for (var i = 1; i < LENGTHS.length; ++i) {
            var low = LENGTHS[i - 1], high = LENGTHS[i];
            if (d <= high || i === LENGTHS.length - 1) return d - low < high - d ? low : high;
        }
        return 90;
    };
    return Component;
});
