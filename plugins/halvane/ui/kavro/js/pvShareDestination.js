// KavroShareDestination: one place media can be shared to, with its sign-in
// rules. The share model keeps one per share type for the life of the page.
// A subclass names its type, client identifier, pop-up size, refused media
// types, wrong landings and allow and block lists, and builds its sign-in
// addresses from the installation's configuration values (the host's
// CONFIGURATION key of the synchronous channel: hosts, client identifiers,
// scope and redirect page); paths and query keys are fixed here.
//
// Sign-in answers are taken only from the configured redirect address
// itself: its scheme, host (with the port) and path must equal those of the
// address a landing is read from, and the "state" it carries must be the one
// this destination sent with its last request. A page that merely mentions
// the redirect, or a token, in its address hands over nothing.
KavroApp.createClass("base", "KavroShareDestination", function (TKA) {
    var SUPPORTED_LANGUAGES = ["de", "en", "es", "fr", "it", "ja", "ko", "pt", "ru", "zh"];

    // The parts of an address as the web kit reads it.
    function parse(url) {
        var a = window.document.createElement("a");
        a.href = String(url);
        return {protocol: a.protocol.toLowerCase(), host: a.host.toLowerCase(), pathname: a.pathname,
                search: a.search, hash: a.hash};
    }
    // The named parameters of a query or fragment ("?a=1&b=2", "#a=1"), read
    // as the host's address helper reads a query.
    function parameters(text) {
        return TKA.KavroUrl.parameters("?" + String(text || "").replace(/^[#?]/, ""));
    }
    // A fresh unguessable value for the "state" of one request.
    function newState() {
        var bytes = new Uint8Array(16);
        if (window.crypto && typeof window.crypto.getRandomValues === "function") {
            window.crypto.getRandomValues(bytes);
        } else if (window.uuid && typeof window.uuid.v4 === "function") {
            return String(window.uuid.v4()).replace(/-/g, "");
        } else {
            for (var i = 0; i < bytes.length; ++i) bytes[i] = Math.floor(Math.random() * 256);
        }
        return Array.prototype.map.call(bytes, function (b) { return (b < 16 ? "0" : "") + b.toString(16); }).join("");
    }

    var Destination = TKA.KavroObject.extend({
        shareType: "generic",
        popupWidth: 900,
        popupHeight: 600,
        refusedTypes: [],
        init: function () {
            this.clientId = "";
            this.accessToken = "";
            this.tokenLifetime = 0;
            this.ready = false;
            this._state = "";
        },
        // The installation's value of name, "" when unset.
        configuration: function (name) {
            var value;
            try {
                value = TKA.SynchronousChannel().getValue("CONFIGURATION", [name]);
            } catch (e) {
                value = "";
            }
            return value === undefined || value === null ? "" : String(value);
        },
        // A host's address without a closing slash, so that paths join.
        host: function (name) { return this.configuration(name).replace(/\/+$/, ""); },
        // The share locale: the system's BCP 47 locale when it begins with
        // one of the host's languages, else the host's default.
        locale: function () {
            var code = "";
            try {
                code = String(TKA.SynchronousChannel().getValue("LOCALE_BCP47") || "");
            } catch (e) {
                code = "";
            }
            var language = code.substring(0, 2).toLowerCase();
            return code && SUPPORTED_LANGUAGES.indexOf(language) >= 0 ? code : TKA.getDefaultLanguage();
        },
        // Lists of keywords: an address holding one of allowList opens in
        // the pop-up when clicked; one holding a blockList keyword is never
        // opened there.
        allowList: function () { return []; },
        blockList: function () { return []; },
        // Addresses that restart the sign-in when the pop-up lands on them.
        wrongLandings: function () { return []; },
        // Whether the destination refuses media of that type.
        refuses: function (type) { return this.refusedTypes.indexOf(String(type)) >= 0; },
        allows: function (url) {
            url = String(url || "");
            return !!url && !this.blockList().some(function (k) { return k && url.indexOf(k) >= 0; });
        },
        allowsInPopup: function (url) {
            url = String(url || "");
            return this.allowList().some(function (k) { return k && url.indexOf(k) >= 0; });
        },
        isWrongLanding: function (url) {
            url = String(url || "");
            return this.wrongLandings().some(function (w) { return w && url.indexOf(w) === 0; });
        },
        // The first sign-in address (empty: nothing to sign in to).
        signInUrl: function () { return ""; },
        tokenRequestUrl: function () { return ""; },
        // The query of a request with a fresh state (kept for the answer).
        query: function (base, params) {
            this._state = newState();
            params.state = this._state;
            var parts = Object.keys(params).map(function (k) {
                return encodeURIComponent(k) + "=" + encodeURIComponent(params[k]);
            });
            return base + (base.indexOf("?") >= 0 ? "&" : "?") + parts.join("&");
        },
        // Whether url is the page at address itself (scheme, host with port,
        // path), whatever its query and fragment.
        isAt: function (url, address) {
            if (!address) return false;
            var a = parse(url), b = parse(address);
            return a.protocol === b.protocol && a.host === b.host && a.pathname === b.pathname;
        },
        redirectUrl: function () { return ""; },
        // What an address of the pop-up answers: {kind: "token", token,
        // expiresIn}, {kind: "code", code}, {kind: "denied"}, {kind:
        // "forged"} (the redirect with a wrong or missing state) or null.
        readLanding: function (url) {
            if (!this.isAt(url, this.redirectUrl())) return null;
            var parts = parse(url);
            var fragment = parameters(parts.hash), query = parameters(parts.search);
            if (query.error === "access_denied" || fragment.error === "access_denied") return {kind: "denied"};
            var answer = fragment.access_token ? fragment : query.code ? query : null;
            if (!answer) return null;
            if (!this._state || answer.state !== this._state) return {kind: "forged"};
            // One answer per request.
            this._state = "";
            if (answer === fragment)
                return {kind: "token", token: fragment.access_token, expiresIn: fragment.expires_in || ""};
            return {kind: "code", code: query.code};
        },
        // Help and channel pages (none here).
        isLoginHelp: function () { return false; },
        forgotPasswordUrl: function () { return ""; },
        passwordRecoveryPath: function () { return ""; },
        channelCreationUrl: function () { return ""; },
        isChannelCreated: function () { return false; }
    });
    Destination.parse = parse;
    Destination.parameters = parameters;
    return Destination;
});
