// KavroUIHlsNotice: the page's notice over the video when the model gives
// a stream up after its bounded retries ("modelStreamFailed"): "This video
// can't be played right now. Check your connection and try again." The
// player's own error code goes to the log only. A show with nothing to play
// ("modelNothingToPlay") says so. It blocks nothing, and a new source, a
// move or a new show hides it.
KavroApp.createClass("child", "KavroUIHlsNotice", function (TKA) {
    var Base = TKA.KavroUIBaseComponent;
    var FALLBACK = {
        STREAM_FAILED: "This video can't be played right now. Check your connection and try again.",
        NOTHING_TO_PLAY: "Nothing to play. Open a cloud video from the media library."
    };
    function text(name) {
        var value = TKA.localize("HLS_NOTICE." + name, TKA._HLS_PLUGIN_NAME);
        return value !== "HLS_NOTICE." + name ? value : FALLBACK[name];
    }
    return Base.extend({
        // Its markup is the page's own: no template file is asked for.
        templateText: function () { return null; },
        initializeListeners: function () {
            var self = this;
            var k = TKA.KavroHlsConstants;
            this.hide();
            this.subscribe(k.MODEL_STREAM_FAILED, function () {
                this.setText(".hls-notice--text", text("STREAM_FAILED"));
                this.show();
            });
            this.subscribe(k.MODEL_NOTHING_TO_PLAY, function () {
                this.setText(".hls-notice--text", text("NOTHING_TO_PLAY"));
                this.show();
            });
            this.subscribe(k.SET_SOURCE, function () { this.hide(); });
            this.subscribe(k.TRAVERSE_PLAYLIST, function () { this.hide(); });
            var plugin = TKA.getPluginObject();
            if (plugin && plugin.onPluginShow && typeof plugin.onPluginShow.connect === "function")
                plugin.onPluginShow.connect(function () { self.hide(); });
        }
    });
});
