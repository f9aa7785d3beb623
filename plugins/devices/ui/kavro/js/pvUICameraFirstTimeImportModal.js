// KavroUICameraFirstTimeImportModal: the question a camera seen for the
// first time asks before its first import (on the camera panel): import
// automatically whenever it is plugged in? Its two buttons answer and start
// the import; the close cross imports nothing and changes no setting.
KavroApp.createClass("child", "KavroUICameraFirstTimeImportModal", function (TKA) {
    var Base = TKA.KavroUIBaseComponent;
    var MODAL_ID = "connected-camera-auto-import-modal";
    return Base.extend(window.jQuery.extend({}, TKA.KavroUIDeviceComponentSupport, {
        template: function () {
            return {ID: MODAL_ID, HEADER: this.text("MODAL.FIRST_IMPORT_HEADER"),
                    SUBHEADER: this.text("MODAL.FIRST_IMPORT_SUBHEADER")};
        },
        initializeListeners: function () {
            this.setUpDeviceComponent();
            this.createInnerComponents();
            this.subscribe(this._k.USER_FIRST_IMPORT, function () { this.openModalWindow(MODAL_ID); });
        }
    }));
});
