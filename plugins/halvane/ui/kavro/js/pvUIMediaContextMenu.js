// KavroUIMediaContextMenu: the right-click menu of a thumbnail. It keeps the
// selection published on "userSelectThumbnails" and the clicked item's
// media object, and on "userContextClickThumbnail" shows the items enabled
// for that selection at the pointer, moved inside the window near its right
// and bottom edges. A disabled item is greyed and does nothing; every
// enabled item's action hides the menu. A selection change, a new view,
// filter or zoom, and a press outside the menu hide it too.
KavroApp.createClass("child", "KavroUIMediaContextMenu", function (TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroUIBaseComponent;
    var text = function (path) { return TKA.localize(path, TKA._MEDIA_PLUGIN_NAME); };
    var MAC = String(window.navigator.platform || "").toUpperCase().indexOf("MAC") >= 0;
    var ACTIVE = "context-menu--active";
    var DISABLED = "context-menu--disabled";
    // Room kept to the window's right and bottom edges, and around the menu.
    var RIGHT_MARGIN = 14;
    var BOTTOM_MARGIN = 16;
    var PADDING = 4;
    var ITEMS = ["View", "Share", "ShowInfo", "OpenInEditor", "Montara", "Folder", "Download", "Delete"];

    // A cloud proxy whose file is not on this computer.
    function awaitingDownload(entry) {
        return !!entry && entry.is_proxy === true && Number(entry.download_status) === TKA._k.PROXY_NOT_DOWNLOADED;
    }

    function analytics() {
        try {
            return typeof TKA.KavroMediaAnalytics === "function" ? new TKA.KavroMediaAnalytics() : null;
        } catch (e) {
            return null;
        }
    }

    return Base.extend({
        htmlPrefix: "qrc-media:/kavro/html/",
        template: function () {
            return {OPEN: text("CONTEXT_MENU.OPEN"), SHARE: text("CONTEXT_MENU.SHARE"), INFO: text("CONTEXT_MENU.INFO"),
                    EDITOR: text("CONTEXT_MENU.EDITOR"), EXPORT: text("CONTEXT_MENU.EXPORT"),
                    SHOW_IN: text("CONTEXT_MENU.SHOW_IN"),
                    FOLDER: text(MAC ? "CONTEXT_MENU.FOLDER_LABEL_MAC" : "CONTEXT_MENU.FOLDER_LABEL_WIN"),
                    DOWNLOAD: text("CONTEXT_MENU.DOWNLOAD"), DELETE: text("CONTEXT_MENU.DELETE")};
        },
        initializeListeners: function () {
            var k = this._k = $.extend({}, TKA._k, TKA.KavroMediaConstants);
            this._selection = [];
            this._selectionText = "[]";
            this._media = null;
            this.subscribe(k.USER_CONTEXT_CLICK_THUMBNAIL, this.showMenu);
            this.subscribe(k.USER_SELECT_THUMBNAILS, function (data) {
                var media = data && Array.isArray(data.media) ? data.media : [];
                var textForm = JSON.stringify(media);
                this._selection = media;
                if (textForm !== this._selectionText) this.hideMenu();
                this._selectionText = textForm;
            });
            [k.USER_CHANGE_VIEW, k.USER_CHANGE_FILTER, k.USER_ZOOM_MEDIA].forEach(function (topic) {
                this.subscribe(topic, this.hideMenu);
            }, this);
            var self = this;
            window.document.addEventListener("mousedown", function (e) {
                if (self.isActive() && !$(e.target).closest("#context-menu").length) self.hideMenu();
            }, true);
        },

        menu: function () { return $(this._element).find("#context-menu"); },
        isActive: function () { return this.menu().hasClass(ACTIVE); },
        hideMenu: function () { this.menu().removeClass(ACTIVE); },

        // Which items act for the kept selection.
        enabledItems: function () {
            var selection = this._selection;
            var single = selection.length < 2;
            var waiting = selection.filter(awaitingDownload).length;
            var shareable = selection.length > waiting;
            return {View: single, Share: shareable, ShowInfo: single, OpenInEditor: true, Montara: shareable,
                    Folder: single && waiting === 0 && selection.length > 0, Download: waiting > 0, Delete: true};
        },

        // The media the sharing items act on: the selection when it holds
        // more than one item, else the clicked item.
        actedOn: function () {
            return this._selection.length > 1 ? this._selection : (this._media ? [this._media] : []);
        },

        showMenu: function (data) {
            this._media = data && data.media ? data.media : null;
            var enabled = this.enabledItems();
            var menu = this.menu();
            var self = this;
            ITEMS.forEach(function (item) {
                var element = menu.find(".KavroJSMenu" + item);
                element.off("click.contextMenu");
                element.toggleClass(DISABLED, !enabled[item]);
                if (enabled[item]) {
                    element.on("click.contextMenu", function (e) {
                        e.preventDefault();
                        self.hideMenu();
                        self["on" + item]();
                    });
                }
            });
            menu.find(".KavroJSMenuDownload").toggle(enabled.Download);
            if (this._media && this._media.state === this._k.UNAVAILABLE) return this.hideMenu();
            var event = data && data.contextMenuEvent ? data.contextMenuEvent : {};
            menu.addClass(ACTIVE);
            var w = menu.outerWidth() + PADDING;
            var h = menu.outerHeight() + PADDING;
            var x = Number(event.clientX) || 0;
            var y = Number(event.clientY) || 0;
            if (window.innerWidth - x < w) x = window.innerWidth - w - RIGHT_MARGIN;
            if (window.innerHeight - y < h) y = window.innerHeight - h - BOTTOM_MARGIN;
            menu.css({position: "absolute", left: x + "px", top: y + "px"});
        },

        onView: function () {
            if (this._selection.length >= 2 || !this._media) return;
            this.publish(this._k.USER_OPEN_MEDIA,
                         {kumi: this._media.kumi, analyticsInfo: {action_origin_id: "right_click"}}, true);
        },
        onShare: function () {
            this.publish(this._k.USER_START_SHARE, {media: this.actedOn(), origin: this._k.CONTEXT_MENU_ACTION}, true);
        },
        onShowInfo: function () {
            this.publish(this._k.SHOW_INFO, {caller: this.name, media: this._media}, true);
        },
        onOpenInEditor: function () {
            this.publish(this._k.USER_OPEN_MEDIA_IN_EDITOR, {action_origin_id: this.name}, true);
        },
        onMontara: function () {
            var media = this.actedOn().filter(function (entry) { return !awaitingDownload(entry); });
            try {
                TKA.System().openMontara(JSON.stringify(media));
            } catch (e) {
                console.error("ERROR! " + e);
            }
        },
        onFolder: function () {
            if (this._selection.length >= 2 || !this._media) return;
            try {
                TKA.System().showInFolder(String(this._media.path || ""));
            } catch (e) {
                console.error("ERROR! cannot show the item in its folder: " + e);
            }
            var reports = analytics();
            if (reports && typeof reports.showMediaInFolder === "function") reports.showMediaInFolder("context_menu");
        },
        onDownload: function () {
            this.publish(this._k.USER_DOWNLOAD_MEDIA, {kumi: this._media}, true);
        },
        onDelete: function () {
            this.publish(this._k.USER_CLICK_DELETE_MENU, {media: this.actedOn(), action_origin_id: "delete_context_menu"},
                         true);
        }
    });
});
