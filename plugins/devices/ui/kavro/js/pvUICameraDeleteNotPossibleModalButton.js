// KavroUICameraDeleteNotPossibleModalButton: "Update Now" of the notice that
// a camera must be updated before it can delete: the service's firmware
// update, or, for an update offered through the maker's web site, that
// site's address in the user's browser (then the service is not asked).
KavroApp.createClass("grandchild", "KavroUICameraDeleteNotPossibleModalButton", function (TKA) {
    return TKA.KavroUICameraDeleteNotPossibleModalCancelButton.extend({
        upgrade: true,
        labelPath: "BUTTON_LABELS.UPDATE_NOW",
        answer: function (record) {
            var firmware = record.firmware || {};
            if (firmware.update_type === "update_via_website") this.openWebAddress(firmware.update_url);
            else this.publish(this._k.USER_UPDATE_DELETE_FIRMWARE_RESPONSE, record);
        }
    });
});
