// KavroUIHlsPrevButton: the carousel's previous button; a click moves to the
// previous item of the context.
KavroApp.createClass("child", "KavroUIHlsPrevButton", function (TKA) {
    return TKA.KavroUIBaseComponent.extend({
        // Its markup is the placeholder's own, in the page.
        templateFile: false,
        eventsOfInterest: ["click"],
        onClick: function () { TKA.publish(TKA.KavroHlsConstants.TRAVERSE_PLAYLIST, {increment: -1}); }
    });
});
