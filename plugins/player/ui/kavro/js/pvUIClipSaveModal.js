// KavroUIClipSaveModal: names a clip (or, on the storyteller page, a story)
// before it is written. The start screen shows the middle frame, the length,
// the title and the quality choices; saving publishes "userSaveEdit" and
// turns to the waiting screen, which follows the export's progress until the
// model reports the new file. The storyteller page loads it too: it talks to
// its page only through topics, and takes the page's kind from the option
// "story" (else from the plug-in the page belongs to).
KavroApp.createClass("grandchild", "KavroUIClipSaveModal", function (TKA) {
    "use strict";
    var Base = TKA.KavroUIBaseModal;
    var $ = window.jQuery;
    var ENGLISH = {
        "PLUGIN_LABELS.SAVE_CLIP_HEADER": "Save a New Clip",
        "PLUGIN_LABELS.SAVE_STORY_HEADER": "Name Your New Video",
        "PLUGIN_LABELS.SAVING_CLIP": "Saving To Edits...",
        "PLUGIN_LABELS.SAVING_STORY": "Saving To Edits...",
        "PLUGIN_LABELS.STORY_PLACEHOLDER_TITLE": "Title",
        "PLUGIN_LABELS.FIND_VIDEO_IN_EDITS": "You'll find your video in the Edits view.",
        CANCEL: "CANCEL",
        SAVE: "SAVE"
    };
    // The player table's text (both pages load it).
    function text(path) {
        var value = TKA.localize(path, TKA._PLAYER_PLUGIN_NAME);
        return value !== path ? value : ENGLISH[path] || path;
    }
    function k() { return TKA.KavroPlayerConstants; }

    return Base.extend({
        htmlPrefix: "qrc-player:/kavro/html/",
        template: function () {
            var story = this.isStory();
            return {
                HEADER: text(story ? "PLUGIN_LABELS.SAVE_STORY_HEADER" : "PLUGIN_LABELS.SAVE_CLIP_HEADER"),
                SAVING: text(story ? "PLUGIN_LABELS.SAVING_STORY" : "PLUGIN_LABELS.SAVING_CLIP"),
                NOTE: text("PLUGIN_LABELS.FIND_VIDEO_IN_EDITS"),
                PLACEHOLDER: text("PLUGIN_LABELS.STORY_PLACEHOLDER_TITLE"),
                CANCEL: text("CANCEL"),
                SAVE: text("SAVE")
            };
        },
        init: function (element, options) {
            this._edit = null;
            this._jpgbytes = "";
            this._title = "";
            this._naming = false;
            this._custom_export = false;
            this._custom_export_options = {};
            Base.prototype.init.call(this, element, options);
            TKA.createComponents(this._element);
        },
        isStory: function () {
            if (this.options && this.options.story !== undefined) return !!this.options.story;
            return TKA.getPluginName() === TKA._STORY_PLUGIN_NAME;
        },
        initializeListeners: function () {
            var c = k();
            this.subscribe(c.MODEL_START_CLIP_SAVE, this.start);
            this.subscribe(c.START_SAVE_STORYBOARD, this.start);
            // A save begins: the name suggested from now on is this save's.
            this.subscribe(c.START_CLIP_SAVE, this.beginNaming);
            this.subscribe(c.USER_START_SAVE_STORYBOARD, this.beginNaming);
            this.subscribe(c.SUGGESTED_FILE_NAME, this.suggestName);
            this.subscribe(c.CLIP_PROGRESS, this.progress);
            this.subscribe(c.EXPORT_PROGRESS, this.progress);
            this.subscribe(c.MODEL_CLIP_SAVED, this.completed);
            this.subscribe(c.MODEL_CLIP_SAVE_FAILED, this.userClose);
            this.subscribe(c.DISPLAY_EXPORT_OPTIONS, function (data) {
                this._custom_export = !!data && data.selected_option !== c.SOURCE_KEY;
            });
            this.subscribe(c.CHANGE_EXPORT_OPTIONS, function (data) {
                $.extend(this._custom_export_options, data || {});
            });
        },
        $: function (selector) { return $(this._element).find(selector); },

        // {"thumbnail": {"jpgbytes", ...}, "edit": {"duration", ...}, "metadata"}
        start: function (data) {
            data = data || {};
            this._edit = data.edit || null;
            this._jpgbytes = data.thumbnail && data.thumbnail.jpgbytes ? String(data.thumbnail.jpgbytes) : "";
            this._custom_export = false;
            this._custom_export_options = {};
            this.$(".clip-save-start, .clip-save-waiting, .clip-save-title-box").hide();
            this.bindControls();
            this.$(".clip-save-thumbnail").attr("src", "data:image/jpeg;base64," + this._jpgbytes);
            this.$(".clip-save-start, .clip-save-title-box").show();
            this.open(data);
            var self = this;
            this.$("#title").off("keyup.clipsave").on("keyup.clipsave", function () { self.checkTitle(); });
            this.restrictAlphaNum("#title");
            this.checkTitle();
            var duration = this._edit ? Number(this._edit.duration) : 0;
            this.setText(".clip-save-length", TKA.KavroTime ? TKA.KavroTime.formatSeconds(duration) : String(duration));
        },
        // The close icon and the two cancels end the save as the user's; the
        // waiting screen's also stops the running export.
        bindControls: function () {
            var self = this;
            this.$(".clip-save-close, .clip-save-cancel").off("click").on("click", function () { self.userClose(); });
            this.$(".clip-save-wait-cancel").off("click").on("click", function () {
                if (self.isOpen()) TKA.publish(k().CANCEL_CLIP_SAVE, {}, true);
                self.userClose();
            });
            this.$(".clip-save-save").off("click").on("click", function () { self.save(); });
        },
        // A title enables the save button; an empty one greys it.
        checkTitle: function () {
            var input = this.$("#title");
            this._title = String(input.val() || "");
            if (this._title) input.removeClass("is-error");
            this.$(".clip-save-save").toggleClass("button-disabled", !this._title);
        },
        beginNaming: function () {
            this._naming = true;
            this._title = "";
            this.$("#title").val("");
        },
        // Names suggested for other saves (a photo grab's) are not taken.
        suggestName: function (name) {
            if (!name || (!this._naming && !this.isOpen())) return;
            this._title = String(name).split(".")[0];
            this.$("#title").val(this._title);
            this.checkTitle();
        },
        save: function () {
            this.checkTitle();
            if (!this._title) return;
            this.clearFieldError();
            TKA.publish(k().SAVE_EDIT, {share: false, edit: this._edit, title: this._title,
                                        custom_export: this._custom_export,
                                        custom_export_options: $.extend({}, this._custom_export_options)});
            this.$(".clip-save-start").hide();
            this.$(".clip-save-waiting").show();
            this.setProgress(1);
        },
        progress: function (data) {
            var n = Number(data && data.numerator), d = Number(data && data.denominator);
            if (!(d > 0) || !isFinite(n)) return;
            this.setProgress(Math.floor(100 * n / d));
        },
        setProgress: function (percent) {
            this.$(".progress-bar").css("width", percent + "%").attr("aria-valuenow", percent);
            this.setText(".progress-value", percent + "%");
        },
        completed: function () {
            if (!this.isOpen()) return;
            this.close();
            TKA.publish(k().STOP_EDIT, {});
        },
        onClose: function () {
            this._naming = false;
            this._title = "";
            this.$("#title").val("");
        },
        userClose: function () {
            if (!this.isOpen()) return;
            TKA.publish(k().STOP_EDIT, {cancel: true});
            this.close();
        }
    });
});
