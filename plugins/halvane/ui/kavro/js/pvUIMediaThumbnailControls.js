// KavroUIMediaThumbnailControls: the bar above the media grid. With nothing
// selected it shows the view title and the type filter; with a selection
// (taken from "userSelectThumbnails") it shows a clear button, the count and
// the actions on the selection: open in the storyteller, share, download
// (only when a selected item is a cloud proxy not yet downloaded) and
// delete. The size slider is always there. The host menu's MONTARA, FB, YT
// and PL items act on the bar's selection too. The bar is shown while the
// current view holds any media at all (whatever the filter shows).
KavroApp.createClass("child", "KavroUIMediaThumbnailControls", function (TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroUIBaseComponent;
    var CHILDREN = ["KavroUIMediaGridHeader", "KavroUIMediaGridFilter", "KavroUIMediaSizeSlider"];
    var ORIGIN = "KavroUIMediaThumbnailControls";
    var SHARE_MENU = {FB: "facebook", YT: "youtube", PL: "privatelink"};

    // Makes the child components of the bar's own placeholders that the
    // page has not made yet.
    function makeChildren(component) {
        CHILDREN.forEach(function (name) {
            var element = component._element.querySelector("." + name);
            if (element && !element.kavroComponent && TKA.classes[name]) component.appendChildMolecule(name, element);
        });
    }

    return Base.extend({
        htmlPrefix: "qrc-media:/kavro/html/",
        eventsOfInterest: ["click"],
        template: function () {
            var table = TKA._MEDIA_PLUGIN_NAME;
            return {OPEN_EDITOR: TKA.localize("BUTTON_LABELS.OPEN_EDITOR", table),
                    SHARE: TKA.localize("BUTTON_LABELS.SHARE", table),
                    DOWNLOAD: TKA.localize("CONTEXT_MENU.DOWNLOAD", table),
                    DELETE: TKA.localize("BUTTON_LABELS.DELETE", table)};
        },
        init: function (element, options) {
            this._k = $.extend({}, TKA._k, TKA.KavroMediaConstants);
            this.selection = [];
            Base.prototype.init.call(this, element, options);
            makeChildren(this);
        },
        initializeListeners: function () {
            var k = this._k;
            this._media = TKA.KavroMediaViewWatch.watch(this, this.updateVisibility, function (view, e) {
                console.log("ERROR: cannot get media for view " + view + ": " + e);
            });
            this.subscribe(k.USER_SELECT_THUMBNAILS, function (data) {
                this.setSelection(data && Array.isArray(data.media) ? data.media : []);
            });
            [k.USER_CHANGE_VIEW, k.USER_DELETE_MEDIA, k.MODEL_DOWNLOAD_MEDIA, k.SWITCH_APP].forEach(function (topic) {
                this.subscribe(topic, function () { this.setSelection([]); });
            }, this);
            this.subscribe(k.GRID_SHOW_VIEW, this.updateVisibility);
            this.subscribe(k.GRID_HIDE_VIEW, this.updateVisibility);
            this.subscribe(k.CLICK_MENU, this.onMenu);
        },
        updateVisibility: function () {
            var n = this._media.listLength();
            if (n === null) return;
            if (n > 0) this.show();
            else this.hide();
        },
        bar: function () { return $(this._element).find(".thumbnail-controls"); },
        setSelection: function (media) {
            this.selection = media;
            var n = media.length;
            var bar = this.bar();
            bar.toggleClass("thumbnail-controls-selected", n > 0);
            bar.find(".thumbnail-controls-plain").toggleClass("hidden", n > 0);
            bar.find(".thumbnail-controls-selection").toggleClass("hidden", n === 0);
            if (!n) return;
            var path = n === 1 ? "MEDIA_GRID.SINGLE_SELECTED_PROMPT" : "MEDIA_GRID.MULTI_SELECTED_PROMPT";
            var text = TKA.toMarkup(TKA.localize(path, TKA._MEDIA_PLUGIN_NAME));
            bar.find(".thumbnail-controls-count")
                .html(text.replace("{NUMBER}", "<span class=\"thumbnail-controls-selected-number\">" + n + "</span>"));
            var k = this._k;
            var cloudOnly = media.some(function (m) {
                return m && m.is_proxy === true && Number(m.download_status) === k.PROXY_NOT_DOWNLOADED;
            });
            bar.find(".thumbnail-controls-download").toggleClass("hidden", !cloudOnly);
        },
        clear: function () {
            this.setSelection([]);
            this.publish(this._k.USER_CLEAR_SELECTED_THUMBNAILS, {}, true);
        },
        onClick: function (e) {
            var k = this._k;
            var button = $(e.target).closest("button");
            if (button.hasClass("thumbnail-controls-clear")) {
                this.clear();
            } else if (button.hasClass("thumbnail-controls-editor")) {
                this.publish(k.USER_OPEN_MEDIA_IN_EDITOR, {action_origin_id: ORIGIN}, true);
            } else if (button.hasClass("thumbnail-controls-share")) {
                this.publish(k.USER_START_SHARE, {media: this.selection, origin: k.TOP_BAR_MENU_ACTION}, true);
            } else if (button.hasClass("thumbnail-controls-download")) {
                this.publish(k.USER_DOWNLOAD_MEDIA, {media: this.selection}, true);
            } else if (button.hasClass("thumbnail-controls-delete")) {
                this.publish(k.USER_CLICK_DELETE_MENU, {media: this.selection,
                                                        action_origin_id: "media_thumbnail_controls"}, true);
            }
        },
        onMenu: function (data) {
            var k = this._k;
            var name = data && data.action ? data.action.objectName : undefined;
            if (name === k.MENU.MONTARA) {
                try {
                    TKA.System().openMontara(JSON.stringify(this.selection));
                } catch (e) {
                    console.log("ERROR! " + e);
                }
                this.clear();
            } else if (SHARE_MENU.hasOwnProperty(name)) {
                var first = this.selection[0];
                this.publish(k.USER_START_SHARE, {media: this.selection, origin: "application_menu"}, true);
                this.publish(k.USER_SET_SHARE_DESTINATION, {type: SHARE_MENU[name], thumbURL: first && first.thumb_url},
                             true);
            }
        }
    });
});
