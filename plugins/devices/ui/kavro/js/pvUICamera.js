// KavroUICamera: the panel of the camera or memory card in view, hidden at
// start. It shows on a camera view whose record is neither importing nor
// deleting (the importing and deleting panels take those); any other view
// hides it. Its template holds the placeholders of its parts.
KavroApp.createClass("child", "KavroUICamera", function (TKA) {
    var Base = TKA.KavroUIBaseComponent;
    return Base.extend(window.jQuery.extend({}, TKA.KavroUIDeviceComponentSupport, {
        template: function () {
            return {IMPORT_TO: this.text("PLUGIN_LABELS.IMPORT_TO")};
        },
        initializeListeners: function () {
            this.setUpDeviceComponent();
            this.hide();
            this.followViews([this._k.CAMERA_VIEW], function (view, record) {
                if (record.importing || record.deleting) this.hide();
                else this.show();
            }, this.hide);
        }
    }));
});
