// The signed-in user's name (as text).
KavroApp.createClass("child", "KavroUIHeaderUserInfo", function (TKA) {
    return TKA.KavroUIBaseComponent.extend({
        templateFile: false,
        initializeListeners: function () {
            this.subscribe(TKA._k.MODEL_IDENTITY_UPDATE, function (d) {
                var u = d && d.user;
                this.setText(".user-name", u ? [u.first_name, u.last_name].filter(Boolean).join(" ") || u.email || "" : "");
            });
        },
        defaultTemplate: "<span class=\"user-name\"></span>"
    });
});
