// KavroUICameraStorageTotal: the card's capacity in whole GB (0 when the
// service gave none).
KavroApp.createClass("child", "KavroUICameraStorageTotal", function (TKA) {
    var Base = TKA.KavroUIBaseComponent;
    return Base.extend(window.jQuery.extend({}, TKA.KavroUIDeviceComponentSupport, {
        template: function () {
            var total = this.device ? Math.round(this.device.storage_capacity_gb) : 0;
            return {CAPACITY: this.text("PLUGIN_LABELS.CAPACITY"), TOTAL: isFinite(total) ? total : 0};
        },
        initializeListeners: function () {
            this.setUpDeviceComponent();
            this.followViews([this._k.CAMERA_VIEW], this.render);
        }
    }));
});
