// KavroUIHlsTimecode: the elapsed time of the source, in the player page's
// format (KavroUIPlayerTimecode.formatElapsed).
KavroApp.createClass("child", "KavroUIHlsTimecode", function (TKA) {
    var Base = TKA.KavroUIBaseComponent;
    var k = function () { return TKA.KavroHlsConstants; };
    return Base.extend({
        // Its markup is the placeholder's own, in the page.
        templateFile: false,
        initializeListeners: function () {
            this.duration = 0;
            this.showPosition(0);
            this.subscribe(k().SET_SOURCE, function (source) {
                this.duration = Number(source && source.duration) || 0;
                this.showPosition(0);
            });
            var follow = function (d) {
                var p = Number(d && d.position);
                if (isFinite(p) && p >= 0) this.showPosition(p);
            };
            this.subscribe(k().MODEL_SET_PLAYHEAD, follow);
            this.subscribe(k().USER_SET_PLAYHEAD, follow);
        },
        showPosition: function (position) {
            this._element.textContent = TKA.KavroUIPlayerTimecode.formatElapsed(position, this.duration);
        }
    });
});
