// KavroUIMediaProxyDownloadNoInternetModal: "No Internet", shown on
// "proxyNoInternet" when the user opens a cloud item that is not
// downloaded while the computer is offline.
KavroApp.createClass("grandchild", "KavroUIMediaProxyDownloadNoInternetModal", function (TKA) {
    var Base = TKA.KavroUIBaseModal;
    var text = function (path) { return TKA.localize(path, TKA._MEDIA_PLUGIN_NAME); };
    return Base.extend({
        defaultTemplate: '<div class="modal-body"><h2 class="modal-header">No Internet</h2>' +
            '<div class="modal--no-internet"><i class="icon icon-wireless"></i><p>_BODY_</p></div>' +
            '<div class="modal-footer"><button class="button button-large modal-close">_OK_</button></div></div>',
        template: function () {
            return {BODY: text("PROXY_NO_INTERNET.BODY"), OK: text("PROXY_NO_INTERNET.OK")};
        },
        initializeListeners: function () {
            this.subscribe(TKA.KavroMediaConstants.PROXY_NO_INTERNET, function () { this.open(); });
        }
    });
});
