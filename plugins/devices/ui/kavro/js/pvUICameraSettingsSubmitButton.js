// KavroUICameraSettingsSubmitButton: "SAVE" of the settings modal, unusable
// while the name is empty or blank.
KavroApp.createClass("child", "KavroUICameraSettingsSubmitButton", function (TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroUIBaseComponent;
    return Base.extend(window.jQuery.extend({}, TKA.KavroUIDeviceComponentSupport, TKA.KavroFirmwareSupport, {
        eventsOfInterest: ["click"],
        template: function () {
            return {SAVE: this.text("BUTTON_LABELS.SAVE")};
        },
        initializeListeners: function () {
            this.setUpDeviceComponent();
            var k = this._k;
            this.followViews([k.CAMERA_VIEW]);
            this.subscribe(k.USER_EDIT_FRIENDLY_NAME, function (d) { this.usable(!!(d && d.new_length > 0)); });
            this.subscribe(k.USER_PROVIDE_SETTINGS_VALUE, function () { this.usable(true); });
        },
        usable: function (yes) {
            $(this._element).find("button").prop("disabled", !yes).toggleClass("button-disabled", !yes);
        },
        onClick: function () {
            if ($(this._element).find("button").prop("disabled") || this.deviceId === null) return;
            this.publish(this._k.USER_PROVIDE_SETTINGS_VALUE, {submit: true, device_id: this.deviceId}, true);
        }
    }));
});
