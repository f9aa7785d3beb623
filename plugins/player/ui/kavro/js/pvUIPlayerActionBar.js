// KavroUIPlayerActionBar: the video view's action bar: the clip, rotate,
// photo-grab and gauge buttons in the middle, the spotmark button at the
// left, and at the right the sliding panel (delete, storyteller, info), the
// more button and the share button. Hidden while trimming, for a photo and
// while a cloud sequence downloads.
KavroApp.createClass("grandchild", "KavroUIPlayerActionBar", function (TKA) {
    return TKA.KavroUIPlayer.control({
        eventsOfInterest: [],
        startHidden: true,
        onSource: "video",
        showOn: ["STOP_EDIT"],
        hideOn: ["START_EDIT", "MODEL_DOWNLOAD_MEDIA"]
    });
});
