// KavroModel: the only kind of module that calls native objects. The
// accessors give the window objects (null when the page has none);
// systemReady reports the model to the controller; waitForInitialization
// calls back once the named window objects exist.
KavroApp.createClass("base", "KavroModel", function (TKA) {
    function accessor(name) {
        return function () { return window[name] || null; };
    }
    return TKA.KavroObject.extend({
        init: function () {
            this._subscriptions = [];
        },
        Player: accessor("KavroEditPlayer"),
        Visualizer: accessor("KavroEditVisualizer"),
        Audibilizer: accessor("KavroEditAudibilizer"),
        GlobalStatics: accessor("KavroEditGlobalStatics"),
        MediaMetadata: accessor("KavroEditMediaMetadata"),
        OpenGL: accessor("KavroOpenGL"),
        Thumbnails: accessor("KavroThumbnailGenerator"),
        ClipnShare: accessor("KavroClipnShare"),
        MediaServiceAPI: accessor("KavroMediaService"),
        ShareServiceAPI: accessor("KavroShareService"),
        FolderServiceAPI: accessor("KavroMediaFolderService"),
        DeviceServiceAPI: accessor("KavroDeviceService"),
        IdentityServiceAPI: accessor("KavroIdentityService"),
        AlertServiceAPI: accessor("KavroAlertService"),
        AppSettings: accessor("TKASettings"),
        Settings: accessor("TKASettings"),
        System: accessor("qkavroapp"),
        Plugin: function () { return TKA.getPluginObject(); },
        Interop: function () { return TKA.Interop(); },
        Menu: function () { return TKA.Menu(); },
        subscribe: function (topic, handler) {
            var handle = TKA.subscribe(topic, handler.bind(this));
            this._subscriptions.push(handle);
            return handle;
        },
        // Connects a signal of a window object, when both exist.
        connectSignal: function (object, signal, handler) {
            if (object && object[signal] && typeof object[signal].connect === "function") {
                object[signal].connect(handler.bind(this));
                return true;
            }
            return false;
        },
        systemReady: function (name) {
            TKA.publish(TKA.dependencyReadyTopic, {name: name || this.constructor.className}, true);
        },
        waitForInitialization: function (names, callback, timeoutMs) {
            var self = this;
            var started = Date.now();
            var poll = function () {
                var missing = names.filter(function (n) { return !window[n]; });
                if (!missing.length) return callback.call(self, true);
                if (timeoutMs && Date.now() - started > timeoutMs) return callback.call(self, false);
                window.setTimeout(poll, 10);
            };
            poll();
        }
    });
});
