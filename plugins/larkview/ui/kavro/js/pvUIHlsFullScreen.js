// KavroUIHlsFullScreen: a full-screen button (the page places none); a
// click publishes the toggle, which the model leaves alone.
KavroApp.createClass("child", "KavroUIHlsFullScreen", function (TKA) {
    return TKA.KavroUIBaseComponent.extend({
        // Its markup is the page's own: no template file is asked for.
        templateText: function () { return null; },
        eventsOfInterest: ["click"],
        onClick: function () { TKA.publish(TKA.KavroHlsConstants.TOGGLE_FULLSCREEN, {}); }
    });
});
