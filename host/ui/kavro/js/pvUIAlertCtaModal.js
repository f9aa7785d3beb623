// KavroUIAlertCtaModal: the confirmation some calls to action ask for;
// opens on "userShowAlertCta" {"alert", "cta"} and sends the choice on.
KavroApp.createClass("grandchild", "KavroUIAlertCtaModal", function (TKA) {
    var Base = TKA.KavroUIBaseModal;
    return Base.extend({
        templateFile: false,
        defaultTemplate: '<div class="modal-body"><p class="cta-text"></p><button class="cta-confirm">_OK_</button>' +
            '<button class="modal-close">_CANCEL_</button></div>',
        template: function () {
            return {OK: TKA.localize("BUTTON_LABELS.OK", TKA.className), CANCEL: TKA.localize("BUTTON_LABELS.CANCEL", TKA.className)};
        },
        initializeListeners: function () {
            this.subscribe("userShowAlertCta", function (d) {
                this._pending = d || {};
                this.setText(".cta-text", TKA.KavroAlertLookup.body(this._pending.cta || {}) || TKA.KavroAlertLookup.title(this._pending.alert || {}));
                this.open();
            });
        },
        wireEvents: function () {
            Base.prototype.wireEvents.call(this);
            var self = this;
            window.jQuery(this._element).on("click", ".cta-confirm", function () {
                TKA.publish(TKA._k.USER_CLICK_ALERT_CTA, self._pending || {}, true);
                self.close();
            });
        }
    });
});
