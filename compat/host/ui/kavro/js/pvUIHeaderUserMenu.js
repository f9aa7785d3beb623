// The user menu: toggles its list; the buttons in it are their own components.
KavroApp.createClass("child", "KavroUIHeaderUserMenu", function (TKA) {
    return TKA.KavroUIBaseComponent.extend({
        templateFile: false,
        eventsOfInterest: ["click"],
        onClick: function () { window.jQuery(this._element).find(".user-menu").toggle(); },
        defaultTemplate: "<span class=\"icon icon-user\"></span><ul class=\"user-menu\" style=\"display:none\"></ul>"
    });
});
