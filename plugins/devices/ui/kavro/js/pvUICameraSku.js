// KavroUICameraSku: the model name of the camera in view, written into
// every element of the class "KavroUICameraSku" on the page (camera panel,
// importing and deleting panels, settings modal) as text. An empty model
// leaves the last one.
KavroApp.createClass("child", "KavroUICameraSku", function (TKA) {
    var Base = TKA.KavroUIBaseComponent;
    return Base.extend(window.jQuery.extend({}, TKA.KavroUIDeviceComponentSupport, {
        template: function () {
            return {SKU: this.text("PLUGIN_LABELS.DEFAULT_SKU")};
        },
        initializeListeners: function () {
            this.setUpDeviceComponent();
            this.followViews([this._k.CAMERA_VIEW], function (view, record) {
                if (record.device_model) window.jQuery(".KavroUICameraSku").text(String(record.device_model));
            });
        }
    }));
});
