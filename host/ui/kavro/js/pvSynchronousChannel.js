// KavroSynchronousChannel: values the page asks for and gets at once, each
// key answered by a native getter. The settings, the share object's tokens,
// the application object's file check, the player facade's export and
// highest-resolution properties, gauges and telemetry entry, and the moment
// editor's switches are built in;
// other keys come from a source the page registers with registerSource, or
// else from a page object that offers GetSynchronousValue(key, JSON args)
// -> JSON text.
KavroApp.createClass("base", "KavroSynchronousChannel", function (TKA) {
    function settings() { return window.TKASettings || null; }
    function fromSettings(getter) {
        return function () {
            var s = settings();
            return s && typeof s[getter] === "function" ? s[getter]() : undefined;
        };
    }
    function fromApplication(slot) {
        return function (args) {
            var app = window.qkavroapp;
            return app && typeof app[slot] === "function" ? app[slot].apply(app, args || []) : undefined;
        };
    }
    function fromPlayer(property) {
        return function () {
            var player = window.KavroEditPlayer;
            return player ? player[property] : undefined;
        };
    }
    // A facade getter called with the key's first `count` arguments as
    // numbers; undefined without the facade.
    function fromPlayerCall(slot, count) {
        return function (args) {
            var player = window.KavroEditPlayer;
            if (!player || typeof player[slot] !== "function") return undefined;
            var numbers = [];
            for (var i = 0; i < count; ++i) numbers.push(Number(args[i]) || 0);
            return player[slot].apply(player, numbers);
        };
    }
    var MANUAL_EDIT_TOOLS = ["slip", "framing", "trim", "enhance", "crop", "audio", "title", "gauges", "bumpers"];
    var builtIn = {
        EXPORT_FRAME_WIDTH: fromPlayer("exportPropertyFrameWidth"),
        EXPORT_FRAME_HEIGHT: fromPlayer("exportPropertyFrameHeight"),
        EXPORT_FRAME_RATE: fromPlayer("exportPropertyFrameRate"),
        EXPORT_FRAME_SCALE: fromPlayer("exportPropertyFrameScale"),
        HIGHEST_RES_WIDTH: fromPlayer("highestResVisualPropertyFrameWidth"),
        HIGHEST_RES_HEIGHT: fromPlayer("highestResVisualPropertyFrameHeight"),
        HIGHEST_FRAME_RATE: fromPlayer("highestResVisualPropertyFrameRate"),
        HIGHEST_FRAME_SCALE: fromPlayer("highestResVisualPropertyFrameScale"),
        // [x, y, container width, container height]
        SELECTED_GAUGE_INDEX: fromPlayerCall("GetSelectedGaugeIndex", 4),
        // [gauge, x, y, container width, container height]
        RESIZE_HANDLE_INDEX: fromPlayerCall("GetSelectedResizeHandleIndex", 5),
        // [gauge]
        GAUGE_ALPHA: fromPlayerCall("GetGaugeAlpha", 1),
        // The overlay's {"telemetry_entry"} text, "" without one.
        TELEMETRY_JSON: fromPlayerCall("GetTelemetryEntryJSON", 0),
        AUTO_PLAY: fromSettings("GetAutoPlayVideos"),
        LOOP_PLAYBACK: fromSettings("GetLoopMediaPlayback"),
        TELEMETRY_UNITS: fromSettings("GetTelemetryUnits"),
        SHOW_CLOUD: fromSettings("GetShowCloudMedia"),
        SHOW_UNAVAILABLE: fromSettings("GetShowUnavailableMedia"),
        AUTO_LAUNCH: fromSettings("GetAutoLaunch"),
        AUTO_DOWNLOAD: fromSettings("GetAutoDownUpdates"),
        AUTO_SYNC_TIME: fromSettings("GetAutoSyncCameraDateTime"),
        // [device id]: the user asked not to see that camera's clock notice again.
        AUTO_SYNC_TIME_SUPPRESS_DIALOG: function (args) {
            var s = settings();
            return !!(s && typeof s.GetCameraSyncDontShowDialog === "function" && args.length &&
                      s.GetCameraSyncDontShowDialog(String(args[0])));
        },
        AUTO_UPLOAD: fromSettings("GetAutoUploadToCloud"),
        BATTERY_UPLOAD: fromSettings("GetUploadToCloudOnBattery"),
        APP_VERSION: fromSettings("GetAppVersString"),
        LOCALE_LANGUAGE: fromSettings("GetLocaleLanguageCode"),
        LOCALE_BCP47: fromSettings("GetLocaleBCP47Code"),
        LOCALE_COUNTRY: fromSettings("GetLocaleCountryName"),
        OFFLOAD_URI: fromApplication("getOffloadFolderPath"),
        CONFIGURATION: fromApplication("configurationValue"),
        FRAME_EXTRACTION_FRAME_RATE: fromApplication("GetFrameExtractionFrameRate"),
        FRAME_EXTRACTION_FRAME_SCALE: fromApplication("GetFrameExtractionFrameScale"),
        // A cloud address counts as available: it is streamed or fetched.
        FILE_AVAILABLE: function (args) {
            if (args.length && /^http/i.test(String(args[0]))) return true;
            var app = window.qkavroapp;
            return !!(app && typeof app.fileAvailable === "function" && args.length && app.fileAvailable(String(args[0])));
        },
        // The storyteller's moment editor is part of the application, with
        // every tool (a page may narrow them with a source of its own).
        MANUAL_EDIT_ENABLED: function () { return true; },
        MANUAL_EDIT: function () {
            var switches = {};
            MANUAL_EDIT_TOOLS.forEach(function (tool) { switches[tool] = true; });
            return switches;
        },
        HAS_ACCESS_TOKEN: function (args) {
            var share = window.KavroShareService;
            return share && typeof share.HasAccessToken === "function" ? !!share.HasAccessToken(String(args[0])) : false;
        }
    };
    var sources = {};
    // The page objects asked for keys nothing else answers, in order.
    var nativeSources = ["KavroEditPlayer"];

    var Channel = TKA.KavroObject.extend({
        getValue: function (key, args) {
            args = args === undefined ? [] : Array.isArray(args) ? args : [args];
            if (sources.hasOwnProperty(key)) return sources[key](args);
            if (builtIn.hasOwnProperty(key)) {
                var value = builtIn[key](args);
                if (value !== undefined) return value;
            }
            for (var i = 0; i < nativeSources.length; ++i) {
                var object = window[nativeSources[i]];
                if (object && typeof object.GetSynchronousValue === "function") {
                    var text = object.GetSynchronousValue(key, JSON.stringify(args));
                    if (text === undefined || text === null || text === "") continue;
                    try {
                        return JSON.parse(text);
                    } catch (e) {
                        return text;
                    }
                }
            }
            return undefined;
        }
    });
    // Lets a page (or a later native object) answer keys: getter(args).
    Channel.registerSource = function (keys, getter) {
        (Array.isArray(keys) ? keys : [keys]).forEach(function (k) { sources[k] = getter; });
    };
    Channel.addNativeSource = function (objectName) {
        if (nativeSources.indexOf(objectName) < 0) nativeSources.push(objectName);
    };
    Channel.keys = function () { return Object.keys(builtIn).concat(Object.keys(sources)); };
    var shared = null;
    TKA.SynchronousChannel = function () { return shared || (shared = new Channel()); };
    return Channel;
});
