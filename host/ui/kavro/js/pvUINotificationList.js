// KavroUINotificationList: the alerts of MODEL_ALERTS_UPDATE, newest first;
// the alert button toggles it.
KavroApp.createClass("child", "KavroUINotificationList", function (TKA) {
    var Base = TKA.KavroUIBaseComponent;
    return Base.extend({
        templateFile: false,
        defaultTemplate: '<div class="notification-items"></div>',
        init: function (element, options) {
            Base.prototype.init.call(this, element, options);
            this.hide();
        },
        initializeListeners: function () {
            this.subscribe("userToggleNotifications", function () {
                if (this.isVisible()) this.hide(); else this.show();
            });
            this.subscribe(TKA._k.MODEL_ALERTS_UPDATE, function (d) {
                var box = this._element.querySelector(".notification-items");
                box.innerHTML = "";
                this._children = [];
                var self = this;
                (d && d.alerts || []).slice().reverse().forEach(function (alert) {
                    self.appendChildMolecule("KavroUINotification", box.appendChild(window.document.createElement("div"))).setAlert(alert);
                });
            });
        }
    });
});
