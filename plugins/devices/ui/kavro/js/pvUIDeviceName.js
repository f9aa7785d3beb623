// KavroUIDeviceName: the name of the device in view: its friendly name, or
// its device type when the name is empty; again after its settings change.
// Names come from the cameras and are put in as text.
KavroApp.createClass("child", "KavroUIDeviceName", function (TKA) {
    var Base = TKA.KavroUIBaseComponent;
    return Base.extend(window.jQuery.extend({}, TKA.KavroUIDeviceComponentSupport, {
        template: function () {
            return {MY_DEVICE: this.text("PLUGIN_LABELS.MY_DEVICE")};
        },
        initializeListeners: function () {
            this.setUpDeviceComponent();
            this.followViews([this._k.CAMERA_VIEW, this._k.DEVICE_VIEW], this.showName);
            this.onFollowed(this._k.MODEL_UPDATE_SETTINGS, this.showName);
        },
        showName: function () {
            var record = this.device;
            this.setText(".device-name", record.friendly_name || record.device_type);
        }
    }));
});
