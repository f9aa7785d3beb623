// KavroUIStoryLoadingOverlay: covers the page for at least 2 s on every
// show of the plug-in while the story's media are added. It opens with
// OPEN_MODAL (the video surface hides), then polls every 10 ms: once the
// media model is there it counts its added media on the badge (one step
// every 3 ms), and once 2 s have passed and the count is shown in full it
// closes with CLOSE_MODAL {"class": "KavroUIStoryLoadingOverlay"}, which
// the first-time and no-media notices wait for.
// A full reset forgets the media model until "modelPublishMedia" brings it
// again; polling stops when the plug-in is hidden (and starts again on the
// next show), so that a page that never gets one does not poll in the
// background.
KavroApp.createClass("child", "KavroUIStoryLoadingOverlay", function (TKA) {
    var $ = window.jQuery;
    var MIN_DISPLAY_MS = 2000;
    var POLL_MS = 10;
    var COUNT_STEP_MS = 3;
    var NONE = "none";
    var LOADING = "loading";

    return TKA.KavroUIBaseComponent.extend({
        htmlPrefix: "qrc-storyteller:/kavro/html/",
        init: function (element, options) {
            this.state = NONE;
            this.media = null;
            this._poll = null;
            this._counter = null;
            this.target = 0;
            this.shown = 0;
            TKA.KavroUIBaseComponent.prototype.init.call(this, element, options);
            this.hide();
            var plugin = TKA.getPluginObject();
            var self = this;
            if (plugin && plugin.onPluginShow && plugin.onPluginShow.connect)
                plugin.onPluginShow.connect(function () { self.start(); });
            if (plugin && plugin.onPluginHide && plugin.onPluginHide.connect)
                plugin.onPluginHide.connect(function () { self.stopPolling(); });
        },
        overlay: function () { return $(this._element).find(".overlay"); },
        isPolling: function () { return this._poll !== null; },
        // Opens in the state given; publishes OPEN_MODAL when asked to.
        open: function (state, announce) {
            this.state = state;
            this.setText(".loading-message", TKA.localize("LOADING.ADDING_MEDIA", TKA._STORY_PLUGIN_NAME));
            this.setText(".loading-count", this.shown > 0 ? this.shown : "");
            if (announce) this.publish(TKA._k.OPEN_MODAL, {"class": this.name}, true);
            this.overlay().addClass("open");
            this.show();
        },
        close: function () {
            this.stopPolling();
            this.hide();
            this.overlay().removeClass("open");
            this.publish(TKA._k.CLOSE_MODAL, {"class": this.name}, true);
            this.setText(".loading-message", "");
            this.setText(".loading-count", "");
            this.state = NONE;
        },
        stopPolling: function () {
            if (this._poll !== null) window.clearInterval(this._poll);
            if (this._counter !== null) window.clearInterval(this._counter);
            this._poll = this._counter = null;
        },
        start: function () {
            this.stopPolling();
            this.target = this.shown = 0;
            this.open(NONE, true);
            this.began = Date.now();
            var self = this;
            this._poll = window.setInterval(function () { self.poll(); }, POLL_MS);
        },
        poll: function () {
            if (!this.media) return;
            if (this.state === NONE) {
                this.began = Date.now();
                var added = this.media.getAddedMedia();
                this.target = added && added.length > 0 ? added.length : 0;
                this.open(LOADING, false);
                if (this.target > 0) this.countUp();
            } else if (Date.now() - this.began >= MIN_DISPLAY_MS && this.shown >= this.target) {
                this.close();
            }
        },
        countUp: function () {
            var self = this;
            this._counter = window.setInterval(function () {
                if (self.shown >= self.target) {
                    window.clearInterval(self._counter);
                    self._counter = null;
                    return;
                }
                self.shown += 1;
                self.setText(".loading-count", self.shown);
            }, COUNT_STEP_MS);
        },
        initializeListeners: function () {
            this.subscribe("modelPublishMedia", function (media) { this.media = media || null; });
            this.subscribe("userResetZevidazaraz", function (data) {
                if (data && data.confirmed === true && !data.storyboard_only) this.media = null;
            });
        }
    });
});
