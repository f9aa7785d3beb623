// KavroUICameraFirmwareUpdateModal: the firmware dialog (modal element
// "firmware-update"). It opens on the consent part, or on the web-site part
// for updates the user fetches from the maker's site; once the service
// reports progress it shows the running phase, also after the user closed
// it. Links to "#close" close it. Its parts are made in it when it is.
KavroApp.createClass("grandchild", "KavroUICameraFirmwareUpdateModal", function (TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroUIBaseModal;
    return Base.extend(window.jQuery.extend({}, TKA.KavroUIDeviceComponentSupport, TKA.KavroFirmwareSupport, {
        init: function (element, options) {
            Base.prototype.init.call(this, element, options);
            this.updating = false;
            TKA.createComponents(this._element);
        },
        template: function () {
            return {};
        },
        wireEvents: function () {
            Base.prototype.wireEvents.call(this);
            var self = this;
            $(this._element).on("click", "a[href='#close']", function (e) {
                e.preventDefault();
                self.close();
            });
        },
        initializeListeners: function () {
            this.setUpDeviceComponent();
            var k = this._k;
            this.subscribe(k.USER_SHOW_FIRMWARE_UPDATE, function (record) {
                if (!record) return;
                this.deviceId = record.device_id;
                if (!this.updating) {
                    var website = record.firmware && record.firmware.update_type === "update_via_website";
                    this.showPart("KavroUICameraFirmwareUpdateModalViaWebsite", website);
                    this.showPart("KavroUICameraFirmwareUpdateModalAccept", !website);
                    ["KavroUICameraFirmwareUpdateModalUpdate", "KavroUICameraFirmwareUpdateModalComplete",
                     "KavroUICameraFirmwareUpdateModalFailed"].forEach(function (name) { this.showPart(name, false); },
                                                                        this);
                    if (!website) {
                        $("#firmware-accept-checkbox").prop("checked", false);
                        $("#pvFirmwareConfirmButton").prop("disabled", true).addClass("button-disabled");
                    }
                }
                this.open(record);
            });
            this.subscribe(k.USER_HIDE_FIRMWARE_UPDATE, function () { this.close(); });
            this.subscribe(k.MODEL_PUBLISH_FIRMWARE_PROGRESS, function () {
                this.updating = true;
                this.open();
            });
            this.subscribe(k.MODEL_FINISH_FIRMWARE, function () { this.updating = false; });
            this.subscribe(k.MODEL_DISCONNECT_CAMERA, function (d) {
                if (!d || d.device_id !== this.deviceId) return;
                this.updating = false;
                this.close();
            });
        },
        showPart: function (name, shown) {
            $(this._element).find("." + name).each(function () {
                var part = this.kavroComponent;
                if (part) shown ? part.show() : part.hide();
            });
        }
    }));
});
