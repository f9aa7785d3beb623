// KavroUIHlsNextButton: the carousel's next button; a click moves to the
// next item of the context.
KavroApp.createClass("child", "KavroUIHlsNextButton", function (TKA) {
    return TKA.KavroUIBaseComponent.extend({
        // Its markup is the placeholder's own, in the page.
        templateFile: false,
        eventsOfInterest: ["click"],
        onClick: function () { TKA.publish(TKA.KavroHlsConstants.TRAVERSE_PLAYLIST, {increment: 1}); }
    });
});
