// KavroUIHlsPrevButton: the carousel's previous button; a click moves to the
// previous item of the context.
KavroApp.createClass("child", "KavroUIHlsPrevButton", function (TKA) {
    return TKA.KavroUIBaseComponent.extend({
        // Its markup is the page's own: no template file is asked for.
        templateText: function () { return null; },
        eventsOfInterest: ["click"],
        onClick: function () { TKA.publish(TKA.KavroHlsConstants.TRAVERSE_PLAYLIST, {increment: -1}); }
    });
});
