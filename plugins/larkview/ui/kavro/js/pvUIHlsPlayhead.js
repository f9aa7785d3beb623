// KavroUIHlsPlayhead: the scrub bar under ".player-scrub", a range input 0
// to 1 whose background shows how much of the stream is buffered.
KavroApp.createClass("child", "KavroUIHlsPlayhead", function (TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroUIBaseComponent;
    var k = function () { return TKA.KavroHlsConstants; };
    return Base.extend({
        // Its markup is the placeholder's own, in the page.
        templateFile: false,
        initializeListeners: function () {
            this.buffer = 0;
            this.shown = null;
            this.subscribe(k().SET_SOURCE, function () {
                this.buffer = 0;
                this.shown = null;
                this.input().val(0);
                this.paintBuffer();
            });
            this.subscribe(k().MODEL_SET_PLAYHEAD, function (d) {
                var p = Number(d && d.position);
                if (!isFinite(p) || p < 0) return;
                var text = p.toFixed(5);
                if (text === this.shown) return;
                this.shown = text;
                this.input().val(text);
            });
            this.subscribe(k().BUFFER_STATUS, function (d) {
                var b = Number(d && d.noramlized_buffer);
                this.buffer = isFinite(b) ? b : 0;
                this.paintBuffer();
            });
        },
        input: function () { return $(this._element).find(".player-scrub input[type=range]"); },
        paintBuffer: function () {
            var percent = String(Math.ceil(100 * this.buffer));
            this.input().css("background", k().PLAYHEAD_BACKGROUND.replace("_BUFFER_", percent));
        },
        wireEvents: function () {
            Base.prototype.wireEvents.call(this);
            var input = this.input();
            input.on("mousedown", function (e) {
                TKA.publish(k().USER_STOP_VIDEO, {}, true);
                var rect = this.getBoundingClientRect();
                var p = rect.width > 0 ? (e.clientX - rect.left) / rect.width : 0;
                this.value = String(Math.max(0, Math.min(1, p)));
            });
            input.on("change", function () {
                TKA.publish(k().USER_SET_PLAYHEAD, {position: Number(this.value)}, true);
            });
            this.paintBuffer();
        }
    });
});
