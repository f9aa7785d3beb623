// The page's application namespace. Every module calls it TKA and declares
// one class with TKA.createClass(kind, name, definer); the definers run at
// populateNamespace(), bases first, then children, then grandchildren, so a
// definer may name the classes of the kinds before its own. A definer gets
// the namespace and returns the class (usually Base.extend({...})).
(function (window) {
    "use strict";
    var TKA = window.KavroApp = window.KavroApp || {};

    TKA.className = "KavroApp";
    TKA._PLAYER_PLUGIN_NAME = "KavroPlayerPlugin";
    TKA._MEDIA_PLUGIN_NAME = "KavroHalvanePlugin";
    TKA._STORY_PLUGIN_NAME = "KavroStoryPlugin";
    TKA._SETTINGS_PLUGIN_NAME = "KavroSettingsPlugin";
    TKA._DEVICE_PLUGIN_NAME = "KavroDevicesPlugin";
    TKA._LOGIN_PLUGIN_NAME = "KavroLoginPlugin";
    TKA._HLS_PLUGIN_NAME = "KavroLarkviewPlugin";
    TKA._WEBSOCKET_URL = TKA._WEBSOCKET_URL || "";

    // --- Classes -----------------------------------------------------------

    // The root of every framework class: new C(...) calls init(...).
    function KavroObject() {}
    KavroObject.prototype.init = function () {};
    KavroObject.extend = function (members) {
        var Parent = this;
        var Child = function () {
            if (this.init) this.init.apply(this, arguments);
        };
        Child.prototype = Object.create(Parent.prototype);
        Child.prototype.constructor = Child;
        Child.prototype._parent = Parent.prototype;
        Object.keys(members || {}).forEach(function (key) {
            Child.prototype[key] = members[key];
        });
        Child.extend = Parent.extend;
        Child.parentClass = Parent;
        return Child;
    };
    TKA.KavroObject = KavroObject;

    var kinds = ["base", "child", "grandchild"];
    var pending = {base: [], child: [], grandchild: []};
    TKA.classes = TKA.classes || {};

    TKA.createClass = function (kind, name, definer) {
        if (!pending[kind]) throw new Error("createClass: unknown kind " + kind + " for " + name);
        if (typeof definer !== "function") throw new Error("createClass: " + name + " has no definer");
        pending[kind].push({name: name, definer: definer});
    };

    // Runs every definer declared so far, in kind order and then declaration
    // order; a failing definer is logged and the rest still run.
    TKA.populateNamespace = function () {
        kinds.forEach(function (kind) {
            var list = pending[kind];
            pending[kind] = [];
            list.forEach(function (entry) {
                try {
                    var made = entry.definer(TKA, entry.name);
                    if (made === undefined) made = TKA[entry.name];
                    if (made !== undefined) {
                        if (typeof made === "function") made.className = entry.name;
                        TKA[entry.name] = made;
                        TKA.classes[entry.name] = made;
                    }
                } catch (e) {
                    console.error("populateNamespace: " + entry.name + ": " + (e && e.stack || e));
                }
            });
        });
    };

    // Whether class C is Base or derives from it.
    TKA.isKindOf = function (C, Base) {
        for (var c = C; c; c = c.parentClass)
            if (c === Base) return true;
        return false;
    };

    // --- Topics ------------------------------------------------------------

    var subscribers = {};
    var nextId = 1;

    TKA.subscribe = function (topic, handler) {
        var id = nextId++;
        (subscribers[topic] = subscribers[topic] || []).push({id: id, handler: handler});
        return {
            topic: topic,
            remove: function () {
                var list = subscribers[topic] || [];
                for (var i = 0; i < list.length; ++i) {
                    if (list[i].id === id) {
                        list.splice(i, 1);
                        break;
                    }
                }
            }
        };
    };

    function deliver(topic, data) {
        // A copy: a handler that subscribes or unsubscribes changes the next
        // delivery, not this one.
        var list = (subscribers[topic] || []).slice();
        var watchers = (subscribers["*"] || []).slice();
        list.concat(watchers).forEach(function (entry) {
            try {
                entry.handler(data, topic);
            } catch (e) {
                console.error("subscriber of " + topic + " failed: " + (e && e.stack || e));
            }
        });
    }

    // Synchronous: every subscriber has run when this returns, in
    // subscription order, also after one throws. Otherwise they run on the
    // next pass of the event loop. Subscribers of "*" see every topic.
    TKA.publish = function (topic, data, synchronous) {
        if (synchronous) deliver(topic, data);
        else window.setTimeout(function () { deliver(topic, data); }, 0);
    };

    // --- Values ------------------------------------------------------------

    // Whether object has key as a member of its own (false for no object).
    TKA.has = function (object, key) {
        return !!object && Object.prototype.hasOwnProperty.call(object, key);
    };

    // The value of JSON text, such as a native object's reply; a value that
    // is an object already passes as it is. Text that does not parse gives
    // null, after onError("does not parse: <error>") when given.
    TKA.parseJson = function (text, onError) {
        if (text && typeof text === "object") return text;
        try {
            return JSON.parse(text);
        } catch (e) {
            if (onError) onError("does not parse: " + e);
            return null;
        }
    };

    // The same for text that must hold an object (or array): any other value
    // gives null as well, after onError("is not an object").
    TKA.parseJsonObject = function (text, onError) {
        var failed = false;
        var value = TKA.parseJson(text, onError && function (reason) {
            failed = true;
            onError(reason);
        });
        if (value && typeof value === "object") return value;
        if (!failed && onError) onError("is not an object");
        return null;
    };

    // --- Text and markup ---------------------------------------------------

    // Trusted markup: the string tables' values and markup the framework's
    // own components build. Everything else a template receives is text.
    function Markup(html) { this.html = String(html); }
    Markup.prototype.toString = function () { return this.html; };
    TKA.Markup = Markup;
    TKA.markup = function (html) { return html instanceof Markup ? html : new Markup(html); };

    var trustedTexts = {};
    TKA.trustStringTable = function (table) {
        (function walk(value) {
            if (typeof value === "string") trustedTexts[value] = true;
            else if (value && typeof value === "object")
                Object.keys(value).forEach(function (k) { walk(value[k]); });
        })(table);
    };

    TKA.escapeHtml = function (text) {
        return String(text === undefined || text === null ? "" : text)
            .replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
            .replace(/"/g, "&quot;").replace(/'/g, "&#39;");
    };

    // A value as it goes into markup: string-table values and Markup as
    // they are, anything else escaped.
    TKA.toMarkup = function (value) {
        if (value instanceof Markup) return value.html;
        if (typeof value === "string" && trustedTexts.hasOwnProperty(value)) return value;
        return TKA.escapeHtml(value);
    };

    // Replaces every _KEY_ token of html whose KEY is a member of values.
    TKA.fillTemplate = function (html, values) {
        values = values || {};
        return String(html).replace(/_([A-Z0-9]+(?:_[A-Z0-9]+)*)_/g, function (token, key) {
            return values.hasOwnProperty(key) ? TKA.toMarkup(values[key]) : token;
        });
    };

    // --- Resources ---------------------------------------------------------

    // Module code names bundle files as "qrc-<bundle>:/path"; the bundles are
    // built into the process (the host rewrites only the page's markup), so
    // such a name reads from "qrc:" unless a root was set for the key.
    var roots = {};
    TKA.setResourceRoot = function (key, url) { roots[key] = url; };
    TKA.resolveUrl = function (url) {
        var m = /^(qrc-[A-Za-z0-9_-]+):(.*)$/.exec(String(url));
        if (!m) return url;
        return (roots[m[1]] || "qrc:") + m[2];
    };

    // Reads a file of the page's resources; callback(text) or callback(null).
    TKA.readFile = function (path, callback) {
        var request = new XMLHttpRequest();
        request.open("GET", TKA.resolveUrl(path), true);
        request.onreadystatechange = function () {
            if (request.readyState !== 4) return;
            var ok = request.status === 200 || (request.status === 0 && request.responseText);
            callback(ok ? request.responseText : null);
        };
        try {
            request.send(null);
        } catch (e) {
            window.setTimeout(function () { callback(null); }, 0);
        }
    };

    // The same at once (templates); null when unreadable.
    TKA.readFileNow = function (path) {
        var request = new XMLHttpRequest();
        try {
            request.open("GET", TKA.resolveUrl(path), false);
            request.send(null);
        } catch (e) {
            return null;
        }
        return request.status === 200 || (request.status === 0 && request.responseText) ? request.responseText : null;
    };
})(window);
