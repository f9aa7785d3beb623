// KavroUICameraImportButton: "Import Files" on the camera panel (hidden at
// start). It shows while the camera in view has files to import and its
// catalogue is read, or its last import failed; a camera that needs a
// critical firmware update cannot import here (a memory card can). A click
// asks a camera seen for the first time whether to import automatically,
// else starts the import.
KavroApp.createClass("child", "KavroUICameraImportButton", function (TKA) {
    var Base = TKA.KavroUIBaseComponent;
    return Base.extend(window.jQuery.extend({}, TKA.KavroUIDeviceComponentSupport, {
        eventsOfInterest: ["click"],
        template: function () {
            return {IMPORT: this.text("BUTTON_LABELS.IMPORT")};
        },
        initializeListeners: function () {
            this.setUpDeviceComponent();
            var k = this._k;
            this.hide();
            this.followViews([k.CAMERA_VIEW], this.applyShowRule);
            [k.MODEL_FINISH_CATALOG, k.MODEL_FINISH_IMPORT, k.MODEL_FINISH_DELETE, k.MODEL_DISCONNECT_CAMERA].forEach(
                function (topic) { this.onFollowed(topic, this.applyShowRule); }, this);
        },
        applyShowRule: function () {
            var r = this.device;
            var critical = !!(r.firmware && r.firmware.is_critical) && r.device_type !== this._k.SD_CARD;
            this.showIf(!critical && r.files_for_import > 0 && (r.catalog_ready === true || r.error_code > 0));
        },
        onClick: function () {
            if (!this.device || !this.isVisible()) return;
            var k = this._k;
            this.publish(this.device.first_time_import ? k.USER_FIRST_IMPORT : k.USER_BEGIN_IMPORT, this.device);
        }
    }));
});
