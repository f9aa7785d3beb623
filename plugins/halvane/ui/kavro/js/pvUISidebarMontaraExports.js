// KavroUISidebarMontaraExports: the sidebar item of the storyteller's
// exported edits (behaviour: KavroUISidebarAllMedia).
KavroApp.createClass("grandchild", "KavroUISidebarMontaraExports", function (TKA) {
    return TKA.KavroUISidebarAllMedia.extend({
        view: TKA.KavroMediaConstants.MONTARA_EXPORTS,
        labelPath: "SIDE_BAR.EDITS"
    });
});
