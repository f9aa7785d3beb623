// KavroUIPlayerFrameAdvButton: one frame forward. KavroUIPlayerFrameAdvButton.
// stepButton(topicKey) makes the class of a frame-step button whose click
// publishes the player topic of topicKey.
KavroApp.createClass("grandchild", "KavroUIPlayerFrameAdvButton", function (TKA) {
    var stepButton = function (topicKey) {
        return TKA.KavroUIPlayer.control({
            icon: "icon icon-slomoglyph",
            showOn: ["STOP_EDIT"],
            hideOn: ["START_EDIT", "MODEL_DOWNLOAD_MEDIA"],
            onClick: function () { this.publish(this._k[topicKey], {caller: this.name}, true); }
        });
    };
    var Component = stepButton("STEP_FORWARD");
    Component.stepButton = stepButton;
    return Component;
});
