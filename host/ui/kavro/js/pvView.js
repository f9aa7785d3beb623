// KavroView: a page's view. It wires its listeners once (initializeListeners)
// and follows the plug-in's show and hide signals (a show publishes
// PLUGIN_IS_VISIBLE first, a hide PLUGIN_IS_HIDDEN, both synchronously);
// htmlPrefix is where the page's component templates lie.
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
                    plugin.onPluginShow.connect(function (json) {
                        TKA.publish(TKA._k.PLUGIN_IS_VISIBLE, {}, true);
                        self.showPlugin(json);
                    });
                if (plugin.onPluginHide && plugin.onPluginHide.connect)
                    plugin.onPluginHide.connect(function () {
                        TKA.publish(TKA._k.PLUGIN_IS_HIDDEN, {}, true);
                        self.hidePlugin();
                    });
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
        // Turns the share modal's tag field "#facebookShareTags" into a tag
        // input of that height (CSS text) and the full width.
        initializeShareTags: function (height) {
            try {
                var input = window.jQuery("#facebookShareTags");
                input.kavroTags({});
                input.prev(".kavro-tags").css({height: height, width: "100%"});
            } catch (e) {
                console.log("ERROR! attempt to initialize share tags failed: " + e);
            }
        },
        showPlugin: function () {},
        hidePlugin: function () {}
    });
});
