// KavroUIManualEditAudio: the volume panel, music against the moment's own
// sound, each 0 to 1. A change publishes "userChangeMomentAudioMix" with
// both; on show the inputs take the moment's mix (music 1 and source 0 when
// it has none) without publishing.
KavroApp.createClass("child", "KavroUIManualEditAudio", function (TKA) {
    var $ = window.jQuery;
    var Panel = TKA.KavroUIManualEditPanel;
    return Panel.extend({
        action: "manualEditAudio",
        eventsOfInterest: ["change"],
        template: function () {
            return {MUSIC: TKA.localize("MOMENT_EDIT.AUDIO_MUSIC"), SOURCE: TKA.localize("MOMENT_EDIT.AUDIO_SOURCE")};
        },
        input: function (name) { return this._element.querySelector("input[name=" + name + "]"); },
        showLabels: function () {
            var self = this;
            ["music", "source"].forEach(function (name) {
                $(self.input(name)).closest(".audio-control").find(".audio-value")
                    .text(String(Math.round(Number(self.input(name).value) * 100)));
            });
        },
        onChange: function (e) {
            var t = e && e.target;
            if (!t || (t.name !== "music" && t.name !== "source")) return;
            this.showLabels();
            this.publish("userChangeMomentAudioMix",
                         {music: Number(this.input("music").value), source: Number(this.input("source").value)});
        },
        onShow: function () {
            var m = this.moment();
            var mix = (m && m.audio_mix) || {};
            this.input("music").value = String(mix.music === undefined ? 1 : mix.music);
            this.input("source").value = String(mix.source === undefined ? 0 : mix.source);
            this.showLabels();
        }
    });
});
