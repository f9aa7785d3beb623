// KavroUIHlsPlayButton: play and pause. It is live once the model has
// published a source ("modelSetHlsSource"), and starts that source at once
// when it asks for autoplay, through the host menu's PLAY item.
KavroApp.createClass("child", "KavroUIHlsPlayButton", function (TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroUIBaseComponent;
    var k = function () { return TKA.KavroHlsConstants; };
    return Base.extend({
        // Its markup is the placeholder's own, in the page.
        templateFile: false,
        eventsOfInterest: ["click"],
        initializeListeners: function () {
            this.hasSource = false;
            this.isPlaying = false;
            this.showIcon();
            this.subscribe(k().SET_SOURCE, function (source) {
                this.hasSource = true;
                this.isPlaying = false;
                this.showIcon();
                if (source && source.autoplay) this.triggerPlay();
            });
            this.subscribe(k().SWITCH_APP, function () { this.hasSource = false; });
            this.subscribe(k().TRAVERSE_PLAYLIST, function () { this.hasSource = false; });
            this.subscribe(k().USER_START_VIDEO, function (d) { this.fromOthers(d, true); });
            this.subscribe(k().USER_STOP_VIDEO, function (d) { this.fromOthers(d, false); });
            this.subscribe(k().MODEL_STOP_VIDEO, function () {
                this.isPlaying = false;
                this.showIcon();
            });
            this.subscribe(TKA._k.CLICK_MENU, function (d) {
                if (d && d.action && d.action.objectName === TKA._k.MENU.PLAY) this.toggle();
            });
        },
        // The host menu's PLAY item; without a host menu to reach, the same
        // click as the menu would send.
        triggerPlay: function () {
            var plugin = TKA.getPluginObject(), app = window.qkavroapp;
            var host = [plugin, app].filter(function (o) { return o && typeof o.triggerMenuItem === "function"; })[0];
            if (host) host.triggerMenuItem(TKA._k.MENU.PLAY);
            else TKA.clickMenu(TKA._k.MENU.PLAY, false);
        },
        fromOthers: function (data, playing) {
            if (data && data.caller === this.name) return;
            this.isPlaying = playing;
            this.showIcon();
        },
        showIcon: function () {
            var icon = $(this._element).find(".icon");
            icon.removeClass(TKA._k.ICON_PLAY + " " + TKA._k.ICON_PAUSE);
            icon.addClass(this.isPlaying ? TKA._k.ICON_PAUSE : TKA._k.ICON_PLAY);
        },
        toggle: function () {
            if (!this.hasSource) return;
            this.isPlaying = !this.isPlaying;
            this.showIcon();
            TKA.publish(this.isPlaying ? k().USER_START_VIDEO : k().USER_STOP_VIDEO, {caller: this.name}, true);
        },
        onClick: function () { this.toggle(); }
    });
});
