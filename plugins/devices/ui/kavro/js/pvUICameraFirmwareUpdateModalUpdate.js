// KavroUICameraFirmwareUpdateModalUpdate: the dialog's progress container
// (hidden at start): the parts of the three phases, then the completion
// and failure parts. It shows with every progress and with the end.
KavroApp.createClass("child", "KavroUICameraFirmwareUpdateModalUpdate", function (TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroUIBaseComponent;
    return Base.extend(window.jQuery.extend({}, TKA.KavroUIDeviceComponentSupport, TKA.KavroFirmwareSupport, {
        initializeListeners: function () {
            this.setUpDeviceComponent();
            this.hide();
            this.subscribe(this._k.MODEL_PUBLISH_FIRMWARE_PROGRESS, this.show);
            this.subscribe(this._k.MODEL_FINISH_FIRMWARE, this.show);
        }
    }));
});
