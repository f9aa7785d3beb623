// KavroShareModel: the sharing of media to the social network, the video
// site or a private link of the user's cloud account. It checks what may be
// shared, signs the user in to the chosen site in the host's pop-up when the
// share object ("KavroShareService") holds no access token for it yet, and
// hands the share job to the share object (or, for a trimmed clip of the
// player page, to the clip export object "KavroClipnShare"). Its screens are
// the share modal's.
//
// Sign-in answers are read from the pop-up's addresses by the destinations:
// only a landing on the configured redirect page itself, with the state the
// request carried, hands over a token or a code. Pop-up addresses are never
// logged: they may carry tokens.
//
// One share at a time: idle, started (media kept), destination chosen,
// (sign-in pop-up,) ready, submitted; or cancelled at any step. The
// destinations keep their ready flags for the life of the page.
KavroApp.createClass("child", "KavroShareModel", function (TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroModel;
    var CANCEL_DELAY_MS = 500;
    var DESTINATIONS = {
        facebook: "KavroShareDestinationFacebook",
        youtube: "KavroShareDestinationYoutube",
        privatelink: "KavroShareDestinationPrivateLink"
    };

    function isWaitingProxy(item) {
        return !!(item && item.is_proxy === true && item.download_status === TKA._k.PROXY_NOT_DOWNLOADED);
    }

    return Base.extend({
        init: function () {
            Base.prototype.init.call(this);
            this._k = $.extend({}, TKA._k, TKA.KavroMediaConstants);
            this.shareType = null;
            this.media = [];
            this.destinations = {};
            Object.keys(DESTINATIONS).forEach(function (type) {
                var C = TKA.classes[DESTINATIONS[type]];
                if (typeof C === "function") this.destinations[type] = new C();
            }, this);
            this.popupOpen = false;
            this.signingIn = false;
            this.cancelOnClose = true;
            this.channelCreationStarted = false;
            this.analyticsInfo = {};
            this.telemetryEntry = null;
            this.online = true;
            this.initializeListeners();
            this.connectServices();
            this.systemReady();
        },

        initializeListeners: function () {
            var k = this._k;
            this.subscribe(k.USER_START_SHARE, this.start);
            this.subscribe(k.USER_SET_SHARE_DESTINATION, this.setDestination);
            this.subscribe(k.USER_SUBMIT_SHARE, this.submit);
            this.subscribe(k.USER_CANCEL_SHARE, this.abandonSignIn);
            this.subscribe(k.USER_SUBMIT_PRIVATE_LINK, this.submitPrivateLink);
            this.subscribe(k.USER_COPY_LINK_TO_CLIPBOARD, function (text) {
                this.call(this.ShareServiceAPI(), "CopyToClipboard", [String(text === undefined ? "" : text)]);
            });
            this.subscribe(k.MODEL_PUBLISH_TELEMETRY, function (entry) { this.telemetryEntry = entry; });
            this.subscribe(k.NETWORK_AVAILABLE, function (data) { this.online = !!(data && data.online); });
        },

        connectServices: function () {
            var share = this.ShareServiceAPI(), app = this.System(), k = this._k;
            this.connectSignal(share, "AccessTokenReady", this.onAccessTokenReady);
            this.connectSignal(share, "CreateChannelRequired", this.onCreateChannelRequired);
            this.connectSignal(share, "CollectionCreated", function (url) {
                TKA.publish(k.MODEL_PRIVATE_LINK_CREATED, {url: String(url || "")});
            });
            this.connectSignal(share, "HasKavroSharing", function (json) {
                TKA.publish(k.MODEL_HAS_KAVRO_SHARING, this.parse(json));
            });
            this.connectSignal(app, "popupUrlChanged", this.popupUrlChanged);
            this.connectSignal(app, "popupLinkClicked", this.popupLinkClicked);
            this.connectSignal(app, "popupClosed", this.popupClosed);
            this.connectSignal(app, "popupLoadError", this.popupLoadError);
        },

        parse: function (json) {
            var value = TKA.parseJson(json);
            return value === null ? {} : value;
        },
        // Calls a slot of a window object; false when it is missing.
        call: function (object, slot, args) {
            if (!object || typeof object[slot] !== "function") return false;
            object[slot].apply(object, args || []);
            return true;
        },
        destination: function () { return this.destinations[this.shareType] || null; },

        // --- The share's steps ----------------------------------------------

        start: function (data) {
            data = data || {};
            var k = this._k;
            this.abandonSignIn();
            this.media = Array.isArray(data.media) ? data.media : [];
            this.analyticsInfo = {action_origin_id: data.origin};
            if (this.media.some(isWaitingProxy)) {
                TKA.publish(k.MODEL_SHARE_ERROR, $.extend({}, data, {reason: k.NO_CLOUD_SHARE_REASON}));
                return;
            }
            TKA.publish(k.MODEL_START_SHARE, data);
        },

        setDestination: function (data) {
            data = data || {};
            var k = this._k;
            this.shareType = data.type;
            if (!this.online) return;
            var destination = this.destination();
            if (!destination) {
                console.log("WARNING! ignoring unknown share type");
                return;
            }
            for (var i = 0; i < this.media.length; ++i) {
                var type = this.media[i] && this.media[i].type;
                if (destination.refuses(type)) {
                    TKA.publish(k.MODEL_SHARE_ERROR, {shareType: this.shareType, reason: type});
                    return;
                }
            }
            var ready = {type: this.shareType};
            if (data.thumbURL) ready.thumbURL = data.thumbURL;
            // The private link signs in with the cloud account the share
            // object already holds.
            var hasToken = this.shareType === k.PRIVATELINK ||
                           !!TKA.SynchronousChannel().getValue(k.SYNC.HAS_ACCESS_TOKEN, [this.shareType]);
            if (hasToken) {
                TKA.publish(k.MODEL_READY_TO_SHARE, ready);
                return;
            }
            this.popupOpen = true;
            this.signingIn = true;
            this.cancelOnClose = true;
            this.openPopup(destination.signInUrl(), destination);
            TKA.publish(k.OPEN_POPUP, {});
        },

        openPopup: function (url, destination) {
            destination = destination || this.destination();
            if (!destination || !destination.allows(url)) return false;
            var app = this.System();
            if (!app || typeof app.openPopup !== "function") return false;
            app.openPopup(url, destination.popupWidth, destination.popupHeight);
            this.menus("enableShortcuts", false);
            return true;
        },
        // Closes this model's pop-up; closing then cancels the share or not.
        closePopup: function (cancel) {
            this.cancelOnClose = !!cancel;
            this.call(this.System(), "closePopup");
        },
        // A share cancelled or replaced by a new one while its sign-in is
        // under way: the pop-up closes without a word, and answers that
        // still come for that sign-in are kept but show nothing.
        abandonSignIn: function () {
            this.signingIn = false;
            this.channelCreationStarted = false;
            if (!this.popupOpen) return;
            this.popupOpen = false;
            this.closePopup(false);
            this.menus("enableShortcuts", true);
        },
        menus: function (call, flag) {
            var menu = this.Menu();
            if (menu && typeof menu[call] === "function") menu[call](flag);
        },

        // --- The pop-up -------------------------------------------------------

        popupUrlChanged: function (url) {
            if (!this.popupOpen) return;
            var destination = this.destination();
            if (!destination) return;
            url = String(url || "");
            if (destination.isWrongLanding(url)) {
                this.openPopup(destination.tokenRequestUrl(), destination);
                return;
            }
            if (destination.isLoginHelp(url)) {
                this.call(this.Interop(), "openUrl", [destination.forgotPasswordUrl()]);
                this.closePopup(this.cancelOnClose);
                return;
            }
            this.popupOpen = true;
            var landing = destination.readLanding(url);
            if (landing && landing.kind === "token") {
                destination.accessToken = landing.token;
                destination.tokenLifetime = Number(landing.expiresIn) || 0;
                this.closePopup(false);
                this.call(this.ShareServiceAPI(), "SetCredentials",
                          [this.shareType, landing.token, String(landing.expiresIn)]);
                TKA.publish(this._k.MODEL_READY_TO_SHARE, {type: this.shareType});
            } else if (landing && landing.kind === "code") {
                this.call(this.ShareServiceAPI(), "GetAccessTokenFromCode", [this.shareType, landing.code]);
            } else if (destination.isChannelCreated(url)) {
                this.channelCreationStarted = false;
                this.cancelOnClose = false;
                // The share object answers with AccessTokenReady, which
                // closes the pop-up.
                if (!this.call(this.ShareServiceAPI(), "ChannelCreated")) this.closePopup(false);
            } else if (landing && landing.kind === "denied") {
                this.closePopup(true);
            } else if (landing && landing.kind === "forged") {
                console.log("WARNING! sign-in answer with a wrong state ignored");
            }
        },

        popupLinkClicked: function (url) {
            if (!this.popupOpen) return;
            var destination = this.destination();
            if (!destination) return;
            url = String(url || "");
            if (destination.allowsInPopup(url)) return;
            var recovery = destination.passwordRecoveryPath();
            var target = recovery && url.indexOf(recovery) >= 0 ? destination.forgotPasswordUrl() : url;
            this.call(this.Interop(), "openUrl", [target]);
        },

        popupClosed: function () {
            if (!this.popupOpen) return;
            this.popupOpen = false;
            var k = this._k;
            var destination = this.destination();
            if (this.cancelOnClose || this.channelCreationStarted) {
                var self = this;
                window.setTimeout(function () {
                    self.channelCreationStarted = false;
                    TKA.publish(k.USER_CANCEL_SHARE, {});
                    TKA.publish(k.CLOSE_POPUP, {});
                    self.menus("enableAllMenus", true);
                }, CANCEL_DELAY_MS);
            } else if (destination && destination.ready) {
                TKA.publish(k.MODEL_READY_TO_SHARE, {type: this.shareType});
            }
            this.menus("enableShortcuts", true);
        },

        popupLoadError: function (code, error) {
            console.log("WARNING: popupLoadError code:" + code + " err:" + JSON.stringify(error));
            this.popupClosed();
        },

        onAccessTokenReady: function (json) {
            var ready = !!this.parse(json).ready;
            var destination = this.destination();
            if (destination) destination.ready = ready;
            if (this.popupOpen) {
                this.closePopup(!ready);
            } else if (ready && this.signingIn) {
                // The pop-up closed before the answer came.
                TKA.publish(this._k.MODEL_READY_TO_SHARE, {type: this.shareType});
            }
        },

        onCreateChannelRequired: function () {
            var destination = this.destination();
            if (!destination || !this.signingIn) return;
            this.channelCreationStarted = true;
            this.cancelOnClose = false;
            this.popupOpen = true;
            this.openPopup(destination.channelCreationUrl(), destination);
        },

        // --- Submitting ------------------------------------------------------

        submit: function (share) {
            share = $.extend({}, share || {});
            var media = Array.isArray(share.media) ? share.media : [];
            if (media.length === 1 && media[0] && media[0].playlist) {
                var item = $.extend({}, media[0]);
                var playlist = item.playlist;
                delete item.playlist;
                item.file_path = playlist.export_file_path;
                share.media = item;
                var request = {shareInfo: [share], exportInfo: playlist, analyticsInfo: this.analyticsInfo,
                               exportSource: "player"};
                try {
                    this.ClipnShare().ClipnShare(JSON.stringify(request));
                } catch (e) {
                    console.log("ERROR! ClipnShare().ClipnShare() failed: " + e);
                    window.alert("ERROR! ClipnShare().ClipnShare() failed: " + e);
                }
                return;
            }
            share.media = media.filter(function (m) { return !isWaitingProxy(m); });
            share.analyticsInfo = this.analyticsInfo;
            share.telemetryEntry = this.telemetryEntry;
            try {
                var service = this.ShareServiceAPI();
                service.ResumeUploads("{\"immediate\":true}");
                service.ProcessShareMedia(JSON.stringify([share]));
            } catch (e) {
                console.log("ERROR! ShareServiceAPI().ProcessSharedMedia() failed: " + e);
                window.alert("ERROR! ShareServiceAPI().ProcessSharedMedia() failed: " + e);
            }
            this.telemetryEntry = null;
        },

        submitPrivateLink: function (data) {
            var payload = $.extend({}, data || {}, {analyticsInfo: this.analyticsInfo});
            try {
                // The link's media go up to it at once, as a share's do, also
                // while the page in front holds cloud work.
                var service = this.ShareServiceAPI();
                service.ResumeUploads("{\"immediate\":true}");
                service.ProcessPrivateLink(JSON.stringify(payload));
            } catch (e) {
                console.log("ERROR! ShareServiceAPI().ProcessSharedMedia() failed: " + e);
                window.alert("ERROR! ShareServiceAPI().ProcessSharedMedia() failed: " + e);
            }
        }
    });
});
