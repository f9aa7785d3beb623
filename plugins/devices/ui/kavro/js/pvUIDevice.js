// KavroUIDevice: the panel of the accessory in view (device types "brivo"
// and "dravogrip"), hidden at start; shown on an accessory view, hidden by
// any other.
KavroApp.createClass("child", "KavroUIDevice", function (TKA) {
    var Base = TKA.KavroUIBaseComponent;
    return Base.extend(window.jQuery.extend({}, TKA.KavroUIDeviceComponentSupport, {
        initializeListeners: function () {
            this.setUpDeviceComponent();
            this.hide();
            this.followViews([this._k.DEVICE_VIEW], this.show, this.hide);
        }
    }));
});
