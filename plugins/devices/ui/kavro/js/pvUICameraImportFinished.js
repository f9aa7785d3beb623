// KavroUICameraImportFinished: "IMPORT COMPLETE!" on the camera panel
// (hidden at start), after the last import of the camera in view finished,
// until a delete of it ends.
KavroApp.createClass("child", "KavroUICameraImportFinished", function (TKA) {
    var Base = TKA.KavroUIBaseComponent;
    return Base.extend(window.jQuery.extend({}, TKA.KavroUIDeviceComponentSupport, {
        template: function () {
            return {NOTE: this.text("PLUGIN_LABELS.IMPORT_COMPLETE_NOTE")};
        },
        initializeListeners: function () {
            this.setUpDeviceComponent();
            var k = this._k;
            this.hide();
            this.followViews([k.CAMERA_VIEW], function (view, record) {
                this.showIf(record.import_finished === true && !record.delete_finished);
            });
            this.onFollowed(k.MODEL_FINISH_IMPORT, this.show);
            this.onFollowed(k.MODEL_FINISH_DELETE, this.hide);
            this.onFollowed(k.MODEL_FINISH_DELETE_ERROR, this.hide);
            this.forgetOnDisconnect();
        },
        // The followed device unplugged: forgotten, and the note hides.
        forgetOnDisconnect: function () {
            this.subscribe(this._k.MODEL_DISCONNECT_CAMERA, function (d) {
                if (!d || this.deviceId === null || d.device_id !== this.deviceId) return;
                this.device = null;
                this.deviceId = null;
                this.hide();
            });
        }
    }));
});
