// KavroUIOpenMontaraButton: "CREATE AN EDIT" in the empty exports view; it
// takes the user to all media.
KavroApp.createClass("child", "KavroUIOpenMontaraButton", function (TKA) {
    var Base = TKA.KavroUIBaseComponent;
    return Base.extend({
        htmlPrefix: "qrc-media:/kavro/html/",
        eventsOfInterest: ["click"],
        template: function () { return {LABEL: TKA.localize("BUTTON_LABELS.CREATE_EDIT", TKA._MEDIA_PLUGIN_NAME)}; },
        onClick: function () {
            try {
                this.publish(TKA.KavroMediaConstants.USER_CHANGE_VIEW,
                             {view: TKA.KavroMediaConstants.ALL_MEDIA, metadata: {}}, true);
            } catch (e) {
                console.log("ERROR! cannot switch views to All Media: " + e);
            }
        }
    });
});
