// KavroUICameraCancelImportConfirmModal: "Are you sure?" before an import is
// cancelled (a page modal over the host's base modal). It opens for the
// camera whose cancel control was clicked and closes by itself when that
// import ends meanwhile; "Yes" (its button component) cancels, "No" and the
// cross only close it.
//
// The media library's page loads this module too.
KavroApp.createClass("grandchild", "KavroUICameraCancelImportConfirmModal", function (TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroUIBaseModal;
    return Base.extend($.extend({}, TKA.KavroUIDeviceComponentSupport, {
        htmlPrefix: "qrc-devices:/kavro/html/",
        template: function () {
            return {ID: this.name, HEADER: this.text("MODAL.CANCEL_IMPORT_HEADER"),
                    SUBHEADER: this.text("MODAL.CANCEL_IMPORT_SUBHEADER"), NO: this.text("BUTTON_LABELS.NO")};
        },
        initializeListeners: function () {
            this.setUpDeviceComponent();
            var k = this._k;
            this.createInnerComponents();
            this.subscribe(k.CANCEL_IMPORT_CONFIRM, function (record) {
                if (!record) return;
                this.deviceId = record.device_id;
                this.open(record);
            });
            [k.MODEL_FINISH_IMPORT, k.MODEL_CANCEL_IMPORT, k.MODEL_FINISH_ERROR_IMPORT].forEach(function (topic) {
                this.subscribe(topic, function (record) {
                    if (record && this.deviceId !== null && record.device_id === this.deviceId) this.close();
                });
            }, this);
        }
    }));
});
