// KavroUICameraFirmwareUpdateModalCheckboxPrivacyPolicy: the "Privacy Policy" link of the consent box; it opens
// its address (a string-table value) in the user's browser.
KavroApp.createClass("child", "KavroUICameraFirmwareUpdateModalCheckboxPrivacyPolicy", function (TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroUIBaseComponent;
    return Base.extend(window.jQuery.extend({}, TKA.KavroUIDeviceComponentSupport, TKA.KavroFirmwareSupport, {
        template: function () {
            return {LABEL: this.text("LINKS.PRIVACY_POLICY"), URL: this.text("LINKS.PRIVACY_POLICY_URL")};
        },
        initializeListeners: function () { this.setUpDeviceComponent(); },
        wireEvents: function () {
            Base.prototype.wireEvents.call(this);
            this.openLinksInBrowser(this._element, "a");
        }
    }));
});
