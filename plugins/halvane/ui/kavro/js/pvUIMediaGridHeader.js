// KavroUIMediaGridHeader: the title of the current view in the grid's
// control bar ("MEDIA", "RECENT" or "EDITS"); other views leave it as it is.
KavroApp.createClass("child", "KavroUIMediaGridHeader", function (TKA) {
    var Base = TKA.KavroUIBaseComponent;
    var TITLES = {all_media: "MEDIA_GRID.ALL", recently_added: "MEDIA_GRID.RECENT", montara_exports: "MEDIA_GRID.EDITS"};
    return Base.extend({
        htmlPrefix: "qrc-media:/kavro/html/",
        template: function () { return {TITLE: TKA.localize(TITLES.all_media, TKA._MEDIA_PLUGIN_NAME)}; },
        initializeListeners: function () {
            this.subscribe(TKA.KavroMediaConstants.USER_CHANGE_VIEW, function (data) {
                var view = data && data.view;
                if (TITLES.hasOwnProperty(view))
                    this.setText(".thumbnail-controls-title", TKA.localize(TITLES[view], TKA._MEDIA_PLUGIN_NAME));
            });
        }
    });
});
