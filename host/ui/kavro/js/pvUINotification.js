// KavroUINotification: an alert in the notification list.
KavroApp.createClass("grandchild", "KavroUINotification", function (TKA) {
    return TKA.KavroUIAlert.extend({});
});
