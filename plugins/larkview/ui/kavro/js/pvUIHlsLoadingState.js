// KavroUIHlsLoadingState: the download spinner over the video, shown while
// a stream is on its way (showing, hiding, moving) and hidden once the model
// has published the source or has nothing to play.
KavroApp.createClass("child", "KavroUIHlsLoadingState", function (TKA) {
    var Base = TKA.KavroUIBaseComponent;
    return Base.extend({
        // Its markup is the placeholder's own, in the page.
        templateFile: false,
        initializeListeners: function () {
            var self = this;
            this.subscribe(TKA.KavroHlsConstants.SET_SOURCE, function () { this.hide(); });
            this.subscribe(TKA.KavroHlsConstants.MODEL_NOTHING_TO_PLAY, function () { this.hide(); });
            this.subscribe(TKA.KavroHlsConstants.TRAVERSE_PLAYLIST, function () { this.show(); });
            var plugin = TKA.getPluginObject();
            ["onPluginShow", "onPluginHide"].forEach(function (signal) {
                if (plugin && plugin[signal] && typeof plugin[signal].connect === "function")
                    plugin[signal].connect(function () { self.show(); });
            });
        }
    });
});
