// KavroUICameraDeleteNotPossibleModal: "Files Cannot Be Deleted", on the
// camera panel, for a camera whose firmware must be updated before it can
// delete; its buttons answer the service's question ("Update Now", "No
// Thanks"). The camera's name goes in as text.
KavroApp.createClass("child", "KavroUICameraDeleteNotPossibleModal", function (TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroUIBaseComponent;
    var MODAL_ID = "KavroJSDeleteNotPossibleContainer";
    return Base.extend($.extend({}, TKA.KavroUIDeviceComponentSupport, {
        template: function () {
            return {ID: MODAL_ID, HEADER: this.text("ERROR.FILES_CANNOT_BE_DELETED")};
        },
        initializeListeners: function () {
            this.setUpDeviceComponent();
            this.createInnerComponents();
            this.subscribe(this._k.CAMERA_DELETE_NOT_POSSIBLE, function (record) {
                if (!record) return;
                $(this._element).find(".delete-not-possible-text").html(
                    TKA.toMarkup(this.markupWith(this.text("ERROR.UPDATE_TO_DELETE"), "{CAMERA_NAME}",
                                                 record.friendly_name || "", "replace-camera-name")));
                this.openModalWindow(MODAL_ID);
            });
        }
    }));
});
