// KavroUICameraFirmwareUpdateModalFailed: the end of an update that failed
// (hidden at start), with the header and text of its code; the device's
// name is put in as text, and the write-protection help opens in the
// user's browser.
KavroApp.createClass("child", "KavroUICameraFirmwareUpdateModalFailed", function (TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroUIBaseComponent;
    return Base.extend(window.jQuery.extend({}, TKA.KavroUIDeviceComponentSupport, TKA.KavroFirmwareSupport, {
        template: function () {
            return {FAILED: this.text("MODAL.FIRMWARE_FAILED"), GOT_IT: this.text("MODAL.FIRMWARE_GOT_IT")};
        },
        initializeListeners: function () {
            this.setUpDeviceComponent();
            this.hide();
            this.subscribe(this._k.MODEL_FINISH_FIRMWARE, function (end) {
                if (!end || end.error_code === 0 || end.error_code === 11064) return;
                var header = "MODAL.FIRMWARE_FAILED", body;
                switch (end.error_code) {
                case 11056:
                    header = "MODAL.FIRMWARE_HELP";
                    body = TKA.escapeHtml(this.text("MODAL.FIRMWARE_WRITE_PROTECTED")) +
                           '<a class="open-link" href="#" data-url="' +
                           TKA.escapeHtml(this.text("LINKS.WRITE_PROTECTION_URL")) + '">' +
                           TKA.escapeHtml(this.text("MODAL.FIRMWARE_WRITE_PROTECTED_LINK")) + "</a><p>" +
                           TKA.escapeHtml(this.text("MODAL.FIRMWARE_WRITE_PROTECTED_CAMERA")) + "</p>";
                    break;
                case 11065:
                    header = "MODAL.FIRMWARE_NO_SPACE";
                    body = TKA.escapeHtml(this.text("MODAL.FIRMWARE_NO_SPACE_AUTO_DELETE"));
                    break;
                case 11066:
                    header = "MODAL.FIRMWARE_NO_SPACE";
                    body = TKA.escapeHtml(this.text("MODAL.FIRMWARE_NO_SPACE_TEXT"));
                    break;
                default:
                    body = this.fillText(this.text("MODAL.FIRMWARE_FAILED_TEXT"), {CAMERA_NAME: this.shownName(end)}).html;
                }
                this.setText(".modal-header", this.text(header));
                $(this._element).find("#firmware-camera-friendly-name").html(body);
                this.show();
            });
            this.subscribe(this._k.USER_FINISH_FIRMWARE, this.hide);
        },
        wireEvents: function () {
            Base.prototype.wireEvents.call(this);
            this.openLinksInBrowser(this._element, ".open-link");
        }
    }));
});
