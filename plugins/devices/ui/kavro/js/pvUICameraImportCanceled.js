// KavroUICameraImportCanceled: "IMPORT CANCELED" on the camera panel (hidden
// at start), after the last import of the camera in view was cancelled,
// until one finishes.
KavroApp.createClass("grandchild", "KavroUICameraImportCanceled", function (TKA) {
    return TKA.KavroUICameraImportFinished.extend({
        template: function () {
            return {NOTE: this.text("PLUGIN_LABELS.IMPORT_CANCELED_NOTE")};
        },
        initializeListeners: function () {
            this.setUpDeviceComponent();
            var k = this._k;
            this.hide();
            this.followViews([k.CAMERA_VIEW], function (view, record) { this.showIf(record.import_canceled === true); });
            this.onFollowed(k.MODEL_CANCEL_IMPORT, function () {
                console.log("display cancel copy");
                this.show();
            });
            this.onFollowed(k.MODEL_FINISH_IMPORT, this.hide);
            this.forgetOnDisconnect();
        }
    });
});
