// KavroUICameraFirmwareUpdateModalCheckboxTermsOfUse: the "Terms of Use" link of the consent box; it opens
// its address (a string-table value) in the user's browser.
KavroApp.createClass("child", "KavroUICameraFirmwareUpdateModalCheckboxTermsOfUse", function (TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroUIBaseComponent;
    return Base.extend(window.jQuery.extend({}, TKA.KavroUIDeviceComponentSupport, TKA.KavroFirmwareSupport, {
        template: function () {
            return {LABEL: this.text("LINKS.TERMS_OF_USE"), URL: this.text("LINKS.TERMS_OF_USE_URL")};
        },
        initializeListeners: function () { this.setUpDeviceComponent(); },
        wireEvents: function () {
            Base.prototype.wireEvents.call(this);
            this.openLinksInBrowser(this._element, "a");
        }
    }));
});
