// KavroUIFirmwareUpdateFlashMessage: the firmware message at the top of the
// camera and accessory panels. Its text depends on whether the update is
// critical and on the battery: a fifth-generation camera below the
// threshold is told to stay plugged in, and one whose battery has come up
// since is told that it is ready. The user's closing keeps it away for
// that device until the device is unplugged; "Get Update" asks for the
// firmware dialog. Names are put in as text.
KavroApp.createClass("grandchild", "KavroUIFirmwareUpdateFlashMessage", function (TKA) {
    var Base = TKA.KavroUIBaseFlashMessage;
    var GOOD = "batteryGood", LOW = "batteryLow";
    return Base.extend(window.jQuery.extend({}, TKA.KavroUIDeviceComponentSupport, TKA.KavroFirmwareSupport, {
        initializeListeners: function () {
            this.setUpDeviceComponent();
            var k = this._k;
            this.viewId = null;
            this.viewVersion = null;
            this.dismissed = {};
            this.battery = {};
            this._element.classList.add("icon-devices");
            this.subscribe(k.USER_CHANGE_VIEW, function (d) {
                if (!d || (d.view !== k.CAMERA_VIEW && d.view !== k.DEVICE_VIEW) || !d.metadata) return;
                this.viewId = d.metadata.device_id;
                this.viewVersion = d.metadata.device_version;
                if (d.metadata.firmware && typeof d.metadata.firmware === "object") this.display(d.metadata);
                else this.hide();
            });
            this.subscribe(k.MODEL_CONNECT_CAMERA, this.keepBattery);
            this.subscribe(k.DEVICE_POWER_LEVEL_CHANGED, this.keepBattery);
            this.subscribe(k.MODEL_PUBLISH_FIRMWARE_PROGRESS, this.hide);
            this.subscribe(k.MODEL_DISCONNECT_CAMERA, function (d) {
                if (d) delete this.dismissed[d.device_id];
            });
        },
        onDismiss: function () {
            if (this.viewId !== null) this.dismissed[this.viewId] = true;
        },
        keepBattery: function (record) {
            if (!record || record.device_id === undefined) return;
            var id = record.device_id;
            var state = this.battery[id] || (this.battery[id] = {can_update_state: undefined, state_changed: false});
            if (!record.camera_battery_level ||
                String(record.device_version || "").indexOf(this._k.ZEPH5_ID) < 0) {
                state.can_update_state = GOOD;
                return;
            }
            var now = record.camera_battery_level >= this._k.BATTERY_THRESHOLD ? GOOD : LOW;
            if (state.can_update_state === LOW && now === GOOD) state.state_changed = true;
            state.can_update_state = now;
            if (id === this.viewId) this.display(record);
        },
        display: function (record) {
            if (!record || !record.firmware || !record.firmware.has_update || record.device_id !== this.viewId) {
                this.hide();
                return;
            }
            var id = record.device_id;
            if (this.dismissed[id]) return;
            var state = this.battery[id];
            var changed = !!(state && state.state_changed);
            var updatable = !state || state.can_update_state === GOOD;
            var critical = !!record.firmware.is_critical;
            var text, level = "info", action = true;
            if (changed && updatable && critical) {
                text = this.text("FLASH.FIRMWARE_READY");
                level = "warning";
            } else if (critical && updatable) {
                text = this.text("FLASH.FIRMWARE_CRITICAL");
                level = "warning";
            } else if (critical) {
                text = this.text("FLASH.FIRMWARE_CRITICAL_BATTERY_LOW");
                action = false;
            } else if (changed && updatable) {
                text = this.text("FLASH.FIRMWARE_READY");
            } else if (updatable) {
                text = this.text("FLASH.FIRMWARE_NEW");
            } else {
                text = this.text("FLASH.FIRMWARE_BATTERY_LOW");
                action = false;
            }
            var markup = this.fillText(text, {NAME: this.shownName(record)}).html;
            if (record.camera_battery_display_level)
                markup += " " + Math.round(Number(record.camera_battery_level) * 100) + "%";
            var actions = action ? [{label: this.text("FLASH.GET_UPDATE"), topic: this._k.USER_BEGIN_SHOW_FIRMWARE_UPDATE,
                                     data: {device_id: id, action_origin_id: this.name}}] : [];
            this.flash(TKA.markup(markup), level, actions);
            delete this.dismissed[id];
        }
    }));
});
