// KavroUIPlayerMoreMenuButton: opens and closes the action bars' sliding
// panels; a new source closes them.
KavroApp.createClass("grandchild", "KavroUIPlayerMoreMenuButton", function (TKA) {
    var $ = window.jQuery;
    var PANELS = ".slider-target";
    return TKA.KavroUIPlayer.control({
        labelKey: "MORE_OPTIONS",
        icon: "icon icon-overflow",
        sourceChanged: function () { $(PANELS).removeClass("is-open"); },
        onClick: function () { $(PANELS).toggleClass("is-open"); }
    });
});
