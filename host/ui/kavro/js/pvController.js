// KavroController: a page's controller. A subclass names its dependencies
// (class name -> false until ready) in _dependencies and makes its views and
// models in initializeViews and initializeModels; start() makes them, and
// once every dependency has reported ready (systemReady of a model, the
// view's ready) it makes the page's components and publishes PLUGIN_READY,
// then tells the plug-in object (pageReady): a show the host gave while the
// page was loading reaches the page's listeners then, all of them connected.
KavroApp.createClass("base", "KavroController", function (TKA) {
    return TKA.KavroObject.extend({
        init: function () {
            this._views = {};
            this._models = {};
            this._dependencies = this._dependencies ? JSON.parse(JSON.stringify(this._dependencies)) : {};
            this._started = false;
            var self = this;
            this._readyHandle = TKA.subscribe(TKA.dependencyReadyTopic, function (data) {
                self.dependencyReady(data && data.name);
            });
        },
        initializeViews: function () {},
        initializeModels: function () {},
        // Makes the models of a table of [key, class name], in order, under
        // their keys. A model whose module the page does not hold is left
        // out and counted as ready, so that a page starts with whatever
        // modules its bundles carry.
        makeModels: function (table) {
            table.forEach(function (entry) {
                var C = TKA.classes[entry[1]];
                if (typeof C !== "function") {
                    console.log("NOTICE: " + TKA.getPluginName() + " runs without " + entry[1]);
                    this._dependencies[entry[1]] = true;
                    return;
                }
                this._models[entry[0]] = new C();
            }, this);
        },
        start: function () {
            this.initializeViews();
            this.initializeModels();
            this._started = true;
            this.checkReady();
        },
        dependencyReady: function (name) {
            if (this._dependencies.hasOwnProperty(name)) this._dependencies[name] = true;
            this.checkReady();
        },
        checkReady: function () {
            if (!this._started || this._ready) return;
            var self = this;
            var waiting = Object.keys(this._dependencies).filter(function (k) { return !self._dependencies[k]; });
            if (waiting.length) return;
            this._ready = true;
            this._readyHandle.remove();
            TKA.createComponents(window.document.body);
            TKA.publish(TKA._k.PLUGIN_READY, {plugin: TKA.getPluginName()}, true);
            var plugin = TKA.getPluginObject();
            if (plugin && typeof plugin.pageReady === "function") plugin.pageReady();
        }
    });
});
