// KavroUICameraCatalog: the waiting bar while the service reads the media
// list of the camera in view (hidden at start); shown while the record's
// catalog_ready is false, with the cataloguing progress.
KavroApp.createClass("child", "KavroUICameraCatalog", function (TKA) {
    var Base = TKA.KavroUIBaseComponent;
    return Base.extend(window.jQuery.extend({}, TKA.KavroUIDeviceComponentSupport, {
        initializeListeners: function () {
            this.setUpDeviceComponent();
            var k = this._k;
            this.hide();
            this.followViews([k.CAMERA_VIEW], this.applyShowRule);
            this.onFollowed(k.MODEL_CONNECT_CAMERA, this.applyShowRule);
            this.onFollowed(k.MODEL_FINISH_CATALOG, this.applyShowRule);
            this.onFollowed(k.MODEL_DISCOVERY_PROGRESS, function (record) {
                this.setBar(".catalog-progress--bar",
                            Math.min(Math.floor(100 * record.discovery_progress_percent), 100));
            });
        },
        applyShowRule: function () {
            if (this.device.catalog_ready) this.hide();
            else this.show();
        }
    }));
});
