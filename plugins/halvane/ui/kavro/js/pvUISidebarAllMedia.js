// KavroUISidebarAllMedia: the sidebar item of all media, and the behaviour
// that the media library's other view items (KavroUISidebarRecent,
// KavroUISidebarMontaraExports) take from it: an item names its view and
// the string of its label. A click on the media-library page marks the item
// active and publishes USER_CHANGE_VIEW with its view; on any other page it
// switches to the media library on that view. On GRID_SHOW_VIEW and
// GRID_HIDE_VIEW the item is active exactly when the payload's view is its
// own. Templates come from the media library's bundle whatever page the
// item sits on.
KavroApp.createClass("child", "KavroUISidebarAllMedia", function (TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroUIBaseComponent;
    return Base.extend({
        htmlPrefix: "qrc-media:/kavro/html/",
        eventsOfInterest: ["click"],
        view: TKA.KavroMediaConstants.ALL_MEDIA,
        labelPath: "SIDE_BAR.MEDIA",
        template: function () {
            return {TITLE: TKA.localize(this.labelPath, TKA._MEDIA_PLUGIN_NAME)};
        },
        initializeListeners: function () {
            this._k = $.extend({}, TKA._k, TKA.KavroMediaConstants);
            var mark = function (data) { this.setActive(!!data && data.view === this.view); };
            this.subscribe(this._k.GRID_SHOW_VIEW, mark);
            this.subscribe(this._k.GRID_HIDE_VIEW, mark);
        },
        setActive: function (active) {
            $(this._element).find(".sidebar-items--item").toggleClass("is-active", active);
        },
        onClick: function () {
            if (TKA.getPluginName() === TKA._MEDIA_PLUGIN_NAME) {
                this.setActive(true);
                this.publish(this._k.USER_CHANGE_VIEW, {view: this.view});
            } else {
                this.publish(this._k.SWITCH_APP, {target: TKA._MEDIA_PLUGIN_NAME, data: {view: this.view}}, true);
            }
        }
    });
});
