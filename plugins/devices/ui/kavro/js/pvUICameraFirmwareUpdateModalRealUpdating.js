// KavroUICameraFirmwareUpdateModalRealUpdating: phase 3, the installation
// (hidden at start), with the warning not to disconnect the device.
KavroApp.createClass("child", "KavroUICameraFirmwareUpdateModalRealUpdating", function (TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroUIBaseComponent;
    return Base.extend(window.jQuery.extend({}, TKA.KavroUIDeviceComponentSupport, TKA.KavroFirmwareSupport, {
        template: function () {
            return {INSTALLING: this.text("MODAL.FIRMWARE_INSTALLING"), NOTE: this.text("MODAL.FIRMWARE_INSTALLING_NOTE")};
        },
        initializeListeners: function () {
            this.setUpDeviceComponent();
            this.hide();
            this.subscribe(this._k.MODEL_PUBLISH_FIRMWARE_PROGRESS, function (p) {
                if (!p || p.transfer_phase !== 3) {
                    this.hide();
                    return;
                }
                $(this._element).find(".KavroJSCompleteBody")
                    .html(this.fillText(this.text("MODAL.FIRMWARE_DO_NOT_DISCONNECT"), {NAME: this.shownName(p)}).html);
                this.show();
            });
            this.subscribe(this._k.MODEL_FINISH_FIRMWARE, this.hide);
        }
    }));
});
