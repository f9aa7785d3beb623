// KavroSoftwareModel: the application's own software version as the pages
// show it. It has no source yet: it reports itself ready and listens to
// nothing, so SOFTWARE_INFO_AVAILABLE stays unpublished. When a source
// exists, its record for that topic holds "current_software_version",
// "latest_software_version", "release_notes", "release_date",
// "software_update_available" and "software_update_is_critical".
KavroApp.createClass("child", "KavroSoftwareModel", function (TKA) {
    var Base = TKA.KavroModel;
    return Base.extend({
        init: function () {
            Base.prototype.init.call(this);
            this._k = window.jQuery.extend({}, TKA._k, TKA.KavroMediaConstants);
            this.software = null;
            this.systemReady("KavroSoftwareModel");
        }
    });
});
