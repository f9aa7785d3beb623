// KavroUICameraSettingsModalHeader: the settings modal's header, for a
// card or for a camera.
KavroApp.createClass("child", "KavroUICameraSettingsModalHeader", function (TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroUIBaseComponent;
    return Base.extend(window.jQuery.extend({}, TKA.KavroUIDeviceComponentSupport, TKA.KavroFirmwareSupport, {
        template: function () {
            return {HEADER: this.text("MODAL.SETTINGS_HEADER")};
        },
        initializeListeners: function () {
            this.setUpDeviceComponent();
            this.followViews([this._k.CAMERA_VIEW], function (view, record) {
                this.setText("#camera-settings-modal-header",
                             this.text(record.device_type === this._k.SD_CARD ? "MODAL.SETTINGS_CARD_HEADER"
                                                                              : "MODAL.SETTINGS_HEADER"));
            });
        }
    }));
});
