// KavroUIClipActionBar: the cancel and save buttons, shown while trimming.
KavroApp.createClass("grandchild", "KavroUIClipActionBar", function (TKA) {
    return TKA.KavroUIPlayer.control({
        eventsOfInterest: [],
        startHidden: true,
        onSource: "hide",
        showOn: ["START_EDIT"],
        hideOn: ["STOP_EDIT"]
    });
});
