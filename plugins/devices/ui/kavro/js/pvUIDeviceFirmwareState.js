// KavroUIDeviceFirmwareState: the accessory's firmware line (hidden at
// start): its version and whether an update is available; the link of an
// available update asks for the firmware dialog.
KavroApp.createClass("child", "KavroUIDeviceFirmwareState", function (TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroUIBaseComponent;
    return Base.extend($.extend({}, TKA.KavroUIDeviceComponentSupport, {
        eventsOfInterest: ["click"],
        template: function () {
            var firmware = this.device && this.device.firmware || {};
            var status = firmware.has_update
                ? TKA.markup('<a class="firmware-update-link">' + TKA.escapeHtml(this.text("LINKS.UPDATE_AVAILABLE")) +
                             "</a>")
                : this.text("PLUGIN_LABELS.UP_TO_DATE");
            return {BODY: this.text("PLUGIN_LABELS.FIRMWARE_VERSION"), VERSION: firmware.current_version || "",
                    STATUS: status};
        },
        initializeListeners: function () {
            this.setUpDeviceComponent();
            this.hide();
            this.followViews([this._k.DEVICE_VIEW], function (view, record) {
                this.render();
                if (record.firmware && typeof record.firmware === "object") this.show();
                else this.hide();
            }, this.hide);
        },
        onClick: function (e) {
            if (!this.device || !$(e.target).closest(".firmware-update-link").length) return;
            this.publish(this._k.USER_BEGIN_SHOW_FIRMWARE_UPDATE, {device_id: this.deviceId, action_origin_id: this.name});
        }
    }));
});
