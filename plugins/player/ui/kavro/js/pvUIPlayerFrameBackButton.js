// KavroUIPlayerFrameBackButton: one frame back.
KavroApp.createClass("grandchild", "KavroUIPlayerFrameBackButton", function (TKA) {
    return TKA.KavroUIPlayerFrameAdvButton.stepButton("STEP_BACK");
});
