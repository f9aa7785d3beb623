// KavroUICameraDeleteButton: "DELETE ALL" on the camera panel (hidden at
// start), offered once the camera in view has nothing left to import, has
// files that may be deleted and its last operation ended without an error.
// A click asks for confirmation, or, when the camera's firmware must be
// updated before it can delete, tells so.
KavroApp.createClass("child", "KavroUICameraDeleteButton", function (TKA) {
    var Base = TKA.KavroUIBaseComponent;
    return Base.extend(window.jQuery.extend({}, TKA.KavroUIDeviceComponentSupport, {
        eventsOfInterest: ["click"],
        template: function () {
            return {DELETE_ALL: this.text("BUTTON_LABELS.DELETE_ALL")};
        },
        initializeListeners: function () {
            this.setUpDeviceComponent();
            var k = this._k;
            this.hide();
            this.followViews([k.CAMERA_VIEW], this.applyShowRule);
            [k.MODEL_FINISH_CATALOG, k.MODEL_FINISH_DELETE, k.MODEL_DISCONNECT_CAMERA].forEach(function (topic) {
                this.onFollowed(topic, this.applyShowRule);
            }, this);
        },
        applyShowRule: function () {
            var r = this.device;
            var ready = r.catalog_ready === true;
            this.showIf(ready && r.files_for_delete > 0 && !r.error_code && !(r.files_for_import > 0));
        },
        onClick: function () {
            if (!this.device || !this.isVisible()) return;
            var k = this._k;
            if (this.device.firmware && this.device.firmware.required_to_delete)
                this.publish(k.CAMERA_DELETE_NOT_POSSIBLE, this.device);
            else
                this.publish(k.USER_BEGIN_DELETE, {device_id: this.device.device_id, confirmed: false});
        }
    }));
});
