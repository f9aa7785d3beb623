// KavroUIVisualizer: the placeholder of the native video surface. The
// surface is a window of its own over the page ("KavroEditVisualizer"
// places and shows it); this component keeps it over its container
// "#KavroOpenGLContainer" and hides it whenever something covers the video
// (a modal or pop-up), for a photo, while a cloud sequence downloads and
// while the plug-in is not in front.
//  - Placing measures the container in page coordinates and calls
//    setPosition only when that box differs from the last one applied.
//  - Trimming puts "is-clipnshare" on the parent element, whose styles
//    shrink the video background (with a transition): every change of the
//    parent's attributes re-places the surface every 20 ms until 2 s have
//    passed since the last change. A window resize re-places it once.
KavroApp.createClass("grandchild", "KavroUIVisualizer", function (TKA) {
    var $ = window.jQuery;
    var REFRESH_PERIOD_MS = 20;
    var REFRESH_DURATION_MS = 2000;
    var TRIMMING_CLASS = "is-clipnshare";

    return TKA.KavroUIPlayer.control({
        eventsOfInterest: [],
        pluginHidden: false,
        trimming: false,
        sourceType: null,
        lastPlacement: null,
        _refreshTimer: null,
        _lastChange: 0,
        surface: function () { return window.KavroEditVisualizer || null; },
        container: function () { return this._element.querySelector("#KavroOpenGLContainer"); },
        parent: function () { return this._element.parentNode; },

        showSurface: function () {
            var surface = this.surface();
            if (!surface || this.pluginHidden || this.sourceType === TKA._k.MEDIA_PHOTO) return;
            surface.setVisible(true);
            this.place();
        },
        hideSurface: function () {
            var surface = this.surface();
            if (surface) surface.setVisible(false);
        },
        // Returns: whether the surface was moved.
        place: function () {
            var surface = this.surface();
            var container = this.container();
            if (!surface || !container) return false;
            var box = container.getBoundingClientRect();
            if (!(box.width > 0 && box.height > 0)) return false;
            var placement = {x: Math.round(box.left + window.pageXOffset), y: Math.round(box.top + window.pageYOffset),
                             w: Math.round(box.width), h: Math.round(box.height)};
            var text = JSON.stringify(placement);
            if (text === this.lastPlacement) return false;
            this.lastPlacement = text;
            surface.setPosition(placement.x, placement.y, placement.w, placement.h);
            return true;
        },

        // Re-places every 20 ms until 2 s after the last change.
        refresh: function () {
            var self = this;
            this._lastChange = Date.now();
            if (this._refreshTimer !== null) return;
            this._refreshTimer = window.setInterval(function () {
                self.place();
                if (Date.now() - self._lastChange >= REFRESH_DURATION_MS) {
                    window.clearInterval(self._refreshTimer);
                    self._refreshTimer = null;
                }
            }, REFRESH_PERIOD_MS);
        },
        watchLayout: function () {
            var self = this;
            var parent = this.parent();
            if (parent && typeof window.MutationObserver === "function") {
                this._observer = new window.MutationObserver(function () {
                    if (!self.pluginHidden) self.refresh();
                });
                this._observer.observe(parent, {attributes: true});
            }
            $(window).on("resize", function () { self.place(); });
        },
        setTrimming: function (on) {
            this.trimming = on;
            var parent = this.parent();
            if (parent) parent.classList.toggle(TRIMMING_CLASS, on);
        },

        sourceChanged: function (source) {
            this.sourceType = source ? source.type : null;
            if (this.sourceType === TKA._k.MEDIA_PHOTO) this.hideSurface();
            else this.showSurface();
        },
        listen: function (k) {
            this.watchLayout();
            this.subscribe(k.OPEN_MODAL, this.hideSurface);
            this.subscribe(k.OPEN_POPUP, this.hideSurface);
            this.subscribe(k.CLOSE_MODAL, this.showSurface);
            this.subscribe(k.CLOSE_POPUP, this.showSurface);
            this.subscribe(k.MODEL_DOWNLOAD_MEDIA, this.hideSurface);
            this.subscribe(k.START_EDIT, function () {
                this.setTrimming(true);
                this.showSurface();
            });
            this.subscribe(k.STOP_EDIT, function () {
                if (!this.trimming) return;
                this.setTrimming(false);
                this.showSurface();
            });
            this.subscribe(k.SWITCH_APP, function () {
                this.pluginHidden = true;
                this.hideSurface();
                this.setTrimming(false);
            });
            this.subscribe(k.PLUGIN_IS_VISIBLE, function () { this.pluginHidden = false; });
        }
    });
});
