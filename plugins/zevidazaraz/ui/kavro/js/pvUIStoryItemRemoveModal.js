// KavroUIStoryItemRemoveModal: before a source that holds moments leaves
// the bin. An unconfirmed "userRemoveItem" record opens it; "Remove" sets
// "confirmed" on that same record and publishes it again.
KavroApp.createClass("grandchild", "KavroUIStoryItemRemoveModal", function (TKA) {
    var N = TKA.KavroUIStoryNotice;
    return N.modal({
        template: true,
        opensOn: {
            userRemoveItem: function (data) {
                if (!data || data.confirmed !== false) return false;
                this._record = data;
            }
        },
        values: function () {
            return {HEADER: N.text("REMOVE_ITEM.HEADER"), SUBHEADER: N.text("REMOVE_ITEM.SUBHEADER"),
                    CANCEL: N.text("BUTTON_LABELS.CANCEL"), REMOVE: N.text("BUTTON_LABELS.REMOVE")};
        },
        buttons: {
            ".story-notice-cancel": function () { this._record = null; },
            ".story-notice-remove": function () {
                var record = this._record;
                this._record = null;
                this.close();
                if (record) {
                    record.confirmed = true;
                    this.publish("userRemoveItem", record, true);
                }
                return true;
            }
        }
    });
});
