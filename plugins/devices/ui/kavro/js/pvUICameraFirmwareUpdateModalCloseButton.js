// KavroUICameraFirmwareUpdateModalCloseButton: the dialog's close cross.
KavroApp.createClass("child", "KavroUICameraFirmwareUpdateModalCloseButton", function (TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroUIBaseComponent;
    return Base.extend(window.jQuery.extend({}, TKA.KavroUIDeviceComponentSupport, TKA.KavroFirmwareSupport, {
        eventsOfInterest: ["click"],
        onClick: function () { this.publish(this._k.USER_HIDE_FIRMWARE_UPDATE, true, true); },
        initializeListeners: function () { this.setUpDeviceComponent(); }
    }));
});
