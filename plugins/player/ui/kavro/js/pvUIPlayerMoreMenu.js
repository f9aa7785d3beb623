// KavroUIPlayerMoreMenu: the player's context menu ("Show Info", "Open In
// Editor", "Delete"). It becomes active on "userClickPlayerMoreMenu"; its
// entries carry no actions in this page.
KavroApp.createClass("grandchild", "KavroUIPlayerMoreMenu", function (TKA) {
    var $ = window.jQuery;
    return TKA.KavroUIPlayer.control({
        eventsOfInterest: [],
        listen: function (k) {
            this.subscribe(k.CLICK_PLAYER_MORE_MENU, function () {
                $(this._element).find(".context-menu").addClass("context-menu--active")
                    .removeClass("context-menu--disabled");
            });
        }
    });
});
