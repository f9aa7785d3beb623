// KavroUISidebarRecent: the sidebar item of recently added media (behaviour:
// KavroUISidebarAllMedia).
KavroApp.createClass("grandchild", "KavroUISidebarRecent", function (TKA) {
    return TKA.KavroUISidebarAllMedia.extend({
        view: TKA.KavroMediaConstants.RECENTLY_ADDED,
        labelPath: "SIDE_BAR.RECENT"
    });
});
