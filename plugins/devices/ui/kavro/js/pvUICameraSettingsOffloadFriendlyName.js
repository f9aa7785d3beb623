// KavroUICameraSettingsOffloadFriendlyName: the camera's folder name (at
// most 32 letters, digits, "-" and "_"). Each key tells the save button how
// long the name is without blanks; a save sends the name, a cancel shows
// the last one again.
KavroApp.createClass("child", "KavroUICameraSettingsOffloadFriendlyName", function (TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroUIBaseComponent;
    return Base.extend(window.jQuery.extend({}, TKA.KavroUIDeviceComponentSupport, TKA.KavroFirmwareSupport, {
        eventsOfInterest: ["keyup"],
        initializeListeners: function () {
            this.setUpDeviceComponent();
            var k = this._k;
            this.cached = "";
            this.followViews([k.CAMERA_VIEW], function (view, record) {
                this.restrictAlphaNum("input", "-_");
                this.cached = String(record.friendly_name || "");
                this.input().val(this.cached);
            });
            this.subscribe(k.USER_PROVIDE_SETTINGS_VALUE, function (d) {
                if (!d) return;
                if (d.cancel) {
                    this.input().val(this.cached);
                } else if (d.submit) {
                    this.cached = String(this.input().val());
                    this.publish(k.USER_PROVIDE_SETTINGS_VALUE, {friendly_name: this.cached}, true);
                }
            });
        },
        input: function () { return $(this._element).find("#KavroUICameraSettingsOffloadFriendlyName-input"); },
        onKeyup: function () {
            var length = String(this.input().val()).replace(/\s+/g, "").length;
            this.publish(this._k.USER_EDIT_FRIENDLY_NAME, {new_length: length}, true);
        }
    }));
});
