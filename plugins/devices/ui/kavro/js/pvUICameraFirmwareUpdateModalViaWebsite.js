// KavroUICameraFirmwareUpdateModalViaWebsite: the part of the firmware
// dialog for updates fetched from the maker's web site: the device's name,
// the latest version and its release date. The name and version are put
// in as text.
KavroApp.createClass("child", "KavroUICameraFirmwareUpdateModalViaWebsite", function (TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroUIBaseComponent;
    return Base.extend(window.jQuery.extend({}, TKA.KavroUIDeviceComponentSupport, TKA.KavroFirmwareSupport, {
        template: function () {
            return {TEXT: this.text("MODAL.FIRMWARE_VIA_WEBSITE_TEXT"), NOT_NOW: this.text("MODAL.FIRMWARE_NOT_NOW")};
        },
        initializeListeners: function () {
            this.setUpDeviceComponent();
            this.hide();
            this.subscribe(this._k.USER_SHOW_FIRMWARE_UPDATE, function (record) {
                var firmware = record && record.firmware;
                if (!firmware || firmware.update_type !== "update_via_website") return;
                $(this._element).find("#firmware-modal-header").html(
                    this.fillText(this.text("MODAL.FIRMWARE_VIA_WEBSITE_HEADER"),
                                  {CAMERA_NAME: record.friendly_name || ""}).html);
                $(this._element).find("#modal-subheader-version").html(this.fillText(
                    this.text("MODAL.FIRMWARE_VERSION_LINE"),
                    {FIRMWARE_VERSION: firmware.latest_version || "", DATE: this.longDate(firmware.release_date)}).html);
            });
        }
    }));
});
