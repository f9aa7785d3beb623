// KavroCameraModel: one record per device the device service reports, in
// `devices` by device id. It is the only module that calls the device page
// object ("KavroDeviceService"): the service's signals become page-wide
// topics that carry the device's record (always the same object per
// device), and the requests that components publish become calls of the
// page object. Both the devices page and the media library's page make one.
//
// Every text the service or the host hands over is parsed here; one that
// does not parse is logged and dropped, and the handler carries on with the
// next message. Records and the texts in them are data: components put them
// into the page as text.
KavroApp.createClass("child", "KavroCameraModel", function (TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroModel;

    // Members copied from the service's device record on every list.
    var RECORD_MEMBERS = ["device_id", "is_new", "is_ptp", "device_type", "friendly_name", "device_model",
                          "device_version", "offload_location", "auto_import", "auto_delete", "state",
                          "previous_state"];
    var CARD_MEMBERS = ["storage_capacity_gb", "storage_used_gb", "files_for_import", "files_for_delete"];
    var FIRMWARE_MEMBERS = ["has_update", "is_downloaded", "current_version", "latest_version", "is_critical",
                            "release_notes", "release_date", "license", "update_type", "update_url",
                            "required_to_delete"];
    // The service re-sends the list many times while it indexes a card: a
    // firmware prompt is reported at most this often per device.
    var PROMPT_INTERVAL_MS = 600000;

    function copyMembers(from, to, members) {
        members.forEach(function (m) {
            if (from[m] === undefined || from[m] === null) delete to[m];
            else to[m] = from[m];
        });
    }

    return Base.extend({
        init: function () {
            Base.prototype.init.call(this);
            this._k = $.extend({}, TKA._k, TKA.KavroCameraConstants);
            this.devices = {};
            this.initial_power_levels = {};
            this.resetSettings();
            this.analytics = TKA.KavroAnalytics ? new TKA.KavroAnalytics() : null;
            this.connectListeners();
            this.systemReady("KavroCameraModel");
        },

        log: function (text) { console.log(text); },

        // The object of a JSON text, or null (logged) when it does not parse
        // into an object.
        parse: function (text, what) {
            var self = this;
            return TKA.parseJsonObject(text, function (reason) { self.log("ERROR: dropping " + what + " that " + reason); });
        },

        resetSettings: function () {
            this.settings = {device_id: false, submit: false, friendly_name: "", auto_import: false,
                             auto_delete: false, have_auto_import: false, have_auto_delete: false, state: 1};
        },

        connectListeners: function () {
            var k = this._k;
            var service = this.DeviceServiceAPI();
            var signals = {
                ConnectedDevices: this.onConnectedDevices,
                DevicePowerLevelChange: this.onPowerLevel,
                CameraSyncMessage: function (text) { this.republish(text, "CameraSyncMessage", k.CAMERA_SYNC_MESSAGE); },
                EnumerationProgress: this.onEnumerationProgress,
                ImportProgress: this.onImportProgress,
                ImportFinish: this.onImportFinish,
                DeleteProgress: this.onDeleteProgress,
                DeleteFinish: this.onDeleteFinish,
                FirmwareUpdateProgress: function (text) {
                    this.republish(text, "FirmwareUpdateProgress", k.MODEL_PUBLISH_FIRMWARE_PROGRESS);
                },
                FirmwareUpdateFinish: function (text) {
                    this.republish(text, "FirmwareUpdateFinish", k.MODEL_FINISH_FIRMWARE);
                }
            };
            var self = this;
            Object.keys(signals).forEach(function (name) {
                self.connectSignal(service, name, function (text) {
                    try {
                        signals[name].call(self, text);
                    } catch (e) {
                        self.log("ERROR: " + name + " handler failed: " + (e && e.stack || e));
                    }
                });
            });
            this.connectSignal(this.Settings(), "GlobalSettingUpdate", this.onGlobalSettingUpdate);

            this.subscribe(k.USER_BEGIN_IMPORT, function (d) {
                var record = this.known(d);
                if (record) this.callService("ImportAll", [record.device_id]);
            });
            this.subscribe(k.USER_CANCEL_IMPORT, function (d) {
                if (d && d.device_id !== undefined) this.callService("CancelImport", [String(d.device_id)]);
            });
            this.subscribe(k.USER_BEGIN_DELETE, function (d) {
                var record = this.known(d);
                if (record && d.confirmed) this.callService("DeleteAll", [record.device_id]);
            });
            this.subscribe(k.USER_CANCEL_DELETE, function (d) {
                if (d && d.device_id !== undefined) this.callService("CancelDelete", [String(d.device_id)]);
            });
            this.subscribe(k.FIRMWARE_UPDATE_AVAILABLE, this.onFirmwarePrompt);
            this.subscribe(k.USER_BEGIN_SHOW_FIRMWARE_UPDATE, this.onShowFirmwareUpdate);
            this.subscribe(k.USER_BEGIN_FIRMWARE, function (d) {
                var record = this.known(d);
                if (record) this.callService("UpdateFirmware", [record.device_id, String(record.firmware.uuid || "")]);
            });
            this.subscribe(k.USER_CANCEL_FIRMWARE, function (d) {
                var record = this.known(d);
                if (!record) return;
                var s = this.DeviceServiceAPI();
                // The device service offers no way to stop an update that
                // has begun; the request is only noted.
                if (s && typeof s.CancelUpdateFirmware === "function") s.CancelUpdateFirmware(record.device_id);
                else this.log("a firmware update cannot be cancelled: device_id " + record.device_id);
            });
            this.subscribe(k.USER_UPDATE_DELETE_FIRMWARE_RESPONSE, function (d) {
                var record = this.known(d);
                if (record) this.callService("UpgradeFirmwareToDeleteResponse", [record.device_id, !!d.upgrade]);
            });
            this.subscribe(k.USER_PROVIDE_FIRST_TIME_SETTINGS, this.onFirstTimeSettings);
            this.subscribe(k.USER_PROVIDE_SETTINGS_VALUE, this.onSettingsValue);
            this.subscribe(k.USER_CHANGE_VIEW, function (d) {
                if (d && d.view === k.CAMERA_VIEW && d.metadata) this.resetSettings();
            });
        },

        // The record of the payload's device_id, or null.
        known: function (payload) {
            if (!payload || payload.device_id === undefined || payload.device_id === null) return null;
            var id = String(payload.device_id);
            return this.devices.hasOwnProperty(id) ? this.devices[id] : null;
        },

        // Calls a slot of the device page object; a missing object or a
        // failing call is logged.
        callService: function (slot, args) {
            var s = this.DeviceServiceAPI();
            if (!s || typeof s[slot] !== "function") {
                this.log("ERROR: the device service offers no " + slot);
                return;
            }
            try {
                s[slot].apply(s, args);
            } catch (e) {
                this.log("ERROR: " + e);
            }
        },

        republish: function (text, what, topic) {
            var value = this.parse(text, what);
            if (value) TKA.publish(topic, value);
        },

        // --- Device list ----------------------------------------------------

        onConnectedDevices: function (text) {
            var k = this._k;
            var list = this.parse(text, "device list");
            if (!list) return;
            if (!Array.isArray(list.devices)) {
                this.log("ERROR: dropping device list without devices");
                return;
            }
            var listed = {};
            var self = this;
            list.devices.forEach(function (d) {
                if (!d || typeof d !== "object" || d.device_id === undefined || d.device_id === null) {
                    self.log("ERROR: ignoring a listed device without device_id");
                    return;
                }
                var id = String(d.device_id);
                listed[id] = true;
                var created = !self.devices.hasOwnProperty(id);
                var record = created ? {current_file_number: 0, import_progress_percent: 0, delete_progress_percent: 0,
                                        import_canceled: false, import_finished: false, importing: false, firmware: {}}
                                     : self.devices[id];
                record.focus_new_device = created;
                copyMembers(d, record, RECORD_MEMBERS);
                record.device_id = id;
                if (d.device_card_info && typeof d.device_card_info === "object")
                    copyMembers(d.device_card_info, record, CARD_MEMBERS);
                if (d.device_firmware_info && typeof d.device_firmware_info === "object") {
                    if (!record.firmware || typeof record.firmware !== "object") record.firmware = {};
                    copyMembers(d.device_firmware_info, record.firmware, FIRMWARE_MEMBERS);
                }
                if (self.initial_power_levels.hasOwnProperty(id)) {
                    $.extend(record, self.initial_power_levels[id]);
                    delete self.initial_power_levels[id];
                }
                switch (record.device_type) {
                case "camera":
                case k.SD_CARD:
                    self.connectCamera(record, d);
                    break;
                case k.BRIVO:
                case k.DRAOVGRIP:
                    self.devices[id] = record;
                    TKA.publish(k.MODEL_CONNECT_DEVICE, record, true);
                    break;
                default:
                    self.log("Error: Came across connected device that isnt recognized");
                    if (created) delete listed[id];
                }
            });
            Object.keys(this.devices).forEach(function (id) {
                if (listed[id]) return;
                TKA.publish(k.MODEL_DISCONNECT_CAMERA, {device_id: id});
                delete self.devices[id];
                self.log("Camera Disconnected. device_id: " + id);
            });
        },

        connectCamera: function (record, d) {
            var k = this._k;
            record.first_time_import = d.is_new;
            record.catalog_ready = record.state !== "Discovering";
            var importBegan = !record.importing && record.state === "Offloading";
            record.importing = record.state === "Offloading";
            if (record.importing) {
                record.import_canceled = false;
                record.import_finished = false;
            }
            var deleteBegan = !record.deleting && record.state === "Deleting";
            record.deleting = record.state === "Deleting";
            this.devices[record.device_id] = record;
            TKA.publish(k.MODEL_CONNECT_CAMERA, record, true);
            TKA.publish(k.DEVICE_POWER_LEVEL_CHANGED, record);
            var ready = record.state === "Ready";
            if (record.state === "Discovering" || (ready && record.previous_state === "Discovering"))
                TKA.publish(k.MODEL_BEGIN_CATALOG, record, true);
            if (ready && (record.previous_state === "Discovering" || record.previous_state === "UpdatingFirmware"))
                TKA.publish(k.MODEL_FINISH_CATALOG, record);
            if (importBegan) TKA.publish(k.MODEL_BEGIN_IMPORT, record);
            else if (deleteBegan) TKA.publish(k.MODEL_BEGIN_DELETE, record);
        },

        // A level usually arrives before its device: it is kept and applied
        // once, with the device's first record.
        onPowerLevel: function (text) {
            var p = this.parse(text, "power level");
            if (!p || p.device_id === undefined || p.device_id === null) return;
            var level = {camera_battery_level: p.camera_battery_level,
                         camera_battery_display_level: p.camera_battery_display_level};
            var record = this.known(p);
            if (!record) {
                this.initial_power_levels[String(p.device_id)] = level;
                return;
            }
            $.extend(record, level);
            TKA.publish(this._k.DEVICE_POWER_LEVEL_CHANGED, record);
        },

        onEnumerationProgress: function (text) {
            var p = this.parse(text, "enumeration progress");
            var record = p && this.known(p);
            if (!record || record.state !== "Discovering") return;
            var fraction;
            if (p.total_items > 0 && p.media_count <= p.total_items) fraction = p.media_count / p.total_items;
            else if (p.total_bytes > 0 && p.media_bytes <= p.total_bytes) fraction = p.media_bytes / p.total_bytes;
            else fraction = Math.random();
            record.discovery_progress_percent = fraction;
            TKA.publish(this._k.MODEL_DISCOVERY_PROGRESS, record);
        },

        // --- Import and delete ---------------------------------------------

        // Progress of the record's running operation (flag "importing" or
        // "deleting"), the percentage under percentKey and the file count
        // under countKey; other devices, a record not in the operation and
        // percentages above 100 are ignored.
        onProgress: function (text, what, flag, percentKey, countKey) {
            var p = this.parse(text, what);
            var record = p && this.known(p);
            if (!record || !record[flag] || !(p[percentKey] <= 100)) return;
            record[percentKey] = p[percentKey];
            record.current_file_number = p.current_file_number;
            record[countKey] = p[countKey];
            TKA.publish(this._k.MODEL_PUBLISH_PROGRESS, record);
        },

        onImportProgress: function (text) {
            this.onProgress(text, "import progress", "importing", "import_progress_percent", "files_for_import");
        },

        onImportFinish: function (text) {
            var k = this._k;
            var p = this.parse(text, "import end");
            var record = p && this.known(p);
            if (!record) return;
            record.importing = false;
            record.import_progress_percent = 0;
            record.files_for_delete = p.files_for_delete;
            record.files_for_import = p.files_for_import;
            record.error_code = p.error_code;
            switch (p.error_code) {
            case k.DEVICE_SERVICE_SOME_FILES_FAILED_TO_TRANSFER:
            case k.DEVICE_SERVICE_NOT_ENOUGH_SPACE_ON_DESTINATION:
            case k.DEVICE_SERVICE_VOLUME_DOES_NOT_EXIST:
                TKA.publish(k.MODEL_FINISH_ERROR_IMPORT, record);
                break;
            case k.DEVICE_SERVICE_USER_CANCELED_IMPORT:
            case k.DEVICE_SERVICE_VOLUME_INTERFACE_FAILURE:
                record.import_canceled = true;
                TKA.publish(k.MODEL_CANCEL_IMPORT, record);
                break;
            default:
                record.import_finished = true;
                TKA.publish(k.MODEL_FINISH_IMPORT, record);
            }
        },

        onDeleteProgress: function (text) {
            this.onProgress(text, "delete progress", "deleting", "delete_progress_percent", "files_for_delete");
        },

        onDeleteFinish: function (text) {
            var k = this._k;
            var p = this.parse(text, "delete end");
            var record = p && this.known(p);
            if (!record || !record.deleting) return;
            record.deleting = false;
            record.delete_progress_percent = 0;
            record.files_for_delete = p.files_for_delete;
            record.files_for_import = p.files_for_import;
            record.error_code = p.error_code;
            record.delete_finished = true;
            var failed = p.error_code === k.DEVICE_SERVICE_SOME_FILES_FAILED_TO_DELETE ||
                         p.error_code === k.DEVICE_SERVICE_CARD_LOCKED_DELETE;
            TKA.publish(failed ? k.MODEL_FINISH_DELETE_ERROR : k.MODEL_FINISH_DELETE, record);
        },

        // --- Firmware and analytics ----------------------------------------

        deviceTypeForAnalytics: function (record) {
            return record.device_type === "camera" ? "cameraptp" : record.device_type;
        },

        beginSession: function () {
            if (this.analytics && typeof this.analytics.beginSession === "function")
                return this.analytics.beginSession("KavroCameraModel");
            return window.uuid ? window.uuid.v4() : String(Date.now());
        },

        sendAnalytic: function (name, attributes) {
            var system = this.System();
            if (system && typeof system.sendAnalytic === "function") system.sendAnalytic(name, JSON.stringify(attributes));
        },

        onFirmwarePrompt: function (published) {
            var record = this.known(published);
            if (!record) return;
            var now = Date.now();
            var last = record.firmware && record.firmware.most_recent_report_ts;
            if (last && now - last < PROMPT_INTERVAL_MS) return;
            if (published.firmware && typeof published.firmware === "object") record.firmware = published.firmware;
            record.firmware.most_recent_report_ts = now;
            record.firmware.uuid = this.beginSession();
            this.sendAnalytic("firmware_update_prompt", {
                session_id: record.firmware.uuid,
                current_firmware_version_id: record.firmware.current_version,
                new_firmware_version_id: record.firmware.latest_version,
                device_type: this.deviceTypeForAnalytics(record)
            });
        },

        onShowFirmwareUpdate: function (d) {
            var record = this.known(d);
            if (!record) return;
            if (!record.firmware.uuid) record.firmware.uuid = this.beginSession();
            this.sendAnalytic("firmware_update_start", {
                session_id: record.firmware.uuid,
                action_origin_id: d.action_origin_id,
                current_firmware_version_id: record.firmware.current_version,
                new_firmware_version_id: record.firmware.latest_version,
                device_type: this.deviceTypeForAnalytics(record)
            });
            TKA.publish(this._k.USER_SHOW_FIRMWARE_UPDATE, record);
        },

        // --- Settings --------------------------------------------------------

        updateCameraSettings: function (record) {
            var s = this.DeviceServiceAPI();
            try {
                s.CameraSettingsUpdate(record.device_id, String(record.friendly_name || ""),
                                       String(record.offload_location || ""), !!record.auto_import,
                                       !!record.auto_delete);
            } catch (e) {
                this.log("ERROR: " + e);
            }
        },

        onFirstTimeSettings: function (d) {
            var record = this.known(d);
            if (!record) {
                this.log("ERROR: ignoring settings value because device_id is unrecognized");
                return;
            }
            if (d.auto_import !== undefined) {
                record.auto_import = !!d.auto_import;
                record.first_time_import = false;
            }
            if (d.auto_delete !== undefined) record.auto_delete = !!d.auto_delete;
            TKA.publish(this._k.MODEL_UPDATE_SETTINGS, record);
            this.updateCameraSettings(record);
        },

        // The settings modal sends its values as separate publications; the
        // settings go out once all of them have arrived.
        onSettingsValue: function (d) {
            if (!d) return;
            var s = this.settings;
            if (d.cancel) {
                this.resetSettings();
                return;
            }
            if (d.friendly_name !== undefined) s.friendly_name = String(d.friendly_name);
            if (d.submit !== undefined) {
                s.submit = !!d.submit;
                s.device_id = d.device_id;
            }
            if (d.auto_import !== undefined) {
                s.auto_import = !!d.auto_import;
                s.have_auto_import = true;
            }
            if (d.auto_delete !== undefined) {
                s.auto_delete = !!d.auto_delete;
                s.have_auto_delete = true;
            }
            if (!s.submit || !s.friendly_name || !s.have_auto_import || !s.have_auto_delete) return;
            var record = this.known(s);
            if (!record) {
                this.log("ERROR: ignoring settings value because device_id is unrecognized");
                return;
            }
            record.friendly_name = s.friendly_name;
            record.auto_import = s.auto_import;
            record.auto_delete = s.auto_delete;
            record.first_time_import = false;
            TKA.publish(this._k.MODEL_UPDATE_SETTINGS, record);
            this.updateCameraSettings(record);
        },

        // A change of the import folder goes to every camera whose folder
        // differs. Any page that reads the folder makes the settings object
        // announce it again, also when nothing changed and empty when none
        // is set: an empty folder is never sent, and a camera that already
        // has the folder is left alone.
        onGlobalSettingUpdate: function (text) {
            var change = this.parse(text, "setting change");
            if (!change || !change.hasOwnProperty("OffloadDirectoryURI")) return;
            var folder = change.OffloadDirectoryURI;
            if (typeof folder !== "string" || folder === "") return;
            var self = this;
            Object.keys(this.devices).sort().forEach(function (id) {
                var record = self.devices[id];
                if (record.offload_location === folder) return;
                record.offload_location = folder;
                self.updateCameraSettings(record);
                TKA.publish(self._k.MODEL_UPDATE_SETTINGS, record);
            });
        }
    });
});
