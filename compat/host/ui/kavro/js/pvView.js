// KavroView: a page's view. It wires its listeners once (initializeListeners)
// and follows the plug-in's show and hide signals; htmlPrefix is where the
// page's component templates lie.
KavroApp.createClass("base", "KavroView", function (TKA) {
    return TKA.KavroObject.extend({
        htmlPrefix: "qrc-desktop:/kavro/html/",
        init: function () {
            var self = this;
            TKA.htmlPrefix = this.htmlPrefix;
            this._subscriptions = [];
            var plugin = TKA.getPluginObject();
            if (plugin) {
                if (plugin.onPluginShow && plugin.onPluginShow.connect)
                    plugin.onPluginShow.connect(function (json) { self.showPlugin(json); });
                if (plugin.onPluginHide && plugin.onPluginHide.connect)
                    plugin.onPluginHide.connect(function () { self.hidePlugin(); });
            }
            this.initializeListeners();
            TKA.publish(TKA.dependencyReadyTopic, {name: this.constructor.className}, true);
        },
        subscribe: function (topic, handler) {
            var handle = TKA.subscribe(topic, handler.bind(this));
            this._subscriptions.push(handle);
            return handle;
        },
        initializeListeners: function () {},
        showPlugin: function () {},
        hidePlugin: function () {}
    });
});
