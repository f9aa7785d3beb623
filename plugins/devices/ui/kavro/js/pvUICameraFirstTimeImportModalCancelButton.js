// KavroUICameraFirstTimeImportModalCancelButton: "No" of the first-time
// import question. It keeps the record the question was asked for; a click
// stores that the camera does not import automatically, starts the import
// and closes the question.
KavroApp.createClass("child", "KavroUICameraFirstTimeImportModalCancelButton", function (TKA) {
    var Base = TKA.KavroUIBaseComponent;
    return Base.extend(window.jQuery.extend({}, TKA.KavroUIDeviceComponentSupport, {
        eventsOfInterest: ["click"],
        // The answer this button gives.
        autoImport: false,
        labelPath: "BUTTON_LABELS.NO",
        template: function () {
            return {LABEL: this.text(this.labelPath)};
        },
        initializeListeners: function () {
            this.setUpDeviceComponent();
            this.record = null;
            this.subscribe(this._k.USER_FIRST_IMPORT, function (record) { this.record = record; });
        },
        onClick: function () {
            if (!this.record) return;
            var k = this._k;
            this.publish(k.USER_PROVIDE_FIRST_TIME_SETTINGS,
                         {device_id: this.record.device_id, auto_import: this.autoImport});
            this.publish(k.USER_BEGIN_IMPORT, this.record);
            this.record = null;
            this.closeModalWindow();
        }
    }));
});
