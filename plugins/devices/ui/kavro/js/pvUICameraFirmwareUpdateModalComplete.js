// KavroUICameraFirmwareUpdateModalComplete: the end of an update that went
// well (hidden at start): "Success!", or "Almost Done" when the firmware
// was placed on the card for the camera to install.
KavroApp.createClass("child", "KavroUICameraFirmwareUpdateModalComplete", function (TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroUIBaseComponent;
    return Base.extend(window.jQuery.extend({}, TKA.KavroUIDeviceComponentSupport, TKA.KavroFirmwareSupport, {
        initializeListeners: function () {
            this.setUpDeviceComponent();
            this.hide();
            this.subscribe(this._k.MODEL_FINISH_FIRMWARE, function (end) {
                if (!end || (end.error_code !== 0 && end.error_code !== 11064)) return;
                var done = end.error_code === 0;
                this.setText(".KavroJSCompleteHeader",
                             this.text(done ? "MODAL.FIRMWARE_SUCCESS" : "MODAL.FIRMWARE_ALMOST_DONE"));
                $(this._element).find(".KavroJSCompleteBody").html(done
                    ? this.fillText(this.text("MODAL.FIRMWARE_SUCCESS_TEXT"), {CAMERA_NAME: this.shownName(end)}).html
                    : TKA.toMarkup(this.text("MODAL.FIRMWARE_ALMOST_DONE_TEXT")));
                this.show();
            });
            this.subscribe(this._k.USER_FINISH_FIRMWARE, this.hide);
        }
    }));
});
