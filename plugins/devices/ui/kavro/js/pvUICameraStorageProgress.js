// KavroUICameraStorageProgress: the bar of the card's use.
KavroApp.createClass("child", "KavroUICameraStorageProgress", function (TKA) {
    var Base = TKA.KavroUIBaseComponent;
    return Base.extend(window.jQuery.extend({}, TKA.KavroUIDeviceComponentSupport, {
        initializeListeners: function () {
            this.setUpDeviceComponent();
            this.followViews([this._k.CAMERA_VIEW], function (view, record) {
                this.setBar(".storage-usage-completion", this.usedPercent(record));
            });
        }
    }));
});
