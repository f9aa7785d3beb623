// KavroUICameraNoFiles: the note that the camera in view holds nothing to
// import or delete (hidden at start), a dark button that does nothing.
KavroApp.createClass("child", "KavroUICameraNoFiles", function (TKA) {
    var Base = TKA.KavroUIBaseComponent;
    return Base.extend(window.jQuery.extend({}, TKA.KavroUIDeviceComponentSupport, {
        template: function () {
            return {NO_FILES: this.text("BUTTON_LABELS.NO_FILES")};
        },
        initializeListeners: function () {
            this.setUpDeviceComponent();
            var k = this._k;
            this.hide();
            this.followViews([k.CAMERA_VIEW], this.applyShowRule);
            [k.MODEL_FINISH_CATALOG, k.MODEL_FINISH_IMPORT, k.MODEL_FINISH_DELETE].forEach(function (topic) {
                this.onFollowed(topic, this.applyShowRule);
            }, this);
        },
        applyShowRule: function () {
            var r = this.device;
            if (r.catalog_ready && !(r.files_for_import > 0) && !(r.files_for_delete > 0)) this.show();
            else this.hide();
        }
    }));
});
