// KavroUIMediaSharePrivateLink: the share modal's private-link body, in
// three stages: the title (at most 46 characters, counted as typed), the
// creation of the link (the host's loading animation) and the ready link
// with copy and open-in-browser buttons. An empty answer shows the page
// alert "Failed to get link". CANCEL and DONE cancel the share.
KavroApp.createClass("child", "KavroUIMediaSharePrivateLink", function (TKA) {
    var $ = window.jQuery;
    var TITLE_MAX = 46;
    var STAGES = {
        title: {header: "SHARE.GIVE_TITLE", buttons: [".privatelink-cancel", ".privatelink-save"], picture: true},
        creating: {header: "SHARE.CREATING_PRIVATELINK", buttons: [".privatelink-cancel"], picture: false},
        ready: {header: "SHARE.SHARE_LINK", buttons: [".privatelink-done", ".privatelink-copy"], picture: true}
    };
    var t = function (path) { return TKA.localize(path, TKA._MEDIA_PLUGIN_NAME); };
    function k() { return TKA.KavroMediaConstants; }
    return TKA.KavroUIBaseComponent.extend({
        htmlPrefix: "qrc-media:/kavro/html/",
        eventsOfInterest: ["click", "input"],
        template: function () {
            return {PLACEHOLDER: t("SHARE.PRIVATELINK_TITLE"), MAX: t("SHARE.SHARE_TITLE_MAX_COUNT"), TITLE_MAX: TITLE_MAX,
                    CANCEL: t("BUTTON_LABELS.CANCEL"), SAVE: t("BUTTON_LABELS.GET_LINK"), DONE: t("SHARE.DONE"),
                    COPY: t("BUTTON_LABELS.COPY_LINK")};
        },
        initializeListeners: function () {
            this.share = {media: [], origin: undefined};
            this.setStage("title");
            this.subscribe(k().MODEL_START_SHARE, function (data) {
                this.share = {media: data && Array.isArray(data.media) ? data.media : [], origin: data && data.origin};
            });
            this.subscribe(k().MODEL_READY_TO_SHARE, function (data) {
                if (!data || data.type !== k().PRIVATELINK) return;
                this.reset();
                if (data.thumbURL) $(this._element).find(".share-thumb").attr("src", String(data.thumbURL));
            });
            this.subscribe(k().MODEL_PRIVATE_LINK_CREATED, function (data) {
                var url = data && data.url ? String(data.url) : "";
                if (!url) {
                    window.alert("Failed to get link");
                    return;
                }
                $(this._element).find(".privatelink-url").val(url);
                this.setStage("ready");
                var analytics = this.analytics();
                if (analytics) analytics.endPrivateLinkShare(this.share.media);
            });
        },
        analytics: function () {
            if (!this._analytics && typeof TKA.KavroMediaAnalytics === "function")
                this._analytics = new TKA.KavroMediaAnalytics();
            return this._analytics || null;
        },
        setStage: function (name) {
            var stage = STAGES[name];
            var $e = $(this._element);
            this.stage = name;
            this.setText(".privatelink-header", t(stage.header));
            $e.find(".privatelink-stage").hide();
            $e.find(".privatelink-" + name + "-stage").show();
            $e.find(".share-picture").toggle(stage.picture);
            $e.find(".modal-footer button").hide();
            stage.buttons.forEach(function (b) { $e.find(b).show(); });
        },
        reset: function () {
            $(this._element).find(".privatelink-title").val("");
            $(this._element).find(".privatelink-url").val("");
            this.count();
            this.setStage("title");
        },
        count: function () {
            var input = $(this._element).find(".privatelink-title");
            var text = String(input.val() || "");
            // The field's limit, also for text set by script or pasted.
            if (text.length > TITLE_MAX) input.val(text = text.substring(0, TITLE_MAX));
            this.setText(".privatelink-typed", String(text.length));
        },
        onInput: function () { this.count(); },
        onClick: function (e) {
            var target = $(e.target);
            var $e = $(this._element);
            if (target.closest(".privatelink-save").length) {
                var share = {shareType: k().PRIVATELINK, title: String($e.find(".privatelink-title").val() || ""),
                             media: this.share.media, origin: this.share.origin};
                TKA.publish(k().USER_SUBMIT_PRIVATE_LINK, share);
                this.setStage("creating");
                var analytics = this.analytics();
                if (analytics) analytics.beginPrivateLinkShare(share);
                return false;
            }
            if (target.closest(".privatelink-copy").length) {
                var field = $e.find(".privatelink-url");
                field.select();
                TKA.publish(k().USER_COPY_LINK_TO_CLIPBOARD, String(field.val() || ""));
                var a = this.analytics();
                if (a) a.clickCopyPrivateLink();
                return false;
            }
            if (target.closest(".privatelink-open").length) {
                var app = TKA.System();
                var url = String($e.find(".privatelink-url").val() || "");
                if (url && app && typeof app.openUrl === "function") app.openUrl(url);
                return false;
            }
            if (target.closest(".privatelink-cancel, .privatelink-done").length) {
                TKA.publish(k().USER_CANCEL_SHARE, {});
                this.reset();
                return false;
            }
        }
    });
});
