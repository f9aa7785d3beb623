// KavroUICameraImportCancelButton: "Cancel Import", in two forms: a large
// button on the importing panel, and a small control under each camera's
// entry in the sidebar, which the sidebar's device list makes with the
// options {record, sidebar: true, locked: true, hidden, templateText}. A
// click asks whether to cancel (CANCEL_IMPORT_CONFIRM). The panel's button
// follows the camera in view; a locked one keeps its own camera and shows
// only while that camera imports.
//
// The media library's page loads this module (with the camera constants
// and the device component support) for its sidebar.
KavroApp.createClass("child", "KavroUICameraImportCancelButton", function (TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroUIBaseComponent;
    return Base.extend($.extend({}, TKA.KavroUIDeviceComponentSupport, {
        eventsOfInterest: ["click"],
        init: function (element, options) {
            options = options || {};
            this.record = options.record || null;
            this.locked = !!options.locked;
            this.sidebarMode = !!options.sidebar;
            Base.prototype.init.call(this, element, options);
        },
        templateText: function () {
            var given = this.options.templateText;
            return typeof given === "string" ? given : Base.prototype.templateText.call(this);
        },
        template: function () {
            return {CANCEL_IMPORT: this.text("BUTTON_LABELS.CANCEL_IMPORT")};
        },
        initializeListeners: function () {
            this.setUpDeviceComponent();
            var k = this._k;
            this.hide();
            this.subscribe(k.USER_CHANGE_VIEW, function (d) {
                if (this.locked || !d || d.view !== k.CAMERA_VIEW || !d.metadata) return;
                this.record = d.metadata;
                if (this.record.importing) this.showForm();
            });
            this.subscribe(k.MODEL_BEGIN_IMPORT, function (record) {
                if (this.isOwn(record)) {
                    this.record = record;
                    this.showForm();
                }
            });
            [k.MODEL_FINISH_IMPORT, k.MODEL_CANCEL_IMPORT, k.MODEL_FINISH_ERROR_IMPORT].forEach(function (topic) {
                this.subscribe(topic, function (record) {
                    if (this.isOwn(record)) this.hide();
                });
            }, this);
        },
        isOwn: function (record) {
            return !!(record && this.record && record.device_id === this.record.device_id);
        },
        // Shows the form of its mode, and itself.
        showForm: function () {
            var $e = $(this._element);
            $e.find(".import-cancel-button--panel").toggleClass("hidden", this.sidebarMode);
            $e.find(".import-cancel-button--sidebar").toggleClass("hidden", !this.sidebarMode);
            this.show();
        },
        onClick: function (e) {
            if (!this.record || !$(e.target).closest(".import-cancel-button").length) return;
            this.publish(this._k.CANCEL_IMPORT_CONFIRM, this.record, true);
        }
    }));
});
