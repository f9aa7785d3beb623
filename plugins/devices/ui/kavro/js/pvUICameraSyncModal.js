// KavroUICameraSyncModal: the notice that a camera's clock is off (a page
// modal over the host's base modal), opened by the device service's clock
// message. It tells by how many whole days, and either that the application
// set the camera's clock (when it syncs camera clocks) or how to make it do
// so. "Don't show this window again." keeps the notice away for that camera
// from then on (a setting per device id); a message whose offset is not a
// number shows nothing.
KavroApp.createClass("grandchild", "KavroUICameraSyncModal", function (TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroUIBaseModal;
    var SECONDS_PER_DAY = 3600 * 24;
    return Base.extend($.extend({}, TKA.KavroUIDeviceComponentSupport, {
        htmlPrefix: "qrc-devices:/kavro/html/",
        template: function () {
            var k = TKA.KavroCameraConstants;
            var t = this.text.bind(this);
            return {
                ID: this.name,
                HEADER: t("MODAL.CLOCK_HEADER"),
                BODY: TKA.markup('<div class="modal-info"><i class="icon icon-cameradownload"></i>' +
                                 '<span class="modal-info-text">' + TKA.toMarkup(t("MESSAGE.CLOCK_OFF")) + "</span></div>" +
                                 '<div class="modal-suggestion"><i class="icon icon-events"></i>' +
                                 '<span class="modal-suggestion-text">' + TKA.toMarkup(t("MESSAGE.CLOCK_FIX")) +
                                 "</span></div>"),
                FOOTER: TKA.markup('<button class="button button-blue button-xlarge modal-close KavroJSBaseModalClose">' +
                                   TKA.toMarkup(t("BUTTON_LABELS.OK")) + "</button>" + '<input type="checkbox" id="' +
                                   k.CAMERA_SYNC_NOT_AGAIN + '"><label for="' + k.CAMERA_SYNC_NOT_AGAIN +
                                   '" class="modal-option-text">' + TKA.toMarkup(t("CHECK_BOX_LABELS.DONT_SHOW_WINDOW_AGAIN")) +
                                   "</label>")
            };
        },
        initializeListeners: function () {
            this.setUpDeviceComponent();
            this.message = null;
            this.subscribe(this._k.CAMERA_SYNC_MESSAGE, this.onSyncMessage);
        },
        // Whole days of an offset in seconds: halves round upwards before the
        // sign goes. Returns: null when the offset is not a number.
        days: function (seconds) {
            if (typeof seconds !== "number" || !isFinite(seconds)) return null;
            return Math.abs(Math.round(seconds / SECONDS_PER_DAY));
        },
        onSyncMessage: function (m) {
            if (!m || m.device_id === undefined || m.device_id === null) return;
            var days = this.days(m.camera_clock_seconds_offset);
            if (days === null) {
                console.log("ERROR: ignoring a clock message whose offset is not a number");
                return;
            }
            var channel = TKA.SynchronousChannel();
            var id = String(m.device_id);
            if (channel.getValue("AUTO_SYNC_TIME_SUPPRESS_DIALOG", [id]) === true) return;
            this.message = {device_id: id, friendly_name: m.friendly_name, camera_clock_seconds_offset: m.camera_clock_seconds_offset};
            var synced = channel.getValue("AUTO_SYNC_TIME") === true;
            var t = this.text.bind(this);
            var fill = function (path) { return TKA.toMarkup(t(path)).split("{DAY_OFFSET}").join(String(days)); };
            var $e = $(this._element);
            $e.find(".modal-header").html(fill(synced ? "MODAL.CLOCK_WAS_OFF_HEADER" : "MODAL.CLOCK_HEADER"));
            $e.find(".modal-info-text").html(fill(synced ? "MESSAGE.CLOCK_UPDATED" : "MESSAGE.CLOCK_OFF"));
            $e.find(".modal-suggestion-text").html(fill(synced ? "MESSAGE.CLOCK_DATES_OFF" : "MESSAGE.CLOCK_FIX"));
            $e.find(".modal-option-text").html(fill("CHECK_BOX_LABELS.DONT_SHOW_WINDOW_AGAIN"));
            // The choice is per camera: each notice starts unchecked.
            $e.find("#" + this._k.CAMERA_SYNC_NOT_AGAIN).prop("checked", false);
            this.open(this.message);
        },
        close: function () {
            if (!this.isOpen()) return;
            var box = $(this._element).find("#" + this._k.CAMERA_SYNC_NOT_AGAIN);
            var settings = TKA.Settings();
            if (this.message && box.prop("checked") && settings)
                settings.SetCameraSyncDontShowDialog(this.message.device_id, true);
            Base.prototype.close.call(this);
        }
    }));
});
