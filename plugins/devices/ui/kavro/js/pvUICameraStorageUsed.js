// KavroUICameraStorageUsed: the share of the card in use, in whole percent.
KavroApp.createClass("child", "KavroUICameraStorageUsed", function (TKA) {
    var Base = TKA.KavroUIBaseComponent;
    return Base.extend(window.jQuery.extend({}, TKA.KavroUIDeviceComponentSupport, {
        template: function () {
            return {PERCENT: this.device ? this.usedPercent(this.device) : 0, USED: this.text("PLUGIN_LABELS.USED")};
        },
        initializeListeners: function () {
            this.setUpDeviceComponent();
            this.followViews([this._k.CAMERA_VIEW], this.render);
        }
    }));
});
