// KavroFirmwareSupport: what the firmware and settings parts of the devices
// page share (a plain table that each part's class mixes in after
// KavroUIDeviceComponentSupport): the battery rule, the name a device is
// shown by, dates of the firmware records, and the cloud's release notes
// and licence made safe to write into the page.
//
// Release notes and licence come from the cloud as HTML. They are read in
// an inert document (no scripts run, nothing loads) and rebuilt from a list
// of formatting elements; links keep only web and mail addresses, and open
// in the user's browser, never in the page. Style rules go first: the style
// elements with the rest of the markup that is not kept, and every brace
// block in one pass over the text.
KavroApp.createClass("base", "KavroFirmwareSupport", function (TKA) {
    var $ = window.jQuery;

    // Elements kept (their allowed attributes); any other element is left
    // out but its text stays, except those of DROPPED, which go whole.
    var KEPT = {
        a: ["href", "title"], abbr: ["title"], b: [], blockquote: [], br: [], code: [], dd: [], div: [], dl: [],
        dt: [], em: [], h1: [], h2: [], h3: [], h4: [], h5: [], h6: [], hr: [], i: [], li: [], ol: ["start"], p: [],
        pre: [], s: [], small: [], span: [], strong: [], sub: [], sup: [], table: [], tbody: [],
        td: ["colspan", "rowspan"], th: ["colspan", "rowspan"], thead: [], tr: [], u: [], ul: []
    };
    var DROPPED = ["script", "style", "iframe", "frame", "frameset", "object", "embed", "applet", "noscript",
                   "template", "link", "meta", "base", "title", "head", "form", "input", "button", "select",
                   "textarea", "svg", "math", "audio", "video", "img", "picture", "canvas"];
    // A style rule's declarations: a brace, then the characters a rule
    // holds, then its closing brace when there is one. No part of the
    // pattern repeats inside another, so one pass over the text suffices.
    var BRACE_BLOCK = /\{[-a-zA-Z0-9 ;:#\n\r\t]+\}?/g;

    function keptAddress(href) {
        var plain = String(href || "").replace(/[\u0000-\u0020\u007f]+/g, "");
        return /^(https?:\/\/|mailto:)/i.test(plain) ? plain : null;
    }

    // Copies the kept part of node's children into target (of the page's
    // document).
    function copyChildren(node, target) {
        var doc = target.ownerDocument;
        for (var child = node.firstChild; child; child = child.nextSibling) {
            if (child.nodeType === 3) {
                target.appendChild(doc.createTextNode(child.nodeValue));
                continue;
            }
            if (child.nodeType !== 1) continue;
            var name = child.nodeName.toLowerCase();
            if (DROPPED.indexOf(name) >= 0) continue;
            if (!KEPT.hasOwnProperty(name)) {
                copyChildren(child, target);
                continue;
            }
            var copy = doc.createElement(name);
            KEPT[name].forEach(function (attribute) {
                var value = child.getAttribute(attribute);
                if (value === null) return;
                if (attribute === "href") value = keptAddress(value);
                else if (attribute !== "title" && !/^\d{1,4}$/.test(value)) value = null;
                if (value !== null) copy.setAttribute(attribute, value);
            });
            copyChildren(child, copy);
            target.appendChild(copy);
        }
    }

    return {
        // Whether a record may be updated as far as its battery goes: it
        // has no level (missing or 0), it is not of the fifth generation,
        // or its level is at least the threshold.
        batteryAllowsUpdate: function (record) {
            var level = record && record.camera_battery_level;
            if (!level) return true;
            if (String(record.device_version || "").indexOf(this._k.ZEPH5_ID) < 0) return true;
            return level >= this._k.BATTERY_THRESHOLD;
        },

        // The friendly name, else the device type.
        shownName: function (record) {
            return String(record && (record.friendly_name || record.device_type) || "");
        },

        // A string-table text with each {KEY} of values put in as text.
        // Returns: markup.
        fillText: function (text, values) {
            var out = String(text);
            Object.keys(values || {}).forEach(function (key) {
                out = out.split("{" + key + "}").join(TKA.escapeHtml(values[key]));
            });
            return TKA.markup(out);
        },

        // "YYYYMMDD" as the host's long date ("May 1, 2016"); empty when it
        // is not such a date.
        longDate: function (text) {
            return TKA.KavroTime.getInstance().formatLongDate(text);
        },

        // Every brace block of text taken out; the text around it stays.
        stripStyleRules: function (text) {
            return String(text === undefined || text === null ? "" : text).replace(BRACE_BLOCK, "");
        },

        // Cloud HTML as markup that keeps its formatting and links only.
        // Returns: markup.
        cloudMarkup: function (html) {
            var inert = window.document.implementation.createHTMLDocument("");
            inert.body.innerHTML = this.stripStyleRules(html);
            var holder = window.document.createElement("div");
            copyChildren(inert.body, holder);
            return TKA.markup(holder.innerHTML);
        },

        // Links inside element open their address in the user's browser;
        // the page stays.
        openLinksInBrowser: function (element, selector) {
            $(element).on("click", selector || "a", function (e) {
                e.preventDefault();
                var address = keptAddress(this.getAttribute("data-url") || this.getAttribute("href"));
                var system = TKA.System();
                if (address && system && typeof system.openUrl === "function") system.openUrl(address);
            });
        }
    };
});
