// The page's start-up and its reach to the native side: the plug-in name,
// the connection to the window objects (given as window objects in web-kit
// pages, over the web channel in web-engine pages), the string tables, the
// menu system and the accessors of the native objects.
(function (window) {
    "use strict";
    var TKA = window.KavroApp;

    // Host topics and constants every page shares.
    TKA._k = {
        PLUGIN_READY: "pluginReady",
        // Published by the view base when the host shows the plug-in.
        PLUGIN_IS_VISIBLE: "pluginIsVisible",
        // Published by the view base when the host hides the plug-in.
        PLUGIN_IS_HIDDEN: "pluginIsHidden",
        SWITCH_APP: "userSwitchApp",
        CLICK_MENU: "userClickMenu",
        OPEN_MODAL: "openModal",
        CLOSE_MODAL: "closeModal",
        OPEN_POPUP: "openPopup",
        CLOSE_POPUP: "closePopup",
        NETWORK_AVAILABLE: "networkAvailable",
        USER_SELECT_SETTINGS: "userSelectSettings",
        // A page asks to show the media library ({"target", "referer"}).
        USER_VIEW_MEDIA: "userViewMedia",
        USER_OPEN_MEDIA: "userOpenMedia",
        USER_OPEN_MEDIA_IN_EDITOR: "userOpenMediaInEditor",
        AUTH_TRANSITION: "authTransition",
        USER_CLICK_ALERT_CTA: "userClickAlertCta",
        SCROLL_TO_MEDIA: "scrollToMedia",
        USER_END_SESSION: "userEndSession",
        MODEL_END_SESSION: "modelEndSession",
        MODEL_IDENTITY_UPDATE: "modelIdentityUpdate",
        MODEL_ALERTS_UPDATE: "modelAlertsUpdate",
        MODEL_SOFTWARE_UPDATE: "modelSoftwareUpdate",
        USER_START_SOFTWARE_UPDATE: "userStartSoftwareUpdate",
        USER_LOGIN: "userLogin",
        USER_LOGOUT: "userLogout",
        USER_SHOW_ABOUT: "userShowAbout",
        USER_GO_BACK: "userGoBack",
        FLASH_MESSAGE: "flashMessage",
        // Media kinds, download states and icon classes.
        MEDIA_VIDEO: "video",
        MEDIA_PHOTO: "photo",
        MEDIA_BURST: "burst",
        MEDIA_TIMELAPSE: "timelapse",
        MEDIA_STILL: "still",
        MEDIA_CLIP: "clip",
        MEDIA_EDIT: "edit",
        MEDIA_EXPORT: "export",
        // A cloud proxy's "download_status" in the page media records.
        PROXY_NOT_DOWNLOADED: 0,
        PROXY_DOWNLOADED: 2,
        PROXY_DOWNLOADING: 1,
        PROXY_QUEUED: 3,
        PROXY_PAUSED: 4,
        PROXY_ERROR: 5,
        // Media filters of the pages' filter menus.
        NO_FILTER: "all",
        SPOTMARK_FILTER: "spotmarked",
        CLIP_FILTER: "clip",
        DOWNLOAD_NONE: "none",
        DOWNLOAD_PENDING: "pending",
        DOWNLOAD_ACTIVE: "downloading",
        DOWNLOAD_DONE: "downloaded",
        // Type icons of media thumbnails (class names).
        ICONS: {
            VIDEO_ICON: "icon icon-videoglyph", TIMELAPSE_VIDEO_ICON: "icon icon-timelapsevideoglyph",
            TIMELAPSE_PHOTO_ICON: "icon icon-timelapseglyph", BURST_ICON: "icon icon-burstglyph",
            CLIP_ICON: "icon icon-clipglyph", PROXY_ICON: "icon icon-cloudglyph"
        },
        ICON_BACK: "icon icon-backcaret",
        ICON_PLAY: "icon-playglyph",
        ICON_PAUSE: "icon-pauseglyph",
        IMPERIAL: "imperial",
        METRIC: "metric",
        // Menu items (the host menu's object names).
        MENU: {
            SELECT: "SELECT", SHOW_UNAVAIL: "SHOW_UNAVAIL", SHOW_CLOUD: "SHOW_CLOUD", IMPORT: "IMPORT",
            GOTO_EDITOR: "GOTO_EDITOR", EDIT: "EDIT", ADJUST: "ADJUST", INFO: "INFO", FINDER: "FINDER",
            DELETE: "DELETE", PLAY: "PLAY", CLIP: "CLIP", ROTATE: "ROTATE", CLOUD: "CLOUD", ABOUT: "ABOUT",
            SETTINGS: "SETTINGS", LOGOUT: "LOGOUT", MONTARA: "MONTARA", FB: "FB", YT: "YT", PL: "PL",
            LARGE_THUMB: "LARGE_THUMB", MEDIUM_THUMB: "MEDIUM_THUMB", SMALL_THUMB: "SMALL_THUMB", UNDO: "UNDO",
            // The player's items while it trims.
            CLIP_SAVE: "CLIP_SAVE", CLIP_CANCEL: "CLIP_CANCEL"
        },
        // Keys of the synchronous channel.
        SYNC: {
            AUTO_PLAY: "AUTO_PLAY", LOOP_PLAYBACK: "LOOP_PLAYBACK", TELEMETRY_UNITS: "TELEMETRY_UNITS",
            SHOW_CLOUD: "SHOW_CLOUD", SHOW_UNAVAILABLE: "SHOW_UNAVAILABLE",
            FRAME_EXTRACTION_FRAME_RATE: "FRAME_EXTRACTION_FRAME_RATE",
            FRAME_EXTRACTION_FRAME_SCALE: "FRAME_EXTRACTION_FRAME_SCALE",
            HAS_ACCESS_TOKEN: "HAS_ACCESS_TOKEN", FILE_AVAILABLE: "FILE_AVAILABLE", OFFLOAD_URI: "OFFLOAD_URI",
            TELEMETRY_JSON: "TELEMETRY_JSON", SELECTED_GAUGE_INDEX: "SELECTED_GAUGE_INDEX",
            RESIZE_HANDLE_INDEX: "RESIZE_HANDLE_INDEX", GAUGE_ALPHA: "GAUGE_ALPHA"
        }
    };

    // --- Switching plug-ins --------------------------------------------------

    // Every SWITCH_APP {"target", "data"} a page publishes also goes to the
    // host, which hides this plug-in and shows the target with the JSON of
    // "data" (its onPluginShow). The host acts after the page's own
    // subscribers have run: it queues the switch.
    TKA.handSwitchToHost = function (request) {
        var app = window.qkavroapp;
        if (!request || typeof request.target !== "string" || !request.target) return false;
        if (!app || typeof app.switchPlugin !== "function") return false;
        var data = request.data !== undefined && request.data !== null ? request.data : {};
        var json;
        try {
            json = JSON.stringify(data);
        } catch (e) {
            json = "{}";
        }
        app.switchPlugin(request.target, json);
        return true;
    };
    TKA.subscribe(TKA._k.SWITCH_APP, function (request) { TKA.handSwitchToHost(request); });

    // --- Plug-in and services ---------------------------------------------

    var pluginName = "";
    var connected = false;
    var connecting = false;

    TKA.setPluginName = function (name) { pluginName = name; };
    TKA.getPluginName = function () { return pluginName; };
    TKA.getPluginObject = function () { return window[pluginName] || null; };

    function webChannelUrl() {
        var url = TKA._WEBSOCKET_URL || "";
        // The view writes its port over the placeholder; unwritten, there
        // is no channel to reach.
        if (!url || url.indexOf("__PORT__") >= 0) return "";
        return url;
    }

    // Web-kit pages have their objects as window objects already; a page
    // with a web-socket address and Qt's channel script reaches them over
    // the channel and finds them as window objects afterwards.
    TKA.connectToServices = function () {
        if (connected || connecting) return;
        var url = webChannelUrl();
        if (!url || typeof window.QWebChannel !== "function" || window.qkavroapp) {
            connected = true;
            return;
        }
        connecting = true;
        var socket = new WebSocket(url);
        socket.onopen = function () {
            new window.QWebChannel(socket, function (channel) {
                Object.keys(channel.objects).forEach(function (name) {
                    window[name] = channel.objects[name];
                });
                connected = true;
                connecting = false;
            });
        };
        socket.onerror = function () {
            connecting = false;
            console.error("connectToServices: no web channel at " + url);
        };
    };
    TKA.isConnectedToServices = function () { return connected; };

    // The application object's network changes reach every page as
    // NETWORK_AVAILABLE {"online"} (started with the menu system).
    var networkWatched = false;
    TKA.watchNetwork = function () {
        var app = window.qkavroapp;
        if (networkWatched || !app || !app.NetworkAvailable || typeof app.NetworkAvailable.connect !== "function") return;
        networkWatched = true;
        app.NetworkAvailable.connect(function (online) {
            TKA.publish(TKA._k.NETWORK_AVAILABLE, {online: !!online});
        });
    };

    // --- String tables ------------------------------------------------------

    var languages = ["de", "en", "es", "fr", "it", "ja", "ko", "pt", "ru", "zh"];
    // Where each table lives: the framework's under the host's root, each
    // plug-in's in its bundle.
    var bundles = {
        KavroApp: "qrc-desktop:/kavro/js/",
        KavroPlayerPlugin: "qrc-player:/kavro/js/",
        KavroHalvanePlugin: "qrc-media:/kavro/js/",
        KavroStoryPlugin: "qrc-storyteller:/kavro/js/",
        KavroSettingsPlugin: "qrc-settings:/kavro/js/",
        KavroDevicesPlugin: "qrc-devices:/kavro/js/",
        KavroLoginPlugin: "qrc-login:/kavro/js/",
        KavroLarkviewPlugin: "qrc-larkview:/kavro/js/"
    };
    var tables = {};
    var requested = {};

    TKA.getDefaultLanguage = function () { return "en"; };
    // The system's language when a table exists for it, else English.
    TKA.getPreferredLanguage = function () {
        var code = "";
        try {
            if (window.TKASettings && window.TKASettings.locale_language) code = String(window.TKASettings.locale_language);
        } catch (e) {}
        if (!code) code = String(window.navigator.language || "");
        code = code.substring(0, 2).toLowerCase();
        return languages.indexOf(code) >= 0 ? code : TKA.getDefaultLanguage();
    };
    // Where a page's own table lies, when its bundle is not one of the above.
    TKA.setStringTableRoot = function (name, prefix) { bundles[name] = prefix; };
    TKA.tableUrl = function (name, language) {
        return (bundles[name] || "qrc-desktop:/kavro/js/") + name + ".i18n." + language + "_XX.json";
    };

    // Starts reading the tables of each name once; a table that cannot be
    // read in the preferred language is read in English, and one that
    // cannot be read or parsed at all becomes empty (so the page starts).
    TKA.loadLocalizedStrings = function (names) {
        (Array.isArray(names) ? names : [names]).forEach(function (name) {
            if (requested[name]) return;
            requested[name] = true;
            var tryLanguage = function (language, fallback) {
                TKA.readFile(TKA.tableUrl(name, language), function (text) {
                    var table = null;
                    if (text !== null) {
                        try {
                            table = JSON.parse(text);
                        } catch (e) {
                            console.error("string table " + name + " (" + language + "): " + e);
                        }
                    }
                    if (table === null && fallback) return tryLanguage(fallback, null);
                    tables[name] = table || {};
                    TKA.trustStringTable(tables[name]);
                });
            };
            var preferred = TKA.getPreferredLanguage();
            tryLanguage(preferred, preferred === TKA.getDefaultLanguage() ? null : TKA.getDefaultLanguage());
        });
    };
    TKA.localizedStringsReady = function (name) { return tables.hasOwnProperty(name); };
    TKA.getLocalizedStrings = function (name) { return tables[name || TKA.className] || {}; };
    // One string by a dotted path ("PLUGIN_LABELS.TITLE") of the page's or
    // the framework's table; the path itself when neither holds it.
    TKA.localize = function (path, name) {
        var lookups = name ? [name] : [pluginName, TKA.className];
        for (var i = 0; i < lookups.length; ++i) {
            var value = tables[lookups[i]];
            path.split(".").forEach(function (part) { value = value && value[part]; });
            if (typeof value === "string") return value;
        }
        return path;
    };

    // --- Native objects ----------------------------------------------------

    function windowObject(name) {
        return function () { return window[name] || null; };
    }
    TKA.System = windowObject("qkavroapp");
    TKA.Settings = windowObject("TKASettings");
    // The host's side of the page: links and analytics events. A plug-in
    // object that offers a call itself is asked first, else "qkavroapp".
    function target(name) {
        var targets = [TKA.getPluginObject(), window.qkavroapp];
        for (var i = 0; i < targets.length; ++i)
            if (targets[i] && typeof targets[i][name] === "function") return targets[i];
        return null;
    }
    function hostCall(name) {
        return function () {
            var t = target(name);
            return t ? t[name].apply(t, arguments) : undefined;
        };
    }
    var interop = {
        openUrl: hostCall("openUrl"),
        sendAnalytic: hostCall("sendAnalytic"),
        // Whether the host side offers the call.
        offers: function (name) { return target(name) !== null; }
    };
    TKA.Interop = function () { return interop; };

    // --- Start-up helper ----------------------------------------------------

    // The start-up every page runs: connect, read the string tables of
    // names, populate the namespace, start the menu, then call start().
    TKA.startPage = function (name, dependencies, start) {
        TKA.setPluginName(name);
        TKA.connectToServices();
        var asked = false;
        var timer = window.setInterval(function () {
            if (!TKA.isConnectedToServices()) return;
            if (!asked) {
                asked = true;
                TKA.loadLocalizedStrings(dependencies);
            }
            for (var i = 0; i < dependencies.length; ++i)
                if (!TKA.localizedStringsReady(dependencies[i])) return;
            window.clearInterval(timer);
            TKA.populateNamespace();
            TKA.initializeMenuSystem();
            start();
        }, 10);
    };
})(window);
