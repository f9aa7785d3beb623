// KavroUIPhotoSpotmarkButton: the photo view's spotmark button.
KavroApp.createClass("grandchild", "KavroUIPhotoSpotmarkButton", function (TKA) {
    return TKA.KavroUIPlayerSpotmarkButton.spotmarkButton(true);
});
