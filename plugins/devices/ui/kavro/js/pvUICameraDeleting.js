// KavroUICameraDeleting: the panel of the camera in view while it deletes
// (hidden at start): picture, name, model, the device name above a red
// progress bar, and the delete counter. It behaves as the importing panel
// with the delete's record members and end topics, and offers no cancel.
KavroApp.createClass("grandchild", "KavroUICameraDeleting", function (TKA) {
    return TKA.KavroUICameraImporting.extend({
        runningFlag: "deleting",
        percentKey: "delete_progress_percent",
        finishTopics: function () { return [this._k.MODEL_FINISH_DELETE]; },
        template: function () { return {}; },
        initializeListeners: function () {
            TKA.KavroUICameraImporting.prototype.initializeListeners.call(this);
            this.subscribe(this._k.MODEL_BEGIN_DELETE, function (record) {
                if (!record || this.deviceId === null || record.device_id !== this.deviceId) return;
                this.device = record;
                window.jQuery(this._element).find(".operation-progress-block").removeClass("hidden");
            });
        }
    });
});
