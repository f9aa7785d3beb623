// KavroUIManualEditAudioButton: the moment editor's volume tool button.
KavroApp.createClass("child", "KavroUIManualEditAudioButton", function (TKA) {
    return TKA.KavroUIManualEditToolButton.extend({
        icon: "icon-volume",
        labelKey: "BUTTON_LABELS.AUDIO",
        tipKey: "BUTTON_LABELS.AUDIO_TOOL_TIP",
        switchName: "audio",
        action: "manualEditAudio",
        hiddenForStills: false
    });
});
