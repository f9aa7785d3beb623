// KavroUISettingsCloud: the cloud panel, shown for the view
// "settings_cloud": the two upload switches.
KavroApp.createClass("child", "KavroUISettingsCloud", function (TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroUIBaseComponent;
    var SWITCHES = [
        ["#userSettingAutoUploadMedia", "auto_upload", "PREF_AUTO_UPLOAD_CLOUD"],
        ["#userSettingAllowUploadOnBattery", "upload_on_battery", "PREF_ALLOW_TRASFER_BATTERY"]
    ];
    return Base.extend({
        template: function () {
            var s = function (p) { return TKA.localize(p, TKA._SETTINGS_PLUGIN_NAME); };
            return {HEADER: s("PLUGIN_LABELS.GEN_HEADER"), SYNC_HEADER: s("CLOUD.SYNC_HEADER"),
                    AUTO_UPLOAD: s("CLOUD.CHECKBOX.AUTO_UPLOAD"), BATTERY: s("CLOUD.CHECKBOX.MEDIA_TRANSFER_ON_BATTERY")};
        },
        initializeListeners: function () {
            var k = TKA.KavroSettingsConstants;
            this.hide();
            this.subscribe(k.CHANGE_VIEW, function (d) {
                if (d && d.view === k.CLOUD_VIEW) this.show();
                else this.hide();
            });
            this.subscribe(k.PUBLISH_SETTINGS, function (record) {
                var el = $(this._element);
                SWITCHES.forEach(function (s) { el.find(s[0]).prop("checked", !!(record && record[s[1]])); });
            });
        },
        wireEvents: function () {
            Base.prototype.wireEvents.call(this);
            var el = $(this._element);
            SWITCHES.forEach(function (s) {
                el.find(s[0]).on("change", function () {
                    var change = {};
                    change[s[1]] = this.checked;
                    TKA.publish(TKA.KavroSettingsConstants.CHANGE_SETTINGS, change);
                    TKA.Interop().sendAnalytic(TKA.KavroAnalyticsConstants[s[2]], JSON.stringify({allow_flag: this.checked}));
                });
            });
        }
    });
});
