// KavroUIAlertCard: the modal that shows an alert the service displays.
KavroApp.createClass("grandchild", "KavroUIAlertCard", function (TKA) {
    var Base = TKA.KavroUIBaseModal;
    return Base.extend({
        templateFile: false,
        defaultTemplate: '<div class="modal-body"><div class="alert-card-alert"></div><button class="modal-close">_CLOSE_</button></div>',
        template: function () { return {CLOSE: TKA.localize("BUTTON_LABELS.CLOSE", TKA.className)}; },
        initializeListeners: function () {
            this.subscribe("modelDisplayAlert", function (d) {
                if (!d || !d.alert) return;
                var box = this._element.querySelector(".alert-card-alert");
                box.innerHTML = "";
                this.appendChildMolecule("KavroUIAlert", box.appendChild(window.document.createElement("div"))).setAlert(d.alert);
                this.open();
            });
            this.subscribe(TKA._k.USER_CLICK_ALERT_CTA, function () { this.close(); });
        }
    });
});
