// KavroUICameraFirmwareUpdateModalUpdatingHeader: "Updating...", the
// header of each phase part.
KavroApp.createClass("child", "KavroUICameraFirmwareUpdateModalUpdatingHeader", function (TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroUIBaseComponent;
    return Base.extend(window.jQuery.extend({}, TKA.KavroUIDeviceComponentSupport, TKA.KavroFirmwareSupport, {
        template: function () {
            return {UPDATING: this.text("MODAL.FIRMWARE_UPDATING")};
        }
    }));
});
