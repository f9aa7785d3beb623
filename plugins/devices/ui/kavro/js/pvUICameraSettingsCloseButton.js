// KavroUICameraSettingsCloseButton: the settings modal's close cross; the
// same as "CANCEL". Its link is bound once the page is ready.
KavroApp.createClass("child", "KavroUICameraSettingsCloseButton", function (TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroUIBaseComponent;
    return Base.extend(window.jQuery.extend({}, TKA.KavroUIDeviceComponentSupport, TKA.KavroFirmwareSupport, {
        initializeListeners: function () {
            this.setUpDeviceComponent();
            this.subscribe("pluginReady", function () {
                var self = this;
                $(this._element).find("a").off("click.close").on("click.close", function (e) {
                    e.preventDefault();
                    self.publish(self._k.USER_PROVIDE_SETTINGS_VALUE, {cancel: true}, true);
                });
            });
        }
    }));
});
