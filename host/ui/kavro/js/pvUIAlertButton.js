// The bell with the number of unread alerts.
KavroApp.createClass("child", "KavroUIAlertButton", function (TKA) {
    return TKA.KavroUIBaseComponent.extend({
        templateFile: false,
        eventsOfInterest: ["click"],
        onClick: function () { TKA.publish("userToggleNotifications", {}, true); },
        initializeListeners: function () {
            this.subscribe(TKA._k.MODEL_ALERTS_UPDATE, function (d) {
                var unread = (d && d.alerts || []).filter(function (a) { return !TKA.KavroAlertLookup.isRead(a); }).length;
                this.setText(".alert-count", unread ? String(unread) : "");
            });
        },
        defaultTemplate: "<span class=\"icon icon-bell\"></span><span class=\"alert-count\"></span>"
    });
});
