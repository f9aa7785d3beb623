// KavroUIStoryMomentsRemaining: how many more moments the song can take,
// from the longest mark list of the current track, shown beside the
// storyboard's song line and hidden during the preview.
KavroApp.createClass("child", "KavroUIStoryMomentsRemaining", function (TKA) {
    var K = TKA.KavroStoryConstants || {};
    var Component = TKA.KavroUIBaseComponent.extend({
        htmlPrefix: "qrc-storyteller:/kavro/html/",
        template: function () {
            return {LABEL: TKA.localize ? TKA.localize("STORYBOARD.CLIPS_REMAINING") : "clips remaining"};
        },
        init: function (element, options) {
            this._music = null;
            this._trackName = null;
            this._longest = 0;
            TKA.KavroUIBaseComponent.prototype.init.call(this, element, options);
        },
        initializeListeners: function () {
            this.subscribe(K.MUSIC_READY, function (music) { this._music = music || null; });
            this.subscribe(K.PREVIEW, this.hide);
            this.subscribe(K.PAUSE, this.show);
            this.subscribe(K.UPDATE_STORYBOARD, function (update) {
                var n = update && Array.isArray(update.moments) ? update.moments.length : 0;
                this.setText(".moments-remaining-count", String(Math.max(0, this.longestMarkList() - n)));
            });
        },
        // The length of the track's longest mark list, computed again only
        // for another track.
        longestMarkList: function () {
            var track = this._music && this._music.getCurrentTrack ? this._music.getCurrentTrack() : null;
            if (!track) return this._longest;
            if (track.music_source_file_short_name !== this._trackName || this._trackName === null) {
                this._trackName = track.music_source_file_short_name;
                this._longest = (Array.isArray(track.marks) ? track.marks : []).reduce(function (m, list) {
                    return Math.max(m, Array.isArray(list) ? list.length : 0);
                }, 0);
            }
            return this._longest;
        }
    });
    return Component;
});
