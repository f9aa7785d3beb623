// KavroUILoadingState: the download panel of a cloud burst or time lapse:
// the host's spinner, a line naming what loads ("Loading Time Lapse") and,
// once the first frame has arrived, the frame count ("3 of 30 Frames").
// Hidden until a download starts; a new source hides it and forgets the
// counts.
KavroApp.createClass("grandchild", "KavroUILoadingState", function (TKA) {
    function count(value) {
        var n = Number(value);
        return isFinite(n) ? n : 0;
    }
    return TKA.KavroUIPlayer.control({
        eventsOfInterest: [],
        startHidden: true,
        onSource: "hide",
        framesReceived: 0,
        framesTotal: 0,
        text: function (path) { return TKA.localize(path, TKA._PLAYER_PLUGIN_NAME); },
        // The media-type line for a payload's "media_type".
        typeLine: function (mediaType) {
            var type = this.text("MEDIA_TYPE." + String(mediaType || "").toUpperCase());
            if (type.indexOf("MEDIA_TYPE.") === 0) type = "";
            return this.text("DOWNLOAD_PROGRESS.MEDIA_TYPE_PHRASE").replace("{TYPE}", type);
        },
        sourceChanged: function () {
            this.framesReceived = 0;
            this.framesTotal = 0;
        },
        listen: function (k) {
            this.subscribe(k.MODEL_DOWNLOAD_MEDIA, function (data) {
                data = data || {};
                if (this.framesReceived === 0) {
                    this.setText(".loading-state--type", this.typeLine(data.media_type));
                    this.setText(".loading-state--count", "");
                    this.framesTotal = count(data.file_total);
                }
                this.show();
            });
            this.subscribe(k.UPDATE_SYNC, function (data) {
                data = data || {};
                this.framesReceived = count(data.file_count);
                this.framesTotal = count(data.file_total);
                if (this.framesReceived <= 0) return;
                this.setText(".loading-state--type", this.typeLine(data.media_type));
                this.setText(".loading-state--count", this.text("DOWNLOAD_PROGRESS.MEDIA_COUNT_PHRASE")
                    .replace("{FRAME}", String(this.framesReceived)).replace("{TOTAL}", String(this.framesTotal)));
            });
        }
    });
});
