// The user menu: a click on its icon toggles its list, which holds the
// account settings and sign-out buttons (their own components) and the
// about item (USER_SHOW_ABOUT).
KavroApp.createClass("child", "KavroUIHeaderUserMenu", function (TKA) {
    return TKA.KavroUIBaseComponent.extend({
        templateFile: false,
        eventsOfInterest: ["click"],
        template: function () { return {ABOUT: TKA.localize("ABOUT.TITLE", TKA.className)}; },
        onClick: function (e) {
            var target = window.jQuery(e.target);
            var list = window.jQuery(this._element).find(".user-menu");
            if (target.closest(".user-menu-about").length) TKA.publish(TKA._k.USER_SHOW_ABOUT, {caller: this.name}, true);
            if (target.closest(".user-menu").length) list.hide();
            else list.toggle();
        },
        defaultTemplate: "<span class=\"icon icon-user\"></span><ul class=\"user-menu\" style=\"display:none\">" +
            "<li class=\"KavroUIAccountSettingsButton\"></li><li class=\"user-menu-about\">_ABOUT_</li>" +
            "<li class=\"KavroUILogoutButton\"></li></ul>"
    });
});
