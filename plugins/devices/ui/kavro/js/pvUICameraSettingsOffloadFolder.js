// KavroUICameraSettingsOffloadFolder: the import folder under "Camera
// Import Location" on the camera panel. A click lets the user choose
// another through the host, which stores it and announces it; the camera
// model then sends it to every camera.
KavroApp.createClass("child", "KavroUICameraSettingsOffloadFolder", function (TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroUIBaseComponent;
    return Base.extend(window.jQuery.extend({}, TKA.KavroUIDeviceComponentSupport, TKA.KavroFirmwareSupport, {
        eventsOfInterest: ["click"],
        initializeListeners: function () {
            this.setUpDeviceComponent();
            var k = this._k;
            this.followViews([k.CAMERA_VIEW], function (view, record) { this.showFolder(record.offload_location); });
            this.subscribe(k.MODEL_UPDATE_SETTINGS, function (record) {
                if (record && record.hasOwnProperty("offload_location")) this.showFolder(record.offload_location);
            });
        },
        showFolder: function (folder) { this.setText(".camera-settings--offload-directory", folder); },
        onClick: function () {
            var system = TKA.System();
            if (system && typeof system.getOffloadFolder === "function") system.getOffloadFolder();
        }
    }));
});
