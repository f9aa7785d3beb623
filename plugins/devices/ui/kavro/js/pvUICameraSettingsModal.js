// KavroUICameraSettingsModal: the settings of the camera in view: its
// folder name, model and firmware, automatic import and deletion, saved or
// left as they were. Every value the form sends closes it. Its parts are
// made in it when it is.
KavroApp.createClass("grandchild", "KavroUICameraSettingsModal", function (TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroUIBaseModal;
    return Base.extend(window.jQuery.extend({}, TKA.KavroUIDeviceComponentSupport, TKA.KavroFirmwareSupport, {
        init: function (element, options) {
            Base.prototype.init.call(this, element, options);
            TKA.createComponents(this._element);
        },
        template: function () {
            var t = this.text.bind(this);
            return {ID: "camera-settings", FOLDER_NAME: t("MODAL.SETTINGS_FOLDER_NAME"), MODEL: t("MODAL.SETTINGS_MODEL"),
                    FIRMWARE: t("MODAL.SETTINGS_FIRMWARE")};
        },
        initializeListeners: function () {
            this.setUpDeviceComponent();
            this.subscribe(this._k.USER_DISPLAY_CAMERA_SETTINGS, function () { this.open(); });
            this.subscribe(this._k.USER_PROVIDE_SETTINGS_VALUE, function () { this.close(); });
        }
    }));
});
