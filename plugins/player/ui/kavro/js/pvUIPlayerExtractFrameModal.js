// KavroUIPlayerExtractFrameModal: names a photo grabbed from the video. The
// start screen shows the frame, the suggested name and where the photo will
// be; saving marks the frame with a spotmark, hands the title to the model
// and waits until the photo arrives. Closing it at any time leaves a photo
// being written to arrive in the library.
KavroApp.createClass("grandchild", "KavroUIPlayerExtractFrameModal", function (TKA) {
    "use strict";
    var Base = TKA.KavroUIBaseModal;
    var $ = window.jQuery;
    var ENGLISH = {
        "EXTRACT_FRAME.HEADER": "GRAB A PHOTO",
        "EXTRACT_FRAME.SAVING": "Saving To Edits...",
        "PLUGIN_LABELS.FIND_PHOTO_IN_EDITS": "You'll find your photo in the Edits view.",
        CANCEL: "CANCEL",
        SAVE: "SAVE",
        CLOSE: "CLOSE"
    };
    function text(path) {
        var value = TKA.localize(path, TKA._PLAYER_PLUGIN_NAME);
        return value !== path ? value : ENGLISH[path] || path;
    }
    function k() { return TKA.KavroPlayerConstants; }

    return Base.extend({
        htmlPrefix: "qrc-player:/kavro/html/",
        template: function () {
            return {HEADER: text("EXTRACT_FRAME.HEADER"), SAVING: text("EXTRACT_FRAME.SAVING"),
                    NOTE: text("PLUGIN_LABELS.FIND_PHOTO_IN_EDITS"), CANCEL: text("CANCEL"), SAVE: text("SAVE"),
                    CLOSE: text("CLOSE")};
        },
        init: function (element, options) {
            this._title = "";
            this._source = null;
            Base.prototype.init.call(this, element, options);
        },
        initializeListeners: function () {
            var c = k();
            this.subscribe(c.START_EXTRACT_FRAME, this.start);
            this.subscribe(c.PUSH_THUMBNAILS, function (data) {
                if (!this.isOpen() || !data || !data.jpgbytes) return;
                this.$(".extract-frame-preview").attr("src", "data:image/jpeg;base64," + String(data.jpgbytes));
            });
            this.subscribe(c.SUGGESTED_FILE_NAME, function (name) {
                if (!this.isOpen() || !name) return;
                this._title = String(name).split(".")[0];
                this.$("#title").val(this._title);
                this.checkTitle();
            });
            this.subscribe(c.SET_SOURCE, function (source) { this._source = source || null; });
            this.subscribe(c.MODEL_EXTRACTED_FRAME, function () { this.close(); });
            this.subscribe(c.MODEL_EXTRACT_FRAME_FAILED, function () { this.close(); });
        },
        $: function (selector) { return $(this._element).find(selector); },
        start: function () {
            var self = this;
            this.$(".extract-frame-preview").removeAttr("src");
            this.$(".extract-frame-waiting").hide();
            this.$(".extract-frame-start").show();
            this.$(".extract-frame-close, .extract-frame-cancel, .extract-frame-done").off("click")
                .on("click", function () { self.userClose(); });
            this.$(".extract-frame-save").off("click").on("click", function () { self.save(); });
            this.$("#title").val("").off("keyup.extract").on("keyup.extract", function () { self.checkTitle(); });
            this.restrictAlphaNum("#title");
            this.checkTitle();
            this.open();
        },
        checkTitle: function () {
            var input = this.$("#title");
            this._title = String(input.val() || "");
            if (this._title) input.removeClass("is-error");
            this.$(".extract-frame-save").toggleClass("button-disabled", !this._title);
        },
        save: function () {
            this.checkTitle();
            if (!this._title) return;
            TKA.publish(k().USER_SET_SPOTMARK, this._source, true);
            TKA.publish(k().SUBMIT_EXTRACT_FRAME, {title: this._title});
            this.$(".extract-frame-start").hide();
            this.$(".extract-frame-waiting").show();
        },
        userClose: function () {
            if (!this.isOpen()) return;
            TKA.publish(k().CANCEL_EXTRACT_FRAME, {cancel: true});
            this.close();
        }
    });
});
