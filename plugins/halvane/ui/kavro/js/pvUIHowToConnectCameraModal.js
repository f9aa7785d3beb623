// KavroUIHowToConnectCameraModal: the three steps of connecting a camera,
// with the support link; opened by any element of class
// "KavroJSHowToConnectCameraButton" on the page (the empty states' "Show me
// how").
KavroApp.createClass("grandchild", "KavroUIHowToConnectCameraModal", function (TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroUIBaseModal;
    var text = function (path) { return TKA.localize(path, TKA._MEDIA_PLUGIN_NAME); };
    return Base.extend({
        htmlPrefix: "qrc-media:/kavro/html/",
        template: function () {
            return {TITLE: text("HOW_TO_CONNECT_CAMERA.TITLE"), STEP1: text("HOW_TO_CONNECT_CAMERA.STEP1"),
                    STEP2: text("HOW_TO_CONNECT_CAMERA.STEP2"), STEP3: text("HOW_TO_CONNECT_CAMERA.STEP3"),
                    GOT_IT: text("BUTTON_LABELS.GOT_IT")};
        },
        initializeListeners: function () {
            var self = this;
            this.appendChildMolecule("KavroUIHelpWithCamera", $(this._element).find(".KavroUIHelpWithCamera")[0]);
            $(window.document).on("click", ".KavroJSHowToConnectCameraButton", function (e) {
                e.preventDefault();
                self.open();
            });
        }
    });
});
