// KavroHlsView: the HLS player page's view. It shows the page on the
// plug-in's show signal and hides it when the user switches to another
// plug-in, the hiding deferred by one pass of the event loop so that the
// plug-in finishes its teardown while it still has focus.
KavroApp.createClass("child", "KavroHlsView", function (TKA) {
    var Base = TKA.KavroView;
    return Base.extend({
        htmlPrefix: "qrc:/kavro/html/",
        initializeListeners: function () {
            this.subscribe(TKA._k.SWITCH_APP, function (payload) {
                var self = this;
                window.setTimeout(function () { self.hidePlugin(payload, false); }, 0);
            });
        },
        showPlugin: function () {
            window.document.body.classList.remove("hls-hidden");
        },
        hidePlugin: function () {
            window.document.body.classList.add("hls-hidden");
        }
    });
});
