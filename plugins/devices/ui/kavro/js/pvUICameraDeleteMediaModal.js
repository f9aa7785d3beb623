// KavroUICameraDeleteMediaModal: "Are You Sure?" before all media of a
// camera are deleted (a page modal). It opens for the camera of an
// unconfirmed delete request; "DELETE" confirms that request, "CANCEL" and
// the cross tell the page (DELETE_MODAL_CANCELED, with the camera's id)
// and start nothing. The message is singular or plural by the files to
// delete of the last camera read or imported.
KavroApp.createClass("child", "KavroUICameraDeleteMediaModal", function (TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroUIBaseComponent;
    var MODAL_ID = "KavroJSCameraDeleteMediaModalId";
    return Base.extend($.extend({}, TKA.KavroUIDeviceComponentSupport, {
        eventsOfInterest: ["click"],
        template: function () {
            return {ID: MODAL_ID, HEADER: this.text("MODAL.DELETE_HEADER"), MESSAGE: this.text("MESSAGE.DELETE_FILE"),
                    CANCEL: this.text("BUTTON_LABELS.CANCEL"), DELETE: this.text("BUTTON_LABELS.DELETE")};
        },
        initializeListeners: function () {
            this.setUpDeviceComponent();
            var k = this._k;
            this.deviceId = null;
            this.createInnerComponents();
            // The count also changes with an import, after which the camera
            // is not read again.
            [k.MODEL_FINISH_CATALOG, k.MODEL_FINISH_IMPORT].forEach(function (topic) {
                this.subscribe(topic, function (record) {
                    if (!record) return;
                    var path = record.files_for_delete > 1 ? "MESSAGE.DELETE_FILES" : "MESSAGE.DELETE_FILE";
                    $(this._element).find(".KavroJSCameraDeleteMediaModalMessage").html(TKA.toMarkup(this.text(path)));
                });
            }, this);
            this.subscribe(k.USER_BEGIN_DELETE, function (d) {
                if (!d || d.confirmed) return;
                this.deviceId = d.device_id;
                this.openModalWindow(MODAL_ID);
            });
        },
        onClick: function (e) {
            var target = $(e.target);
            if (this.deviceId === null) return;
            if (target.closest(".KavroJSDeleteButton").length) {
                this.publish(this._k.USER_BEGIN_DELETE, {device_id: this.deviceId, confirmed: true});
                this.deviceId = null;
                this.closeModalWindow();
            } else if (target.closest(".KavroJSCancelDeleteButton, .modal-close-cross").length) {
                this.publish(this._k.DELETE_MODAL_CANCELED, {device_id: this.deviceId}, true);
                this.deviceId = null;
            }
        }
    }));
});
