// KavroUICameraFirmwareVersion: the firmware line of the settings modal:
// "Version", the short version (the generation digit and the next number)
// and whether an update is available, whose link asks for the firmware
// dialog. A version without such a part is shown whole.
KavroApp.createClass("child", "KavroUICameraFirmwareVersion", function (TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroUIBaseComponent;
    return Base.extend(window.jQuery.extend({}, TKA.KavroUIDeviceComponentSupport, TKA.KavroFirmwareSupport, {
        eventsOfInterest: ["click"],
        initializeListeners: function () {
            this.setUpDeviceComponent();
            var k = this._k;
            this.firmware = {};
            this.followViews([k.CAMERA_VIEW], this.renderLine);
            this.subscribe(k.MODEL_CONNECT_CAMERA, function (record) {
                if (!record || !record.firmware || typeof record.firmware !== "object") return;
                this.firmware[record.device_id] = record.firmware;
                if (record.device_id === this.deviceId) this.renderLine();
            });
        },
        shortVersion: function (version) {
            if (!version) return this.text("PLUGIN_LABELS.UNKNOWN_VERSION");
            var m = /[1-9]+\.[0-9]+/.exec(String(version));
            return m ? m[0] : String(version);
        },
        renderLine: function () {
            if (this.deviceId === null) return;
            var firmware = this.firmware[this.deviceId] || (this.device && this.device.firmware) || {};
            var status = firmware.current_version !== firmware.latest_version
                ? '(<a class="KavroJSUpdateFirmware" href="#">' + TKA.escapeHtml(this.text("LINKS.UPDATE_AVAILABLE")) +
                  "</a>)"
                : "(" + TKA.escapeHtml(this.text("PLUGIN_LABELS.UP_TO_DATE")) + ")";
            $(this._element).find(".camera-firmware-version").html(
                TKA.escapeHtml(this.text("PLUGIN_LABELS.VERSION")) + " " +
                TKA.escapeHtml(this.shortVersion(firmware.current_version)) + " " + status);
        },
        onClick: function (e) {
            if (!$(e.target).closest(".KavroJSUpdateFirmware").length || this.deviceId === null) return;
            e.preventDefault();
            this.publish(this._k.USER_BEGIN_SHOW_FIRMWARE_UPDATE, {device_id: this.deviceId, action_origin_id: this.name},
                         true);
        }
    }));
});
