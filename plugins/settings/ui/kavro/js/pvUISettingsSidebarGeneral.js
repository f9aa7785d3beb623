// KavroUISettingsSidebarGeneral and KavroUISettingsSidebarCloud (below, in
// its own module): the sidebar entries; a click shows their panel, and the
// entry of the panel shown carries "is-active".
KavroApp.createClass("child", "KavroUISettingsSidebarGeneral", function (TKA) {
    var Base = TKA.KavroUIBaseComponent;
    var Entry = Base.extend({
        eventsOfInterest: ["click"],
        view: "settings_general",
        label: "BUTTON_LABELS.GEN_SETTINGS",
        icon: "icon fa-fw icon-settings",
        defaultTemplate: '<a class="sidebar-item"><span class="_ICON_"></span> <span class="label">_LABEL_</span></a>',
        template: function () {
            return {ICON: this.icon, LABEL: TKA.localize(this.label, TKA._SETTINGS_PLUGIN_NAME)};
        },
        initializeListeners: function () {
            this.subscribe(TKA.KavroSettingsConstants.CHANGE_VIEW, function (d) {
                this._element.classList.toggle("is-active", !!d && d.view === this.view);
            });
        },
        onClick: function () { TKA.publish(TKA.KavroSettingsConstants.CHANGE_VIEW, {view: this.view}); }
    });
    return Entry;
});
