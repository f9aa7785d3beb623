// KavroUISettingsGeneral: the general panel, shown for the view
// "settings_general": the import location, the media folders (scan and
// remove), the four application switches, the social permissions the user
// can revoke, the gauge units and the support and feedback links. Folder
// paths are outside text: they go into the page as text only.
KavroApp.createClass("child", "KavroUISettingsGeneral", function (TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroUIBaseComponent;
    var SWITCHES = [
        ["#userSettingAutoLaunchTKA", "auto_launch", null],
        ["#userSettingAutoDownUpdates", "auto_update", "PREF_AUTO_DOWNLOAD"],
        ["#userSettingAutoPlay", "auto_play", "PREF_AUTO_PLAY"],
        ["#userSettingSyncTime", "date_time", null]
    ];
    function s(path) { return TKA.localize(path, TKA._SETTINGS_PLUGIN_NAME); }
    function analytic(name, attributes) { TKA.Interop().sendAnalytic(name, JSON.stringify(attributes)); }
    return Base.extend({
        template: function () {
            return {
                HEADER: s("PLUGIN_LABELS.GEN_HEADER"), IMPORT_LOCATION: s("PLUGIN_LABELS.IMPORT_LOCATION"),
                MEDIA_FOLDERS: s("PLUGIN_LABELS.MEDIA_FOLDERS"), ADD_FOLDER: s("BUTTON_LABELS.ADD_FOLDER"),
                LAUNCH: s("CHECKBOX.LAUNCH"), DOWNLOAD: s("CHECKBOX.DOWNLOAD"), PLAY: s("CHECKBOX.PLAY"),
                SYNC: s("CHECKBOX.SYNC"), SHARING: s("PLUGIN_LABELS.SHARING"), SHARING_TEXT: s("PLUGIN_LABELS.SHARING_TEXT"),
                REVOKE: s("PLUGIN_LABELS.REVOKE_PERMISSION"), TELEMETRY: s("PLUGIN_LABELS.TELEMETRY"),
                UNITS_QUESTION: s("PLUGIN_LABELS.TELEMETRY_UNITS_OF_MEASURE"),
                IMPERIAL: s("PLUGIN_LABELS.TELEMETRY_UNITS_OF_MEASURE_IMPERIAL"),
                METRIC: s("PLUGIN_LABELS.TELEMETRY_UNITS_OF_MEASURE_METRIC"),
                SUPPORT: s("BUTTON_LABELS.SUPPORT"), FEEDBACK: s("BUTTON_LABELS.FEEDBACK"),
                SUPPORT_URL: s("GENERAL.SUPPORT_URL"), FEEDBACK_URL: s("GENERAL.FEEDBACK_URL")
            };
        },
        initializeListeners: function () {
            var k = TKA.KavroSettingsConstants;
            this.scanning = [];
            this.hide();
            this.subscribe(k.CHANGE_VIEW, function (d) {
                $(this._element).find(".settings-folders tr").removeClass("blueColor selected");
                if (d && d.view === k.GENERAL_VIEW) this.show();
                else this.hide();
            });
            this.subscribe(k.PUBLISH_SETTINGS, this.showSettings);
            var settings = TKA.Settings();
            var self = this;
            if (settings && settings.GlobalSettingUpdate && settings.GlobalSettingUpdate.connect) {
                settings.GlobalSettingUpdate.connect(function (json) {
                    var update;
                    try { update = JSON.parse(json); } catch (e) { return; }
                    if (update && typeof update.OffloadDirectoryURI === "string") self.showOffloadDir(update.OffloadDirectoryURI);
                });
            }
            this.subscribe(k.PUBLISH_WATCH_FOLDER, this.showFolders);
            this.subscribe(k.SET_WATCH_FOLDER, function (d) {
                if (d && d.path) this.scanning.push(String(d.path));
            });
            this.subscribe(k.FINISH_INDEX_WATCH_FOLDER, function (json) {
                var done;
                try { done = typeof json === "string" ? JSON.parse(json) : json; } catch (e) { return; }
                var path = done && done.folder_path;
                if (path === undefined) return;
                $(this._element).find(".settings-folders tr").each(function () {
                    if ($(this).children("td").first().find(".settings-folder-path").text() === String(path))
                        $(this).find(".settings-scan-cell").empty().append(self.scanLink(false));
                });
                this.scanning = this.scanning.filter(function (p) { return p !== String(path); });
            });
        },
        showOffloadDir: function (dir) {
            this.setText(".settings-offload-dir", dir ? dir : s("GENERAL.NO_OFFLOAD_DIR"));
        },
        showSettings: function (record) {
            record = record || {};
            var el = $(this._element);
            this.showOffloadDir(record.offload_dir);
            SWITCHES.forEach(function (sw) { el.find(sw[0]).prop("checked", !!record[sw[1]]); });
            el.find(".settings-revoke-facebook").toggle(record.facebook_login === true);
            el.find(".settings-revoke-youtube").toggle(record.youtube_login === true);
            el.find("input[name=telemetry_units]").each(function () {
                this.checked = this.value === (record.telemetry_units === TKA._k.METRIC ? TKA._k.METRIC : TKA._k.IMPERIAL);
            });
        },
        scanLink: function (greyed) {
            var link = $("<a class=\"settings-scan\"></a>").text(s("BUTTON_LABELS.SCAN"));
            if (greyed) link.addClass("settings-greyed").css({"pointer-events": "none", opacity: 0.2});
            return link;
        },
        showFolders: function (data) {
            var self = this;
            var body = $(this._element).find(".settings-folders tbody").empty();
            var offload = TKA.SynchronousChannel().getValue("OFFLOAD_URI");
            var folders = (data && Array.isArray(data.watch_folder_list) ? data.watch_folder_list : [])
                .filter(function (f) { return f && f.watch_path; });
            if (!folders.length) {
                body.append($("<tr class=\"settings-no-folders\"><td colspan=\"3\"></td></tr>")
                                .find("td").text(s("GENERAL.WATCH_FOLDERS_NOT_FOUND")).end());
                return;
            }
            folders.forEach(function (f) {
                var path = String(f.watch_path);
                var isImport = !!offload && path === String(offload);
                var row = $("<tr></tr>").attr("data-path", path).attr("data-reference", f.watch_reference_number);
                row.addClass(f.missing ? "settings-red settings-default" : "settings-pointer");
                var first = $("<td></td>").append($("<span class=\"settings-folder-path\"></span>").text(path));
                if (f.missing)
                    first.append($("<span class=\"settings-not-connected\"></span>").css({color: "red", float: "right"})
                                     .text(s("GENERAL.NOT_CONNECTED")));
                var scan = $("<td class=\"settings-scan-cell\"></td>");
                if (!f.missing && self.scanning.indexOf(path) >= 0) scan.text(s("BUTTON_LABELS.SCANNING"));
                else scan.append(self.scanLink(!!f.missing));
                var remove = $("<td class=\"settings-delete-cell\"></td>");
                if (!isImport) remove.append("<span class=\"icon icon-trash settings-delete\"></span>");
                body.append(row.append(first, scan, remove));
            });
        },
        scanRow: function (row) {
            if (row.find(".settings-greyed").length) return;
            row.find(".settings-scan-cell").html(TKA.toMarkup(s("GENERAL.UPDATE_SPAN_HTML")));
            TKA.publish(TKA.KavroSettingsConstants.REFRESH_WATCH_FOLDER, {path: row.attr("data-path")});
        },
        wireEvents: function () {
            Base.prototype.wireEvents.call(this);
            var k = TKA.KavroSettingsConstants, a = TKA.KavroAnalyticsConstants;
            var el = $(this._element);
            SWITCHES.forEach(function (sw) {
                el.find(sw[0]).on("change", function () {
                    var change = {};
                    change[sw[1]] = this.checked;
                    TKA.publish(k.CHANGE_SETTINGS, change);
                    if (sw[2]) analytic(a[sw[2]], {allow_flag: this.checked});
                });
            });
            // The rows are made afresh with every list: their clicks are
            // taken on the table.
            var self = this;
            var table = el.find(".settings-folders");
            table.on("click", "tr[data-path]", function () {
                table.find("tr").removeClass("blueColor selected");
                $(this).addClass("blueColor selected");
            });
            table.on("click", ".settings-delete", function (e) {
                e.stopPropagation();
                table.find("tr").removeClass("blueColor selected");
                $(this).closest("tr").addClass("blueColor selected");
                TKA.publish(k.REMOVE_WATCH_FOLDER_WARNING, {});
            });
            table.on("click", ".settings-scan", function () { self.scanRow($(this).closest("tr")); });
            el.find(".settings-offload-button").on("click", function () { TKA.System().getOffloadFolder(); });
            el.find(".settings-add-folder").on("click", function () { TKA.System().getWatchFolder(true); });
            el.find(".settings-link").on("click", function () { TKA.Interop().openUrl(this.getAttribute("data-url")); });
            el.find(".settings-revoke-button").on("click", function () {
                TKA.publish(k.SHARE_LOGOUT, {share: this.getAttribute("data-share")}, true);
                $(this).closest(".settings-revoke").hide();
            });
            el.find("input[name=telemetry_units]").on("change", function () {
                TKA.publish(k.CHANGE_SETTINGS, {telemetry_units: this.value});
                analytic("user_preferences_telemetry", {measurement_unit: this.value});
            });
        }
    });
});
