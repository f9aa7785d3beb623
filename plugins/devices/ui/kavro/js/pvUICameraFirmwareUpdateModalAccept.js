// KavroUICameraFirmwareUpdateModalAccept: the consent part of the firmware
// dialog: the device's name, the release date, the release notes and the
// licence, the consent box and the "UPDATE" button. Notes and licence come
// from the cloud: they are written in as kept markup (see
// KavroFirmwareSupport) and their links open in the user's browser.
KavroApp.createClass("child", "KavroUICameraFirmwareUpdateModalAccept", function (TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroUIBaseComponent;
    return Base.extend(window.jQuery.extend({}, TKA.KavroUIDeviceComponentSupport, TKA.KavroFirmwareSupport, {
        template: function () {
            return {NOTES_HEADER: this.text("MODAL.FIRMWARE_NOTES_HEADER"), NOT_NOW: this.text("MODAL.FIRMWARE_NOT_NOW")};
        },
        initializeListeners: function () {
            this.setUpDeviceComponent();
            var k = this._k;
            this.subscribe(k.USER_SHOW_FIRMWARE_UPDATE, function (record) {
                if (!record) return;
                var firmware = record.firmware || {};
                this.setText("#firmware-modal-header", this.shownName(record));
                var line = String(this.text("MODAL.FIRMWARE_VERSION_LINE"));
                var released = line.slice(line.indexOf("/") + 1).trim();
                this.setText("#modal-subheader-release-date",
                             released.split("{DATE}").join(this.longDate(firmware.release_date)));
                var notes = this.cloudMarkup(firmware.release_notes).html + this.cloudMarkup(firmware.license).html;
                $(this._element).find("#firmware-release-notes").html(notes);
            });
            this.subscribe(k.MODEL_PUBLISH_FIRMWARE_PROGRESS, this.hide);
            this.subscribe(k.MODEL_FINISH_FIRMWARE, this.hide);
        },
        wireEvents: function () {
            Base.prototype.wireEvents.call(this);
            this.openLinksInBrowser($(this._element).find("#firmware-release-notes"), "a");
        }
    }));
});
