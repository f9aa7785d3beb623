// The host menu as the page sees it: the plug-in's menuItemTriggered signal
// (and a host operation 5 trigger, which ends there too) reaches the page as
// CLICK_MENU {"action": {"objectName", "checked"}}; the setters tell the
// plug-in which items this page offers.
(function (window) {
    "use strict";
    var TKA = window.KavroApp;
    TKA.dependencyReadyTopic = "kavroDependencyReady";
    var initialized = false;

    function plugin() { return TKA.getPluginObject(); }
    function call(name, args) {
        var p = plugin();
        if (p && typeof p[name] === "function") return p[name].apply(p, args || []);
        var app = window.qkavroapp;
        if (app && typeof app[name] === "function") return app[name].apply(app, args || []);
        return undefined;
    }

    TKA.clickMenu = function (objectName, checked) {
        TKA.publish(TKA._k.CLICK_MENU, {action: {objectName: String(objectName), checked: !!checked}}, true);
    };

    // The host's menu signals reach every page; a page its plug-in hid
    // leaves them to the page in front, and so does a page the host has not
    // shown yet (the host names the plug-in it shows as "frontPlugin").
    var hidden = false;
    function inFront() {
        var app = window.qkavroapp;
        var front = app && typeof app.frontPlugin === "string" ? app.frontPlugin : "";
        var name = TKA.getPluginName();
        return front === "" || !name || front === name;
    }
    TKA.initializeMenuSystem = function () {
        if (initialized) return;
        initialized = true;
        if (typeof TKA.watchNetwork === "function") TKA.watchNetwork();
        TKA.subscribe(TKA._k.PLUGIN_IS_HIDDEN, function () { hidden = true; });
        TKA.subscribe(TKA._k.PLUGIN_IS_VISIBLE, function () { hidden = false; });
        [plugin(), window.qkavroapp].forEach(function (source) {
            if (source && source.menuItemTriggered && source.menuItemTriggered.connect)
                source.menuItemTriggered.connect(function (name, checked) {
                    if (!hidden && inFront()) TKA.clickMenu(name, checked);
                });
        });
    };

    var menu = {
        trigger: function (name) { return call("triggerMenuItem", [name]); },
        setMenuOptions: function (names) { return call("setMenuOptions", [JSON.stringify(names || [])]); }
    };
    ["setSettingsMenuOptions", "setLoginMenuOptions", "setMediaMenuOptions", "setPlayerMenuOptions",
     "setStoryMenuOptions", "setZevidazarazMenuOptions", "setMomentEditMenuOptions", "setDeviceMenuOptions",
     "setHlsMenuOptions", "setHalvaneMenuOptions", "setLarkviewMenuOptions", "selectThumbnails",
     "enableSelectAll", "enableShortcuts", "enableAllMenus"].forEach(function (name) {
        menu[name] = function () { return call(name, Array.prototype.slice.call(arguments)); };
    });
    // What the page is doing (playing, in full screen, trimming) names and
    // offers the host's items only while the page is in front: a page that
    // stops as the host hides it leaves the menu to the page that came.
    ["updatePlayMenuItemLabel", "updateFullscreenMenuItemLabel", "setTrimModeMenuOptions"].forEach(function (name) {
        menu[name] = function () {
            if (hidden || !inFront()) return undefined;
            return call(name, Array.prototype.slice.call(arguments));
        };
    });
    TKA.Menu = function () { return menu; };
    // Whether this page is the one in front, as the menu counts it: a page
    // that tells the user of something the user asked for (an import's
    // failure) does so only there.
    TKA.isPageInFront = function () { return !hidden && inFront(); };
})(window);
