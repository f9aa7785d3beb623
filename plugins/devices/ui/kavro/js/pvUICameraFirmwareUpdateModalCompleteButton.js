// KavroUICameraFirmwareUpdateModalCompleteButton: "Got It" of the
// completion: the update buttons of the page hide, the end parts hide, and
// the dialog closes (its link leads to "#close").
KavroApp.createClass("child", "KavroUICameraFirmwareUpdateModalCompleteButton", function (TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroUIBaseComponent;
    return Base.extend(window.jQuery.extend({}, TKA.KavroUIDeviceComponentSupport, TKA.KavroFirmwareSupport, {
        eventsOfInterest: ["click"],
        template: function () {
            return {GOT_IT: this.text("MODAL.FIRMWARE_GOT_IT")};
        },
        initializeListeners: function () { this.setUpDeviceComponent(); },
        onClick: function () {
            $(".KavroUICameraFirmwareUpdateModalButton").each(function () {
                if (this.kavroComponent) this.kavroComponent.hide();
                else this.style.display = "none";
            });
            this.publish(this._k.USER_FINISH_FIRMWARE, {}, true);
        }
    }));
});
