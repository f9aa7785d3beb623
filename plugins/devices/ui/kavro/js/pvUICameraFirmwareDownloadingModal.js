// KavroUICameraFirmwareDownloadingModal: "Downloading Firmware", open while
// the service is still fetching the firmware the user asked to install.
// The first list that reports it fetched starts the update and closes the
// modal; closing it by hand ends the wait.
KavroApp.createClass("grandchild", "KavroUICameraFirmwareDownloadingModal", function (TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroUIBaseModal;
    return Base.extend(window.jQuery.extend({}, TKA.KavroUIDeviceComponentSupport, TKA.KavroFirmwareSupport, {
        template: function () {
            return {DOWNLOADING: this.text("MODAL.FIRMWARE_DOWNLOADING"), GOT_IT: this.text("MODAL.FIRMWARE_GOT_IT")};
        },
        initializeListeners: function () {
            this.setUpDeviceComponent();
            var k = this._k;
            this.waitingFor = null;
            this.subscribe(k.DISPLAY_DOWNLOADING_FIRMWARE, function (d) {
                if (!d || d.device_id === undefined) return;
                this.waitingFor = d.device_id;
                this.open();
            });
            var fetched = function (record) {
                if (!this.isOpen() || !record || record.device_id !== this.waitingFor || !record.firmware ||
                    !record.firmware.is_downloaded)
                    return;
                this.publish(k.USER_BEGIN_FIRMWARE, {device_id: record.device_id}, true);
                this.close();
            };
            this.subscribe(k.MODEL_CONNECT_CAMERA, fetched);
            this.subscribe(k.MODEL_CONNECT_DEVICE, fetched);
        },
        onClose: function () { this.waitingFor = null; }
    }));
});
