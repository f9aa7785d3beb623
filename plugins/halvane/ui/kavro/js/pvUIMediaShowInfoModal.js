// KavroUIMediaShowInfoModal: "INFO" about one media item, opened on
// "userShowInfo" with {"caller", "media"}. A click on the file name shows
// the file in the system's file browser; the pencil beside the creation
// date closes the modal and opens the date modal. Closing publishes
// "userCloseInfo".
KavroApp.createClass("grandchild", "KavroUIMediaShowInfoModal", function (TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroUIBaseModal;
    var text = function (path) { return TKA.localize(path, TKA._MEDIA_PLUGIN_NAME); };
    return Base.extend({
        defaultTemplate: '<div class="modal-body"><h2 class="modal-header">_HEADER_</h2>' +
            '<div class="KavroUIMediaInfo"></div>' +
            '<div class="modal-footer"><button class="button button-large modal-close">_CLOSE_</button></div></div>',
        template: function () {
            return {HEADER: text("FILE_INFO.ABOUT_HEADER"), CLOSE: text("FILE_INFO.CLOSE_LABEL")};
        },
        initializeListeners: function () {
            var k = this._k = $.extend({}, TKA._k, TKA.KavroMediaConstants);
            this._element.classList.add("media-info-modal");
            this._info = this.appendChildMolecule("KavroUIMediaInfo", $(this._element).find(".KavroUIMediaInfo")[0]);
            this._media = null;
            var self = this;
            $(this._element).on("click", "#show-info-edit-date-created", function (e) {
                e.preventDefault();
                self.close();
                self.publish(k.DISPLAY_ADJUST_DATETIME, {}, true);
            });
            this.subscribe(k.SHOW_INFO, function (data) {
                this._media = data && data.media ? data.media : {};
                this._info.fill(this._media);
                this.open();
            });
        },
        onOpen: function () {
            var self = this;
            var name = $(this._element).find("#show-info-url .show-info-file-name");
            name.off("click.showInfo").on("click.showInfo", function () { self.showInFolder(); });
        },
        onClose: function () {
            $(this._element).find("#show-info-url .show-info-file-name").off("click.showInfo");
            this.publish(this._k.CLOSE_MEDIA_INFO, {}, true);
        },
        showInFolder: function () {
            try {
                TKA.System().showInFolder(String(this._media.path || ""));
            } catch (e) {
                console.error("ERROR! cannot show the item in its folder: " + e);
            }
            var reports = typeof TKA.KavroMediaAnalytics === "function" ? new TKA.KavroMediaAnalytics() : null;
            if (reports && typeof reports.showMediaInFolder === "function") reports.showMediaInFolder("get_info");
        }
    });
});
