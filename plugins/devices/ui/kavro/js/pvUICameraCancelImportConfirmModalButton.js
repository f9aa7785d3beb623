// KavroUICameraCancelImportConfirmModalButton: "Yes" of the cancel question.
// It keeps the record the question was asked for; a click cancels that
// import (USER_CANCEL_IMPORT) and, as its link carries the base modal's
// close class, closes the question.
KavroApp.createClass("child", "KavroUICameraCancelImportConfirmModalButton", function (TKA) {
    var Base = TKA.KavroUIBaseComponent;
    return Base.extend(window.jQuery.extend({}, TKA.KavroUIDeviceComponentSupport, {
        htmlPrefix: "qrc-devices:/kavro/html/",
        eventsOfInterest: ["click"],
        template: function () {
            return {YES: this.text("MODAL.CANCEL_IMPORT_CONFIRM")};
        },
        initializeListeners: function () {
            this.setUpDeviceComponent();
            this.record = null;
            this.subscribe(this._k.CANCEL_IMPORT_CONFIRM, function (record) { this.record = record; });
        },
        onClick: function () {
            if (!this.record) return;
            console.log("user confirmed cancel import");
            this.publish(this._k.USER_CANCEL_IMPORT, this.record);
            this.record = null;
        }
    }));
});
