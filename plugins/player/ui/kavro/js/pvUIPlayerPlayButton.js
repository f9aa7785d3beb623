// KavroUIPlayerPlayButton: play and pause. A click, or the host menu's PLAY
// item, turns between the two and says so; the button shows paused again
// when the video stops for any other reason, and playing when another part
// of the page starts it.
KavroApp.createClass("grandchild", "KavroUIPlayerPlayButton", function (TKA) {
    return TKA.KavroUIPlayer.control({
        icon: "icon icon-playglyph",
        init: function (element, options) {
            this._playing = false;
            TKA.KavroUIPlayer.prototype.init.call(this, element, options);
        },
        listen: function (k) {
            var fromOthers = function (data) { return !data || data.caller !== this.name; };
            var pause = function (data) { if (fromOthers.call(this, data)) this.setPlaying(false); };
            this.subscribe(k.MODEL_STOP_VIDEO, pause);
            this.subscribe(k.STOP_VIDEO, pause);
            this.subscribe(k.SWITCH_APP, pause);
            this.subscribe(k.MODEL_SET_PLAYHEAD, function (data) { if (data && data.reset === true) this.setPlaying(false); });
            this.subscribe(k.USER_START_VIDEO, function (data) {
                if (!fromOthers.call(this, data)) return;
                this.setPlaying(true);
                this.publish(k.USER_START_VIDEO, {caller: this.name}, true);
            });
            this.subscribe(k.CLICK_MENU, function (data) {
                if (data && data.action && data.action.objectName === k.MENU.PLAY) this.onClick();
            });
            this.subscribe(k.START_EDIT, function () {
                this.hide();
                this.setPlaying(true);
            });
            this.subscribe(k.STOP_EDIT, this.show);
            this.subscribe(k.MODEL_DOWNLOAD_MEDIA, this.hide);
        },
        sourceChanged: function (source) {
            this.setPlaying(false);
            if (TKA.KavroUIPlayer.isPhoto(source)) this.hide();
            else this.show();
        },
        setPlaying: function (playing) {
            this._playing = playing;
            var icon = this._element.querySelector("i");
            if (icon) icon.className = playing ? "icon icon-pauseglyph" : "icon icon-playglyph";
        },
        isPlaying: function () { return this._playing; },
        onClick: function () {
            var start = !this._playing;
            this.setPlaying(start);
            this.publish(start ? this._k.USER_START_VIDEO : this._k.STOP_VIDEO, {caller: this.name}, true);
        }
    });
});
