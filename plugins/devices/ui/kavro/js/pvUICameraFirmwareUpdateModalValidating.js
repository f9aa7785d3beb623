// KavroUICameraFirmwareUpdateModalValidating: phase 2 (hidden at start).
// It also hides with the end, so that an update that fails while it is
// validated shows its failure alone.
KavroApp.createClass("child", "KavroUICameraFirmwareUpdateModalValidating", function (TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroUIBaseComponent;
    return Base.extend(window.jQuery.extend({}, TKA.KavroUIDeviceComponentSupport, TKA.KavroFirmwareSupport, {
        template: function () {
            return {VALIDATING: this.text("MODAL.FIRMWARE_VALIDATING")};
        },
        initializeListeners: function () {
            this.setUpDeviceComponent();
            this.hide();
            this.subscribe(this._k.MODEL_PUBLISH_FIRMWARE_PROGRESS, function (p) {
                if (p && p.transfer_phase === 2) this.show();
                else this.hide();
            });
            this.subscribe(this._k.MODEL_FINISH_FIRMWARE, this.hide);
        }
    }));
});
