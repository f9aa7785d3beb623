// KavroUICameraDeleteFileCounter: "n / total FILES" deleted so far, written
// into every delete counter of the page on each progress of a delete
// (the service counts the file it works on, so n is one less); "Delete
// complete" once n has passed the total.
KavroApp.createClass("child", "KavroUICameraDeleteFileCounter", function (TKA) {
    var Base = TKA.KavroUIBaseComponent;
    return Base.extend(window.jQuery.extend({}, TKA.KavroUIDeviceComponentSupport, {
        template: function () {
            return {INITIALIZING_DELETION: this.text("PLUGIN_LABELS.INITIALIZING_DELETION")};
        },
        initializeListeners: function () {
            this.setUpDeviceComponent();
            this.subscribe(this._k.MODEL_PUBLISH_PROGRESS, function (record) {
                // An import's progress carries no delete numbers.
                if (!record || !record.deleting) return;
                window.jQuery(".progressbar-delete-item-count").html(
                    this.counterMarkup(record.current_file_number - 1, record.files_for_delete, "PLUGIN_LABELS.FILES",
                                       "PLUGIN_LABELS.DELETE_COMPLETE"));
            });
        }
    }));
});
