// KavroUICameraFirmwareUpdateProgressBar: phase 1 (hidden at start): the
// warning not to disconnect the device and the transfer's percentage.
KavroApp.createClass("child", "KavroUICameraFirmwareUpdateProgressBar", function (TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroUIBaseComponent;
    return Base.extend(window.jQuery.extend({}, TKA.KavroUIDeviceComponentSupport, TKA.KavroFirmwareSupport, {
        template: function () {
            return {TRANSFERRING: this.text("MODAL.FIRMWARE_TRANSFERRING")};
        },
        initializeListeners: function () {
            this.setUpDeviceComponent();
            this.hide();
            this.subscribe(this._k.MODEL_PUBLISH_FIRMWARE_PROGRESS, function (p) {
                if (!p || p.transfer_phase !== 1) {
                    this.hide();
                    return;
                }
                $(this._element).find(".KavroJSCompleteBody")
                    .html(this.fillText(this.text("MODAL.FIRMWARE_DO_NOT_DISCONNECT"), {NAME: this.shownName(p)}).html);
                var percent = Number(p.firmware_update_progress_percent) || 0;
                this.setText("#firmware-transferring-percentage", percent);
                $(".radial-progress").attr("data-progress", percent);
                this.show();
            });
            this.subscribe(this._k.MODEL_FINISH_FIRMWARE, this.hide);
        }
    }));
});
