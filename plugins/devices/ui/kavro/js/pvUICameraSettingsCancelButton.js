// KavroUICameraSettingsCancelButton: "CANCEL" of the settings modal: the
// form shows its last values again and nothing is sent.
KavroApp.createClass("child", "KavroUICameraSettingsCancelButton", function (TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroUIBaseComponent;
    return Base.extend(window.jQuery.extend({}, TKA.KavroUIDeviceComponentSupport, TKA.KavroFirmwareSupport, {
        eventsOfInterest: ["click"],
        template: function () {
            return {CANCEL: this.text("BUTTON_LABELS.CANCEL")};
        },
        initializeListeners: function () { this.setUpDeviceComponent(); },
        onClick: function (e) {
            if (e) e.preventDefault();
            this.publish(this._k.USER_PROVIDE_SETTINGS_VALUE, {cancel: true}, true);
        }
    }));
});
