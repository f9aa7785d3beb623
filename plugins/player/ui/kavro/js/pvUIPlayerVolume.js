// KavroUIPlayerVolume: the volume slider (0 to 100), shown for videos only.
KavroApp.createClass("grandchild", "KavroUIPlayerVolume", function (TKA) {
    return TKA.KavroUIPlayer.control({
        eventsOfInterest: ["input", "change"],
        hideOn: ["START_EDIT", "MODEL_DOWNLOAD_MEDIA"],
        template: function () { return {ID: (this._element.id || this.name) + "RangeInput"}; },
        listen: function (k) {
            this.subscribe(k.STOP_EDIT, function () { this.sourceChanged(this.source); });
        },
        sourceChanged: function (source) {
            if (source && source.type === this._k.MEDIA_VIDEO) this.show();
            else this.hide();
        },
        onInput: function () { this.onChange(); },
        onChange: function () {
            var value = Number(this._element.querySelector("input").value);
            if (value === this._sent) return;
            this._sent = value;
            this.publish(this._k.SET_VOLUME, {normalized_volume: value / 100}, true);
        }
    });
});
