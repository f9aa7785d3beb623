// KavroUIFacebookLogin: the social sign-in. A click (or the account-creation
// screen's social button) opens the provider's authorisation dialog in the
// host's pop-up. Only a landing on the configured success page itself
// (same scheme, host and path) hands over a token: its fragment's named
// parameters "access_token" and "expires_in", in any order. The profile is
// then asked for, and the token goes to the model. A refusal closes the
// pop-up; the provider's password-recovery and registration pages open in
// the system browser. Addresses with tokens are never logged.
KavroApp.createClass("child", "KavroUIFacebookLogin", function (TKA) {
    var C = function () { return TKA.KavroLoginConstants; };
    // The parts of an address as the web kit reads it.
    function parse(url) {
        var a = window.document.createElement("a");
        a.href = String(url);
        return {
            protocol: a.protocol.toLowerCase(), host: a.host.toLowerCase(), hostname: a.hostname.toLowerCase(),
            pathname: a.pathname, hash: a.hash, search: a.search
        };
    }
    // The named parameters of a fragment or query ("#a=1&b=2").
    function parameters(text) {
        var out = {};
        String(text || "").replace(/^[#?]/, "").split("&").forEach(function (pair) {
            var i = pair.indexOf("=");
            if (i <= 0) return;
            try {
                out[decodeURIComponent(pair.substring(0, i))] = decodeURIComponent(pair.substring(i + 1).replace(/\+/g, " "));
            } catch (e) {
                // a malformed escape: the parameter is left out
            }
        });
        return out;
    }
    function onDomain(hostname, domain) {
        domain = String(domain || "").toLowerCase();
        return !!domain && (hostname === domain || hostname.slice(-(domain.length + 1)) === "." + domain);
    }
    return TKA.KavroUIBaseComponent.extend({
        eventsOfInterest: ["click"],
        popupOpen: false,
        template: function () {
            return {LABEL: C().text("BUTTON_LABELS.FACEBOOK"), ALT: C().text("BUTTON_LABELS.FACEBOOK_ALT")};
        },
        init: function (element, options) {
            this.popupOpen = false;
            TKA.KavroUIBaseComponent.prototype.init.call(this, element, options);
            var app = TKA.System();
            var self = this;
            var connect = function (signal, handler) {
                if (app && app[signal] && app[signal].connect) app[signal].connect(function (v) { handler.call(self, v); });
            };
            connect("popupUrlChanged", this.popupUrlChanged);
            connect("popupLinkClicked", this.popupLinkClicked);
            connect("popupClosed", this.popupClosed);
        },
        initializeListeners: function () {
            this.subscribe(C().FACEBOOK_LOGIN_BUTTON_CLICK, this.start);
        },
        onClick: function () {
            this.start();
            return false;
        },
        dialogUrl: function () {
            var c = C();
            var q = [
                "display=popup", "client_id=" + encodeURIComponent(c.social("FACEBOOK_APP_ID")), "response_type=token",
                "redirect_uri=" + encodeURIComponent(c.social("FACEBOOK_REDIRECT_URL")),
                "scope=" + encodeURIComponent(c.FACEBOOK_SCOPE)
            ];
            var base = c.social("FACEBOOK_DIALOG_URL");
            return base + (base.indexOf("?") >= 0 ? "&" : "?") + q.join("&");
        },
        start: function () {
            var c = C();
            TKA.publish(TKA._k.OPEN_POPUP, {popup: c.FACEBOOK}, true);
            this.popupOpen = true;
            TKA.System().openPopup(this.dialogUrl(), c.POPUP_WIDTH, c.POPUP_HEIGHT, true);
        },
        close: function () {
            this.popupOpen = false;
            TKA.System().closePopup();
            TKA.publish(TKA._k.CLOSE_POPUP, {popup: C().FACEBOOK}, true);
        },
        // Whether url is the configured success page: scheme, host (with
        // its port) and path equal.
        isSuccessPage: function (url) {
            var landing = parse(url);
            var success = parse(C().social("FACEBOOK_REDIRECT_URL"));
            return landing.protocol === success.protocol && landing.host === success.host &&
                   landing.pathname === success.pathname;
        },
        popupUrlChanged: function (url) {
            if (!this.popupOpen) return;
            url = String(url);
            if (this.isSuccessPage(url)) {
                var fragment = parameters(parse(url).hash);
                if (fragment.access_token) {
                    this.tokenReceived(fragment.access_token, fragment.expires_in || "");
                    return;
                }
            }
            if (url.indexOf("error_code=200") >= 0) this.close();
        },
        tokenReceived: function (token, expire) {
            var c = C();
            this.requestProfile(token);
            var data = {provider: c.FACEBOOK, token: token, expire: expire};
            TKA.publish(c.SOCIAL_ACCESS_TOKEN_FIELD, data, true);
            TKA.publish(c.SOCIAL_LINK, {provider: c.FACEBOOK, token: token, expire: expire}, true);
            this.close();
        },
        // Asks the provider for the user's profile; an answer that is not a
        // JSON object fills nothing.
        requestProfile: function (token) {
            var c = C();
            var url = c.social("FACEBOOK_PROFILE_URL");
            url += (url.indexOf("?") >= 0 ? "&" : "?") + "access_token=" + encodeURIComponent(token) +
                   "&fields=" + encodeURIComponent(c.FACEBOOK_PROFILE_FIELDS);
            var request = new XMLHttpRequest();
            request.onreadystatechange = function () {
                if (request.readyState !== 4 || request.status !== 200) return;
                var answer;
                try {
                    answer = JSON.parse(request.responseText);
                } catch (e) {
                    return;
                }
                if (!answer || typeof answer !== "object" || Array.isArray(answer)) return;
                var profile = {};
                ["email", "first_name", "last_name"].forEach(function (k) {
                    if (typeof answer[k] === "string") profile[k] = answer[k];
                });
                TKA.publish(c.FACEBOOK_SIGNUP_FIELD, profile, true);
            };
            try {
                request.open("GET", url, true);
                request.send(null);
            } catch (e) {
                // no profile; the sign-in with the token still goes out
            }
        },
        popupLinkClicked: function (url) {
            if (!this.popupOpen) return;
            var c = C();
            var link = parse(url);
            if (!onDomain(link.hostname, c.social("FACEBOOK_DOMAIN"))) return;
            var outside = c.FACEBOOK_BROWSER_PATHS.some(function (re) { return re.test(link.pathname); });
            if (outside) c.openUrl(String(url));
        },
        popupClosed: function () {
            this.popupOpen = false;
        }
    });
});
