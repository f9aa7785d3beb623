// KavroUICameraAutoDeleteCheckbox: "Automatically delete files from camera
// after importing." in the delete confirmation. It belongs to the camera of
// the last finished import, and is offered when that camera does not delete
// automatically yet and the confirmation is opened for that camera; a
// change goes to the camera at once. Cancelling a confirmation in which the
// box was offered turns automatic deletion off again for that camera; a
// confirmation without the box leaves every camera's setting alone.
KavroApp.createClass("child", "KavroUICameraAutoDeleteCheckbox", function (TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroUIBaseComponent;
    var BOX_ID = "first-time-auto-delete-checkbox";
    return Base.extend($.extend({}, TKA.KavroUIDeviceComponentSupport, {
        eventsOfInterest: ["change"],
        template: function () {
            return {ID: BOX_ID, LABEL: this.text("CHECK_BOX_LABELS.AUTO_DELETE")};
        },
        initializeListeners: function () {
            this.setUpDeviceComponent();
            var k = this._k;
            // {device_id, offered} of the last finished import.
            this.lastImport = null;
            // The camera whose open confirmation shows the box, or null.
            this.shownFor = null;
            this.subscribe(k.MODEL_FINISH_IMPORT, function (record) {
                if (!record) return;
                this.lastImport = {device_id: record.device_id, offered: !record.auto_delete};
                this.setChecked(false);
                this.showIf(this.lastImport.offered);
            });
            this.subscribe(k.USER_BEGIN_DELETE, function (d) {
                if (!d || d.confirmed) return;
                var own = !!(this.lastImport && this.lastImport.offered && d.device_id === this.lastImport.device_id);
                this.shownFor = own ? d.device_id : null;
                this.setChecked(false);
                this.showIf(own);
            });
            this.subscribe(k.DELETE_MODAL_CANCELED, function (d) {
                var shown = this.shownFor;
                this.shownFor = null;
                if (shown === null || !d || d.device_id !== shown) return;
                this.setChecked(false);
                this.send(shown, false);
            });
        },
        box: function () { return $(this._element).find("#" + BOX_ID); },
        setChecked: function (checked) { this.box().prop("checked", checked); },
        // The camera's automatic deletion, and the preference's analytics.
        send: function (deviceId, autoDelete) {
            this.publish(this._k.USER_PROVIDE_FIRST_TIME_SETTINGS, {device_id: deviceId, auto_delete: autoDelete});
            var analytics = TKA.KavroAnalytics ? new TKA.KavroAnalytics() : null;
            if (analytics) analytics.send(TKA.KavroAnalyticsConstants.PREF_AUTO_DELETE, {allow_flag: autoDelete});
        },
        onChange: function () {
            if (this.shownFor === null) return;
            this.send(this.shownFor, this.box().prop("checked") === true);
        }
    }));
});
