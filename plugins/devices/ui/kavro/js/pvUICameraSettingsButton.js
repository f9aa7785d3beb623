// KavroUICameraSettingsButton: the settings link of the camera panel
// (tooltip above it, left out of the tab order): opens the settings modal.
KavroApp.createClass("child", "KavroUICameraSettingsButton", function (TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroUIBaseComponent;
    return Base.extend(window.jQuery.extend({}, TKA.KavroUIDeviceComponentSupport, TKA.KavroFirmwareSupport, {
        eventsOfInterest: ["click"],
        template: function () {
            return {SETTINGS: this.text("BUTTON_DESCRIPTION.SETTINGS")};
        },
        initializeListeners: function () { this.setUpDeviceComponent(); },
        onClick: function (e) {
            if (e) e.preventDefault();
            this.publish(this._k.USER_DISPLAY_CAMERA_SETTINGS, undefined, true);
        }
    }));
});
