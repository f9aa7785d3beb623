// KavroUICameraImportFileCounter: "n / total ITEMS" of the import of the
// camera in view, on the importing panel; back to "Initializing import"
// when any import ends.
KavroApp.createClass("child", "KavroUICameraImportFileCounter", function (TKA) {
    var Base = TKA.KavroUIBaseComponent;
    return Base.extend(window.jQuery.extend({}, TKA.KavroUIDeviceComponentSupport, {
        template: function () {
            return {INITIALIZING_IMPORT: this.text("PLUGIN_LABELS.INITIALIZING_IMPORT")};
        },
        initializeListeners: function () {
            this.setUpDeviceComponent();
            var k = this._k;
            this.followViews([k.CAMERA_VIEW]);
            this.onFollowed(k.MODEL_PUBLISH_PROGRESS, function (record) {
                window.jQuery(this._element).find(".progressbar-item-count").html(
                    this.counterMarkup(record.current_file_number, record.files_for_import, "PLUGIN_LABELS.ITEMS",
                                       "PLUGIN_LABELS.IMPORT_COMPLETE"));
            });
            [k.MODEL_FINISH_IMPORT, k.MODEL_FINISH_ERROR_IMPORT].forEach(function (topic) {
                this.subscribe(topic, this.render);
            }, this);
        }
    }));
});
