// KavroUICameraFirmwareUpdateModalViaWebsiteConfirmButton: "UPDATE" of the
// web-site part: opens the update's address in the user's browser and
// closes the dialog.
KavroApp.createClass("child", "KavroUICameraFirmwareUpdateModalViaWebsiteConfirmButton", function (TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroUIBaseComponent;
    return Base.extend(window.jQuery.extend({}, TKA.KavroUIDeviceComponentSupport, TKA.KavroFirmwareSupport, {
        eventsOfInterest: ["click"],
        template: function () {
            return {UPDATE: this.text("BUTTON_LABELS.UPDATE")};
        },
        initializeListeners: function () {
            this.setUpDeviceComponent();
            this.updateUrl = null;
            this.subscribe(this._k.USER_SHOW_FIRMWARE_UPDATE, function (record) {
                var firmware = record && record.firmware;
                if (firmware && firmware.update_type === "update_via_website") this.updateUrl = firmware.update_url;
            });
        },
        onClick: function () {
            var system = TKA.System();
            if (this.updateUrl && system && typeof system.openUrl === "function") system.openUrl(String(this.updateUrl));
            this.publish(this._k.USER_HIDE_FIRMWARE_UPDATE, {}, true);
        }
    }));
});
