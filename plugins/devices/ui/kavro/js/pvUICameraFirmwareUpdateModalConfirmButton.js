// KavroUICameraFirmwareUpdateModalConfirmButton: "UPDATE" of the consent
// part (usable once the box is ticked). It starts the update when the
// service has the firmware, else it waits for it in the downloading modal.
KavroApp.createClass("child", "KavroUICameraFirmwareUpdateModalConfirmButton", function (TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroUIBaseComponent;
    return Base.extend(window.jQuery.extend({}, TKA.KavroUIDeviceComponentSupport, TKA.KavroFirmwareSupport, {
        eventsOfInterest: ["click"],
        template: function () {
            return {UPDATE: this.text("BUTTON_LABELS.UPDATE")};
        },
        initializeListeners: function () {
            this.setUpDeviceComponent();
            var k = this._k;
            this.downloaded = {};
            this.subscribe(k.USER_BEGIN_SHOW_FIRMWARE_UPDATE, function (d) {
                if (d && d.device_id !== undefined) this.deviceId = d.device_id;
            });
            this.subscribe(k.USER_CHANGE_VIEW, function (d) {
                if (d && (d.view === k.CAMERA_VIEW || !d.view) && d.metadata && d.metadata.device_id !== undefined)
                    this.deviceId = d.metadata.device_id;
            });
            var keep = function (record) {
                if (record && record.firmware && typeof record.firmware === "object")
                    this.downloaded[record.device_id] = !!record.firmware.is_downloaded;
            };
            this.subscribe(k.MODEL_CONNECT_CAMERA, keep);
            this.subscribe(k.MODEL_CONNECT_DEVICE, keep);
        },
        onClick: function () {
            if (!$("#firmware-accept-checkbox").prop("checked") || this.deviceId === null) return;
            var k = this._k;
            this.publish(this.downloaded[this.deviceId] ? k.USER_BEGIN_FIRMWARE : k.DISPLAY_DOWNLOADING_FIRMWARE,
                         {device_id: this.deviceId}, true);
        }
    }));
});
