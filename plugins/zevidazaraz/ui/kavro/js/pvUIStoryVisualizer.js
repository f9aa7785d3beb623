// KavroUIStoryVisualizer: keeps the native video surface (a window of its
// own over the page, moved and shown through "KavroEditVisualizer") over
// the current frame placeholder: the edit view's "#KavroOpenGLContainer"
// (this component's own), the moment editor's "#ManualEditOpenGLContainer"
// or the outro chooser's "#BumpersOpenGLContainer".
//  - Placing sends setPosition(x, y, w, h) in page pixels only when the
//    box differs from the last one sent (and not for a placeholder that is
//    not laid out).
//  - Every attribute change of the body or of this component's parent
//    (view switches, panels shown and hidden) re-places the surface every
//    20 ms until 2 s have passed since the last change; a window resize
//    re-places it at once.
//  - Whatever covers the frame hides the surface: modals, pop-ups, the save
//    flow, the gauges notice of a clip without telemetry and the frame of
//    the no-outro entry. While the plug-in is hidden it stays hidden; on
//    becoming visible it waits for the next close (the loading overlay's).
KavroApp.createClass("child", "KavroUIStoryVisualizer", function (TKA) {
    var $ = window.jQuery;
    var REFRESH_PERIOD_MS = 20;
    var REFRESH_DURATION_MS = 2000;
    var PLACEHOLDERS = {story: "KavroOpenGLContainer", editor: "ManualEditOpenGLContainer",
                        chooser: "BumpersOpenGLContainer"};
    var NO_BUMPER_ID = -1;

    return TKA.KavroUIBaseComponent.extend({
        htmlPrefix: "qrc-storyteller:/kavro/html/",
        init: function (element, options) {
            this.current = "story";
            this.pluginHidden = false;
            this.covers = {};
            this.lastPosition = null;
            this._refreshTimer = null;
            this._lastChange = 0;
            TKA.KavroUIBaseComponent.prototype.init.call(this, element, options);
            this.watchLayout();
        },
        surface: function () { return window.KavroEditVisualizer || null; },
        placeholder: function (which) {
            return window.document.getElementById(PLACEHOLDERS[which || this.current]);
        },

        // What covers the frame now, by name: the surface shows again only
        // once the last cover has closed, in whatever order the covers'
        // openings and closings are heard (a modal that opens on another's
        // closing).
        cover: function (name) {
            this.covers[name] = true;
            this.hideSurface();
        },
        uncover: function (name) {
            delete this.covers[name];
            this.showSurface();
        },
        showSurface: function () {
            if (this.pluginHidden || Object.keys(this.covers).length > 0) return;
            var holder = this.placeholder();
            if (holder) holder.style.visibility = "";
            var surface = this.surface();
            if (surface) surface.setVisible(true);
            this.place();
        },
        hideSurface: function () {
            var holder = this.placeholder();
            if (holder) holder.style.visibility = "hidden";
            var surface = this.surface();
            if (surface) surface.setVisible(false);
        },
        // Returns: whether a position was sent.
        place: function () {
            var surface = this.surface();
            var holder = this.placeholder();
            if (!surface || !holder) return false;
            var box = holder.getBoundingClientRect();
            // A placeholder that is not laid out (its view hidden) has no box.
            if (!(box.width > 0 && box.height > 0)) return false;
            var position = {x: Math.round(box.left + window.pageXOffset), y: Math.round(box.top + window.pageYOffset),
                            w: Math.round(box.width), h: Math.round(box.height)};
            var text = JSON.stringify(position);
            if (text === this.lastPosition) return false;
            this.lastPosition = text;
            surface.setPosition(position.x, position.y, position.w, position.h);
            return true;
        },
        refresh: function () {
            if (this.pluginHidden) return;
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
            if (typeof window.MutationObserver === "function") {
                this._observer = new window.MutationObserver(function () { self.refresh(); });
                this._observer.observe(window.document.body, {attributes: true});
                var parent = this._element.parentNode;
                if (parent && parent !== window.document.body) this._observer.observe(parent, {attributes: true});
            }
            $(window).on("resize", function () { self.place(); });
        },
        // Shows the target placeholder, hides the two others and moves the
        // surface there.
        switchTo: function (which) {
            Object.keys(PLACEHOLDERS).forEach(function (key) {
                var holder = this.placeholder(key);
                if (holder) holder.style.display = key === which ? "" : "none";
            }, this);
            this.current = which;
            this.showSurface();
            this.refresh();
        },

        initializeListeners: function () {
            var k = TKA._k;
            var nameOf = function (kind, data) {
                return kind + ":" + String((data && (data.modal || data["class"] || data.popup)) || "");
            };
            this.subscribe(k.OPEN_MODAL, function (data) { this.cover(nameOf("modal", data)); });
            this.subscribe(k.OPEN_POPUP, function (data) { this.cover(nameOf("popup", data)); });
            this.subscribe(k.CLOSE_MODAL, function (data) { this.uncover(nameOf("modal", data)); });
            this.subscribe(k.CLOSE_POPUP, function (data) { this.uncover(nameOf("popup", data)); });
            this.subscribe(k.SWITCH_APP, function () {
                this.pluginHidden = true;
                this.hideSurface();
            });
            this.subscribe(k.PLUGIN_IS_VISIBLE, function () { this.pluginHidden = false; });
            this.subscribe("userStartSaveStoryboard", this.hideSurface);
            this.subscribe("userCancelSaveStoryboard", this.showSurface);
            this.subscribe("userSelectTrack", function (data) {
                if (data && (data.view === ".YSEditView" || data.view === ".YSMusicView")) this.refresh();
            });
            this.subscribe("userOpenMoment", function () { this.switchTo("editor"); });
            ["userCloseMoment", "userApplyMomentChanges", "userCloseBumpers"].forEach(function (topic) {
                this.subscribe(topic, function () { this.switchTo("story"); });
            }, this);
            this.subscribe("userOpenBumpers", function () { this.switchTo("chooser"); });
            ["userSelectBumper", "modelSelectBumper"].forEach(function (topic) {
                this.subscribe(topic, function (item) {
                    if (item && Number(item.id) === NO_BUMPER_ID) this.hideSurface();
                    else this.showSurface();
                });
            }, this);
            this.subscribe("manualEditActionSelect", function (data) {
                if (data && data.action === "manualEditGauges" && data.has_telemetry === false) this.hideSurface();
                else this.showSurface();
            });
        }
    });
});
