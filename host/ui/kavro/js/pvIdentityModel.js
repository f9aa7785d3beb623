// KavroIdentityModel: the signed-in user as the identity service
// ("KavroIdentityService") reports it, announced as MODEL_IDENTITY_UPDATE
// {"signedIn", "user"}, at start too when the service reported a session
// before the page listened; USER_LOGOUT signs out.
KavroApp.createClass("child", "KavroIdentityModel", function (TKA) {
    var Base = TKA.KavroModel;
    return Base.extend({
        init: function () {
            Base.prototype.init.call(this);
            this.user = null;
            var service = this.IdentityServiceAPI();
            var self = this;
            var update = function (text, signedIn) {
                var record = null;
                try {
                    record = JSON.parse(text);
                } catch (e) {}
                self.user = signedIn && record ? record.account || record : null;
                TKA.publish(TKA._k.MODEL_IDENTITY_UPDATE, {signedIn: !!self.user, user: self.user});
            };
            this.connectSignal(service, "LoginCallback", function (text) { update(text, true); });
            this.connectSignal(service, "LogoutCallback", function (text) { update(text, false); });
            // The session reported before the page listened.
            var session = service && typeof service.SessionStatus === "function" ? service.SessionStatus() : "";
            if (session) update(session, true);
            this.subscribe(TKA._k.USER_LOGOUT, function () {
                var s = this.IdentityServiceAPI();
                if (s) s.Logout();
            });
            this.systemReady("KavroIdentityModel");
        },
        isSignedIn: function () { return !!this.user; }
    });
});
