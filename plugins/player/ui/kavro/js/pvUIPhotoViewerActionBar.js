// KavroUIPhotoViewerActionBar: the photo view's action bar: the rotate
// button in the middle, the photo spotmark button at the left, and at the
// right the sliding panel, the more button and the share button. Shown for
// a photo only.
KavroApp.createClass("grandchild", "KavroUIPhotoViewerActionBar", function (TKA) {
    return TKA.KavroUIPlayer.control({
        eventsOfInterest: [],
        startHidden: true,
        onSource: "photo"
    });
});
