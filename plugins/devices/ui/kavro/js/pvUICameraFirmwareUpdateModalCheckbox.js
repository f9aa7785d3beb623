// KavroUICameraFirmwareUpdateModalCheckbox: the consent box. Its label
// holds the terms-of-use and privacy-policy links; ticking it makes
// "UPDATE" usable, and a closing modal unticks it.
KavroApp.createClass("child", "KavroUICameraFirmwareUpdateModalCheckbox", function (TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroUIBaseComponent;
    return Base.extend(window.jQuery.extend({}, TKA.KavroUIDeviceComponentSupport, TKA.KavroFirmwareSupport, {
        eventsOfInterest: ["click"],
        template: function () {
            var label = String(this.text("CHECK_BOX_LABELS.FIRMWARE_ACCEPT"));
            var link = function (name) { return '<span class="KavroUICameraFirmwareUpdateModalCheckbox' + name + '"></span>'; };
            label = label.split("{TERMS_OF_USE}").join(link("TermsOfUse"));
            label = label.split("{PRIVACY_POLICY}").join(link("PrivacyPolicy"));
            return {LABEL: TKA.markup(label)};
        },
        initializeListeners: function () {
            this.setUpDeviceComponent();
            this.subscribe(TKA._k.CLOSE_MODAL, function () {
                $("#firmware-accept-checkbox").prop("checked", false);
                this.confirmUsable(false);
            });
        },
        confirmUsable: function (usable) {
            $("#pvFirmwareConfirmButton").prop("disabled", !usable).toggleClass("button-disabled", !usable);
        },
        onClick: function (e) {
            if (!$(e.target).is("#firmware-accept-checkbox")) return;
            this.confirmUsable($("#firmware-accept-checkbox").prop("checked"));
        }
    }));
});
