// KavroUICameraFirmwareUpdateBatteryLowErrorModal: the steps to take when
// the camera refused the update for its battery (end code 11055).
KavroApp.createClass("grandchild", "KavroUICameraFirmwareUpdateBatteryLowErrorModal", function (TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroUIBaseModal;
    return Base.extend(window.jQuery.extend({}, TKA.KavroUIDeviceComponentSupport, TKA.KavroFirmwareSupport, {
        template: function () {
            var t = this.text.bind(this);
            return {HEADER: t("MODAL.FIRMWARE_BATTERY_HEADER"), SUBHEADER: t("MODAL.FIRMWARE_BATTERY_SUBHEADER"),
                    STEP_1: t("MODAL.FIRMWARE_BATTERY_STEP_1"), STEP_2: t("MODAL.FIRMWARE_BATTERY_STEP_2"),
                    STEP_3: t("MODAL.FIRMWARE_BATTERY_STEP_3"), STEP_4: t("MODAL.FIRMWARE_BATTERY_STEP_4"),
                    GOT_IT: t("MODAL.FIRMWARE_GOT_IT")};
        },
        initializeListeners: function () {
            this.setUpDeviceComponent();
            this.subscribe(this._k.MODEL_FINISH_FIRMWARE, function (end) {
                if (end && end.error_code === 11055) this.open();
            });
        }
    }));
});
