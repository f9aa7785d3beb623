// KavroStoryView: the storyteller page's view. It owns the undo stack
// (KavroStoryUndo) and keeps the four flags of the host's storyteller menu:
// which view is shown (the storyboard's edit view or the music view),
// whether the storyboard has moments, whether there is something to undo
// and whether a moment is selected. It hands the user to the media library
// and the settings plug-in, always keeping the story.
KavroApp.createClass("child", "KavroStoryView", function (TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroView;

    return Base.extend({
        htmlPrefix: "qrc-storyteller:/kavro/html/",
        init: function () {
            this._k = $.extend({}, TKA._k, TKA.KavroStoryConstants);
            this.storyboardView = true;
            this.hasMoments = false;
            this.undoEnabled = false;
            this.momentSelected = false;
            this.foreground = false;
            this.mediaGetters = null;
            this.analytics = null;
            this.undo = new TKA.KavroStoryUndo();
            Base.prototype.init.call(this);
        },

        initializeListeners: function () {
            var k = this._k;
            this.subscribe(k.MEDIA_MODEL_READY, function (getters) {
                if (!getters) return;
                this.mediaGetters = getters;
                if (typeof getters.getStoryAnalytics === "function") this.analytics = getters.getStoryAnalytics();
            });
            this.subscribe(k.USER_VIEW_MEDIA, function (data) {
                this.switchTo((data && data.target) || TKA._MEDIA_PLUGIN_NAME);
            });
            this.subscribe(k.USER_SELECT_SETTINGS, function () { this.switchTo(TKA._SETTINGS_PLUGIN_NAME); });
            this.subscribe(k.SELECT_TRACK, function (data) {
                if (!data || !data.hasOwnProperty("view")) return;
                this.storyboardView = data.view === k.SELECTOR.EDIT_VIEW;
                this.updateMenu();
            });
            this.subscribe(k.UPDATE_STORYBOARD, function (data) {
                if (!data || !data.hasOwnProperty("moments")) return;
                this.hasMoments = Array.isArray(data.moments) && data.moments.length > 0;
                this.updateMenu();
            });
            this.subscribe(k.UNDO, function (data) {
                if (!data || !data.hasOwnProperty("stack_size")) return;
                this.undoEnabled = Number(data.stack_size) > 0;
                this.updateMenu();
            });
            // Selecting publishes the bare moment id; deselecting and
            // removing publish objects that carry "id".
            var selection = function (data) {
                this.momentSelected = !(data !== null && typeof data === "object" && data.hasOwnProperty("id"));
                this.updateMenu();
            };
            this.subscribe(k.SELECT_MOMENT, selection);
            this.subscribe(k.REMOVE_MOMENT, selection);
        },

        menuOptions: function () {
            return {storyboard_view: this.storyboardView, has_moments: this.hasMoments, undo: this.undoEnabled,
                    moment_is_selected: this.momentSelected};
        },

        // Whether the host shows this page: the plug-in view's own
        // visibility when the page can read it (so that a show that came
        // before the page was ready counts), else the last show or hide.
        pluginInForeground: function () {
            var plugin = TKA.getPluginObject();
            return plugin && typeof plugin.visible === "boolean" ? plugin.visible : this.foreground;
        },

        // The host's menu offers Undo on this page; the flags say what is
        // enabled.
        updateMenu: function () {
            if (!this.pluginInForeground()) return;
            var menu = TKA.Menu();
            menu.setMenuOptions([TKA._k.MENU.UNDO]);
            menu.setZevidazarazMenuOptions(JSON.stringify(this.menuOptions()));
        },

        // Hands the user to another plug-in (the media library when none is
        // named); the story stays for the return.
        switchTo: function (target) {
            var session = this.analytics && typeof this.analytics.getSession === "function"
                ? this.analytics.getSession("KavroStoryAnalytics") : null;
            TKA.publish(this._k.SWITCH_APP, {
                target: target || TKA._MEDIA_PLUGIN_NAME,
                confirmed: true,
                data: {referer: TKA._STORY_PLUGIN_NAME, uuid: session, keep_story: "true"}
            }, true);
        },

        showPlugin: function (json) {
            Base.prototype.showPlugin.call(this, json);
            this.foreground = true;
            this.updateMenu();
            TKA.publish(this._k.SELECT_TRACK, {view: this._k.SELECTOR.EDIT_VIEW}, true);
            TKA.publish(this._k.INITIALIZE_WAVEFORM, {}, true);
        },

        hidePlugin: function () {
            Base.prototype.hidePlugin.call(this);
            this.foreground = false;
        }
    });
});
