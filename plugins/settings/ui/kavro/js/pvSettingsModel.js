// KavroSettingsModel: the settings page's model. It reads the settings
// record through the synchronous channel at every show, writes each changed
// setting through the settings object "TKASettings", and keeps the media
// folders through the media-folder service object.
KavroApp.createClass("child", "KavroSettingsModel", function (TKA) {
    var Base = TKA.KavroModel;
    // "userChangeSettings" members and the settings object's writer of each.
    var WRITERS = {
        auto_play: "SetAutoPlayVideos",
        auto_launch: "SetAutoLaunch",
        auto_update: "SetAutoDownUpdates",
        date_time: "SetAutoSyncCameraDateTime",
        auto_upload: "SetAutoUploadToCloud",
        upload_on_battery: "SetUploadToCloudOnBattery",
        telemetry_units: "SetTelemetryUnits"
    };
    function call(object, name, args) {
        if (object && typeof object[name] === "function") return object[name].apply(object, args || []);
        return undefined;
    }
    function parse(json) {
        return TKA.parseJson(json, function (reason) { console.log("ERROR! settings page: a reply " + reason); });
    }
    return Base.extend({
        init: function () {
            Base.prototype.init.call(this);
            this.k = TKA.KavroSettingsConstants;
            this.channel = TKA.SynchronousChannel();
            this.offloadDir = "";
            this.wire();
            call(this.AppSettings(), "GetOffloadDirectory");
            this.systemReady();
        },
        wire: function () {
            var k = this.k;
            this.connectSignal(this.AppSettings(), "GlobalSettingUpdate", function (json) {
                var update = parse(json);
                if (update && typeof update.OffloadDirectoryURI === "string") this.offloadDir = update.OffloadDirectoryURI;
            });
            this.connectSignal(this.Plugin(), "onPluginShow", this.onPluginShow);
            this.connectSignal(this.FolderServiceAPI(), "GetWatchFoldersListResponse", function (json) {
                var list = parse(json);
                if (list) TKA.publish(k.PUBLISH_WATCH_FOLDER, list);
            });
            this.connectSignal(this.FolderServiceAPI(), "IndexWatchFolderFinish", function (json) {
                TKA.publish(k.FINISH_INDEX_WATCH_FOLDER, json);
            });
            this.connectSignal(this.System(), "SetWatchFolder", function (folder) {
                TKA.publish(k.SET_WATCH_FOLDER, {path: folder});
            });
            this.subscribe(TKA._k.PLUGIN_READY, function () { call(this.FolderServiceAPI(), "GetWatchFolderListRequest"); });
            this.subscribe(k.CHANGE_SETTINGS, this.changeSettings);
            this.subscribe(k.CHECK_UPDATE, function () { call(this.AppSettings(), "CheckForUpdatesNow"); });
            this.subscribe(k.REMOVE_WATCH_FOLDER, function (d) {
                if (d && d.reference_number !== undefined)
                    call(this.FolderServiceAPI(), "DeleteWatchFolder", [Number(d.reference_number)]);
            });
            var index = function (d) {
                if (d && d.path) call(this.FolderServiceAPI(), "IndexWatchFolder", [String(d.path)]);
            };
            this.subscribe(k.REFRESH_WATCH_FOLDER, index);
            this.subscribe(k.INDEX_WATCH_FOLDER, index);
            this.subscribe(k.REMOVE_FOLDER, function () {
                window.jQuery(".settings-folders tr.selected").each(function () {
                    TKA.publish(k.REMOVE_WATCH_FOLDER, {reference_number: Number(this.getAttribute("data-reference"))});
                });
            });
            this.subscribe(k.SHARE_LOGOUT, function (d) {
                if (d && d.share) call(this.ShareServiceAPI(), "ClearCredentials", [String(d.share)]);
            });
        },
        onPluginShow: function () {
            var self = this;
            call(this.FolderServiceAPI(), "GetWatchFolderListRequest");
            this.Menu().setSettingsMenuOptions();
            call(this.ShareServiceAPI(), "ResumeUploads");
            call(this.MediaServiceAPI(), "ResumeSync");
            window.setTimeout(function () {
                TKA.publish(self.k.PUBLISH_SETTINGS, self.settingsRecord());
                TKA.publish(self.k.CHANGE_VIEW, {view: self.k.GENERAL_VIEW});
            }, 0);
        },
        settingsRecord: function () {
            var c = this.channel;
            return {
                app_version: c.getValue("APP_VERSION"),
                offload_dir: this.offloadDir,
                auto_launch: !!c.getValue("AUTO_LAUNCH"),
                auto_update: !!c.getValue("AUTO_DOWNLOAD"),
                auto_play: !!c.getValue("AUTO_PLAY"),
                date_time: !!c.getValue("AUTO_SYNC_TIME"),
                auto_upload: !!c.getValue("AUTO_UPLOAD"),
                upload_on_battery: !!c.getValue("BATTERY_UPLOAD"),
                facebook_login: !!c.getValue("HAS_ACCESS_TOKEN", [this.k.FACEBOOK]),
                youtube_login: !!c.getValue("HAS_ACCESS_TOKEN", [this.k.YOUTUBE]),
                locale_langcode: c.getValue("LOCALE_LANGUAGE"),
                locale_bcp47code: c.getValue("LOCALE_BCP47"),
                locale_countryname: c.getValue("LOCALE_COUNTRY"),
                telemetry_units: c.getValue("TELEMETRY_UNITS")
            };
        },
        // Writes each present member once.
        changeSettings: function (data) {
            var settings = this.AppSettings();
            Object.keys(WRITERS).forEach(function (member) {
                if (!data || !data.hasOwnProperty(member)) return;
                var value = member === "telemetry_units" ? String(data[member]) : !!data[member];
                call(settings, WRITERS[member], [value]);
            });
        }
    });
});
