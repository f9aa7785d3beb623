// KavroUICameraFirmwareUpdateModalButton: the update button of the camera
// panel (hidden at start). It shows for a camera in view with new firmware
// whose battery allows the update, and then reports the prompt; an update
// that ended well hides it. A click asks for the firmware dialog.
KavroApp.createClass("child", "KavroUICameraFirmwareUpdateModalButton", function (TKA) {
    var Base = TKA.KavroUIBaseComponent;
    return Base.extend(window.jQuery.extend({}, TKA.KavroUIDeviceComponentSupport, TKA.KavroFirmwareSupport, {
        eventsOfInterest: ["click"],
        template: function () {
            return {UPDATE_AVAILABLE: this.text("LINKS.UPDATE_AVAILABLE")};
        },
        initializeListeners: function () {
            this.setUpDeviceComponent();
            var k = this._k;
            this.hide();
            this.followViews([k.CAMERA_VIEW], function (view, record) {
                var firmware = record.firmware;
                if (!firmware || typeof firmware !== "object" || !firmware.has_update ||
                    !this.batteryAllowsUpdate(record)) {
                    this.hide();
                    return;
                }
                this.publish(k.FIRMWARE_UPDATE_AVAILABLE, record, true);
                this.show();
            });
            this.subscribe(k.MODEL_FINISH_FIRMWARE, function (end) {
                if (end && (end.error_code === 0 || end.error_code === 11064)) this.hide();
            });
        },
        onClick: function (e) {
            if (e) e.preventDefault();
            if (this.deviceId === null) return;
            this.publish(this._k.USER_BEGIN_SHOW_FIRMWARE_UPDATE, {device_id: this.deviceId, action_origin_id: this.name},
                         true);
        }
    }));
});
