// KavroUIMediaShareMetadata: the share modal's post details for the social
// network and the video site: title, description, privacy choice and tags
// (the activity field only for other types), the disclaimer with the
// privacy link, CANCEL and POST. POST hands the post to the share model;
// the tags go without white space. Every start resets the fields.
KavroApp.createClass("child", "KavroUIMediaShareMetadata", function (TKA) {
    var $ = window.jQuery;
    var DEFAULT_TAGS = ["Kavro"];
    var TYPE_NAMES = {facebook: "Facebook", youtube: "YouTube", privatelink: "PrivateLink", kavro: "Kavro"};
    var PRIVACY = {
        facebook: [["public", "PULL_DOWN.PUBLIC"], ["friends-only", "PULL_DOWN.FRIENDS"], ["private", "PULL_DOWN.ONLY_ME"]],
        youtube: [["public", "PULL_DOWN.PUBLIC"], ["unlisted", "PULL_DOWN.UNLISTED"], ["private", "PULL_DOWN.PRIVATE"]]
    };
    var t = function (path) { return TKA.localize(path, TKA._MEDIA_PLUGIN_NAME); };
    function k() { return TKA.KavroMediaConstants; }
    return TKA.KavroUIBaseComponent.extend({
        htmlPrefix: "qrc-media:/kavro/html/",
        eventsOfInterest: ["click"],
        template: function () {
            return {HEADER: t("SHARE.HEADER"), ACTIVITY: t("SHARE.ACTIVITY"), TITLE: t("SHARE.TITLE"),
                    DESCRIPTION: t("SHARE.DESCRIPTION"), SETTINGS: t("SHARE.SETTINGS"), TAGS: t("SHARE.TAGS"),
                    DISCLAIMER: t("SHARE.DISCLAIMER"), CANCEL: t("BUTTON_LABELS.CANCEL"), POST: t("BUTTON_LABELS.POST")};
        },
        init: function (element, options) {
            TKA.KavroUIBaseComponent.prototype.init.call(this, element, options);
            var link = $(this._element).find(".KavroUIMediaSharePrivacyPolicyLink")[0];
            if (link && !link.kavroComponent && TKA.classes.KavroUIMediaSharePrivacyPolicyLink)
                this.appendChildMolecule("KavroUIMediaSharePrivacyPolicyLink", link);
            this.shareType = null;
            this.media = [];
            this.setUpFields(null);
            this.resetTags();
        },
        initializeListeners: function () {
            this.subscribe(k().MODEL_START_SHARE, function (data) {
                this.media = data && Array.isArray(data.media) ? data.media : [];
                this.field("description").val("");
                this.field("accessLevel").val("public");
                this.resetTags();
            });
            this.subscribe(k().MODEL_READY_TO_SHARE, function (data) {
                var type = data && data.type;
                if (type !== k().PRIVATELINK) this.setUpFields(type);
            });
            this.subscribe(TKA._k.PLUGIN_READY, function () { this.setUpFields(this.shareType); });
        },
        field: function (name) { return $(this._element).find('[name="' + name + '"]'); },
        // The fields of the share type: its privacy choices, the activity
        // field for types other than the two sites; activity and title empty.
        setUpFields: function (type) {
            this.shareType = type || null;
            var site = PRIVACY.hasOwnProperty(type);
            var $e = $(this._element);
            $e.find(".share-field-activity").toggle(!site);
            $e.find(".share-field-description").show();
            var choice = this.field("accessLevel").empty();
            (PRIVACY[type] || [["public", "PULL_DOWN.PUBLIC"]]).forEach(function (entry) {
                choice.append($("<option></option>").attr("value", entry[0]).text(t(entry[1])));
            });
            choice.val("public");
            this.setText(".share-type-name", TYPE_NAMES[type] || "");
            this.field("activity").val("");
            this.field("title").val("");
        },
        resetTags: function () {
            var input = $(this._element).find("#facebookShareTags");
            if (!input.length || typeof input.kavroTags !== "function") return;
            input.off("keydown").prev(".kavro-tags").remove();
            input.val("").kavroTags({tags: DEFAULT_TAGS.slice()});
        },
        tags: function () {
            var tags = $(this._element).find("#facebookShareTags").data("kavroTags");
            return (tags ? tags.get() : []).map(function (tag) { return String(tag).replace(/\s+/g, ""); })
                .filter(function (tag) { return tag.length > 0; });
        },
        onClick: function (e) {
            var target = $(e.target);
            if (target.closest(".share-post").length) {
                TKA.publish(k().USER_SUBMIT_SHARE, {
                    shareType: this.shareType, title: this.field("title").val(),
                    description: this.field("description").val(), activities: this.field("activity").val(),
                    media: this.media, AccessLevel: this.field("accessLevel").val(), tags: this.tags()
                });
                return false;
            }
            if (target.closest(".share-cancel").length) {
                TKA.publish(k().USER_CANCEL_SHARE, {});
                this.setUpFields(this.shareType);
                this.field("description").val("");
                this.resetTags();
                return false;
            }
        }
    });
});
