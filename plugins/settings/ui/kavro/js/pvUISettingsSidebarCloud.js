// KavroUISettingsSidebarCloud: the sidebar entry of the cloud panel (the
// general entry's behaviour, see pvUISettingsSidebarGeneral.js).
KavroApp.createClass("grandchild", "KavroUISettingsSidebarCloud", function (TKA) {
    return TKA.KavroUISettingsSidebarGeneral.extend({
        view: "settings_cloud",
        label: "BUTTON_LABELS.CLOUD_SETTINGS",
        icon: "icon fa-fw icon-platform"
    });
});
