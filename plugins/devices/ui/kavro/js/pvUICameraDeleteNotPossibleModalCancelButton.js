// KavroUICameraDeleteNotPossibleModalCancelButton: "No Thanks" of the notice
// that a camera must be updated before it can delete. It keeps the record
// the notice was opened for; a click tells the service not to update
// (USER_UPDATE_DELETE_FIRMWARE_RESPONSE with upgrade false) and closes the
// notice.
KavroApp.createClass("child", "KavroUICameraDeleteNotPossibleModalCancelButton", function (TKA) {
    var Base = TKA.KavroUIBaseComponent;
    return Base.extend(window.jQuery.extend({}, TKA.KavroUIDeviceComponentSupport, {
        eventsOfInterest: ["click"],
        upgrade: false,
        labelPath: "BUTTON_LABELS.NO_THANKS",
        template: function () {
            return {LABEL: this.text(this.labelPath)};
        },
        initializeListeners: function () {
            this.setUpDeviceComponent();
            this.record = null;
            this.subscribe(this._k.CAMERA_DELETE_NOT_POSSIBLE, function (record) { this.record = record; });
        },
        // Gives the answer for the record.
        answer: function (record) { this.publish(this._k.USER_UPDATE_DELETE_FIRMWARE_RESPONSE, record); },
        onClick: function () {
            if (!this.record) return;
            var record = this.record;
            this.record = null;
            record.upgrade = this.upgrade;
            this.answer(record);
            this.closeModalWindow();
        }
    }));
});
