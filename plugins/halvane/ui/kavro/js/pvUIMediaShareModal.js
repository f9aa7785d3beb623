// KavroUIMediaShareModal: the share modal. It holds five bodies, one shown at
// a time: no internet, destinations, post details, private link and error;
// the share model's topics decide which (see each body for its own part).
// It opens on the share's start, closes silently while the sign-in pop-up
// takes over and opens again when the model reports the destination ready.
// Its close control cancels the share; closing for any other reason
// publishes nothing.
KavroApp.createClass("grandchild", "KavroUIMediaShareModal", function (TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroUIBaseModal;
    var BODIES = ["KavroUIMediaNoInternetModal", "KavroUIMediaShareDestinations", "KavroUIMediaShareMetadata",
                  "KavroUIMediaSharePrivateLink", "KavroUIMediaShareError"];
    return Base.extend({
        htmlPrefix: "qrc-media:/kavro/html/",
        eventsOfInterest: ["click"],
        init: function (element, options) {
            this._k = $.extend({}, TKA._k, TKA.KavroMediaConstants);
            this.online = true;
            Base.prototype.init.call(this, element, options);
            this.bodies = {};
            BODIES.forEach(function (name) {
                var holder = this._element.getElementsByClassName(name)[0];
                if (!holder || !TKA.classes[name]) return;
                this.bodies[name] = holder.kavroComponent || this.appendChildMolecule(name, holder);
            }, this);
            this.showBody(null);
        },
        initializeListeners: function () {
            var k = this._k;
            this.subscribe(k.MODEL_START_SHARE, function (data) {
                data = data || {};
                this.showBody(this.online ? "KavroUIMediaShareDestinations" : "KavroUIMediaNoInternetModal");
                this.open();
                var analytics = this.analytics();
                if (analytics) analytics.beginShare(data.origin);
            });
            this.subscribe(k.MODEL_READY_TO_SHARE, function (data) {
                var type = data && data.type;
                this.showBody(type === k.PRIVATELINK ? "KavroUIMediaSharePrivateLink" : "KavroUIMediaShareMetadata");
                this.open();
            });
            this.subscribe(k.MODEL_SHARE_ERROR, function () {
                this.showBody("KavroUIMediaShareError");
                this.open();
            });
            this.subscribe(k.USER_SET_SHARE_DESTINATION, function () {
                if (!this.online) this.showBody("KavroUIMediaNoInternetModal");
            });
            this.subscribe(k.NETWORK_AVAILABLE, function (data) {
                this.online = !!(data && data.online);
                if (!this.online && this.isOpen()) this.showBody("KavroUIMediaNoInternetModal");
            });
            this.subscribe(k.USER_SUBMIT_SHARE, function () { this.close(); });
            this.subscribe(k.USER_CANCEL_SHARE, function () { this.close(); });
            this.subscribe(k.OPEN_POPUP, function () { this.close(); });
        },
        analytics: function () {
            if (!this._analytics && typeof TKA.KavroMediaAnalytics === "function")
                this._analytics = new TKA.KavroMediaAnalytics();
            return this._analytics || null;
        },
        // Shows the body of that class alone (none for null).
        showBody: function (name) {
            this.shown = name;
            Object.keys(this.bodies).forEach(function (n) {
                if (n === name) this.bodies[n].show();
                else this.bodies[n].hide();
            }, this);
        },
        onClick: function (e) {
            if (!$(e.target).closest(".share-modal-close").length) return;
            e.preventDefault();
            this.close();
            TKA.publish(this._k.USER_CANCEL_SHARE, {});
            return false;
        }
    });
});
