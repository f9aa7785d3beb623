// KavroUIMediaGridEmptyStateAllMedia: what the page shows in place of the
// grid when all media is the current view and the library holds nothing;
// the recently added and exports views have their own
// (KavroUIMediaGridEmptyStateRecentlyAdded, ...MontaraExports), which take
// this behaviour with their view and title. An empty state looks at the
// view's unfiltered list, so a filter that hides everything shows none,
// and none shows before the first media arrive. "ADD MEDIA" publishes
// "userEditWatchFolders"; the "Show me how" link opens the how-to-connect
// modal by its class.
KavroApp.createClass("child", "KavroUIMediaGridEmptyStateAllMedia", function (TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroUIBaseComponent;
    return Base.extend({
        htmlPrefix: "qrc-media:/kavro/html/",
        eventsOfInterest: ["click"],
        view: TKA.KavroMediaConstants.ALL_MEDIA,
        titlePath: "PLUGIN_LABELS.GET_STARTED",
        template: function () {
            var table = TKA._MEDIA_PLUGIN_NAME;
            return {TITLE: TKA.localize(this.titlePath, table),
                    CONNECT_CAM: TKA.localize("PLUGIN_LABELS.CONNECT_CAM", table),
                    CHOOSE_FOLDER: TKA.localize("PLUGIN_LABELS.CHOOSE_FOLDER", table),
                    SEE_EDITS: TKA.localize("PLUGIN_LABELS.SEE_EDITS", table),
                    SHOW_ME_HOW: TKA.localize("BUTTON_LABELS.SHOW_ME_HOW", table),
                    ADD_MEDIA: TKA.localize("BUTTON_LABELS.ADD_MEDIA", table)};
        },
        init: function (element, options) {
            Base.prototype.init.call(this, element, options);
            var button = this._element.querySelector(".KavroUIOpenMontaraButton");
            if (button && !button.kavroComponent && TKA.classes.KavroUIOpenMontaraButton)
                this.appendChildMolecule("KavroUIOpenMontaraButton", button);
            this.hide();
        },
        initializeListeners: function () {
            this._media = TKA.KavroMediaViewWatch.watch(this, this.updateVisibility);
        },
        updateVisibility: function () {
            var n = this._media.listLength();
            if (this._media.view === this.view && n === 0) this.show();
            else this.hide();
        },
        onClick: function (e) {
            if ($(e.target).closest(".empty-state-add-media").length)
                this.publish(TKA.KavroMediaConstants.USER_EDIT_WATCH_FOLDERS, {}, true);
        }
    });
});
