// The page's top bar; the header buttons are placeholders inside it.
KavroApp.createClass("child", "KavroUIHeader", function (TKA) {
    return TKA.KavroUIBaseComponent.extend({
        templateFile: false,
        defaultTemplate: "<div class=\"header-bar\"><div class=\"header-left\"></div><div class=\"header-right\"></div></div>"
    });
});
