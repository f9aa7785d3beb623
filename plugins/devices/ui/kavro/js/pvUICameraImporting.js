// KavroUICameraImporting: the panel of the camera in view while it imports
// (hidden at start): its picture, name and model, the cancel button, the
// device it imports from, a completion bar and the file counter. It shows
// on a camera view whose record is importing; a progress record that is not
// importing hides it, and so does the import's end. When the camera is
// unplugged while the panel shows, the view goes to all media.
//
// The deleting panel is this panel with the delete's members (below).
KavroApp.createClass("child", "KavroUICameraImporting", function (TKA) {
    var Base = TKA.KavroUIBaseComponent;
    return Base.extend(window.jQuery.extend({}, TKA.KavroUIDeviceComponentSupport, {
        // The record's flag of the operation, its percentage, and the topics
        // that end it.
        runningFlag: "importing",
        percentKey: "import_progress_percent",
        finishTopics: function () { return [this._k.MODEL_FINISH_IMPORT]; },
        template: function () {
            return {IMPORT_FROM: this.text("PLUGIN_LABELS.IMPORT_FROM")};
        },
        initializeListeners: function () {
            this.setUpDeviceComponent();
            var k = this._k;
            this.viewName = null;
            this.hide();
            this.createInnerComponents();
            this.followViews([k.CAMERA_VIEW], function (view, record) {
                this.viewName = view;
                this.setText(".operation-device-name", record.friendly_name || record.device_type);
                this.showIf(record[this.runningFlag] === true);
            }, function (view) {
                this.viewName = view;
                this.hide();
            });
            this.onFollowed(k.MODEL_PUBLISH_PROGRESS, function (record) {
                if (!record[this.runningFlag]) this.hide();
                else this.setBar(".operation-progress--bar", Math.floor(record[this.percentKey]));
            });
            this.finishTopics().forEach(function (topic) {
                this.onFollowed(topic, function () {
                    if (this.viewName === k.CAMERA_VIEW) this.hide();
                });
            }, this);
            this.subscribe(k.MODEL_DISCONNECT_CAMERA, function (d) {
                if (!d || this.deviceId === null || d.device_id !== this.deviceId) return;
                this.setBar(".operation-progress--bar", 0);
                this.device = null;
                this.deviceId = null;
                if (this.isVisible()) {
                    this.hide();
                    this.publish(k.USER_CHANGE_VIEW, {view: "all_media"}, true);
                }
            });
        }
    }));
});
