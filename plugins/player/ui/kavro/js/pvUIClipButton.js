// KavroUIClipButton: opens trimming. Greyed for a source of one second or
// less, which cannot be trimmed; a second click while its trim is open, or
// the host menu's CLIP item then, does nothing.
KavroApp.createClass("grandchild", "KavroUIClipButton", function (TKA) {
    return TKA.KavroUIPlayer.control({
        labelKey: "CLIP",
        icon: "icon icon-clipglyph",
        init: function (element, options) {
            this._open = false;
            TKA.KavroUIPlayer.prototype.init.call(this, element, options);
        },
        listen: function (k) {
            this.subscribe(k.STOP_EDIT, function () { this._open = false; });
            this.subscribe(k.CLICK_MENU, function (data) {
                if (data && data.action && data.action.objectName === k.MENU.CLIP) this.onClick();
            });
        },
        tooShort: function () { return !this.source || !(Number(this.source.duration) > 1); },
        sourceChanged: function () {
            this._open = false;
            window.jQuery(this._element).find("button").toggleClass("button-disabled", this.tooShort());
        },
        onClick: function () {
            if (this.tooShort() || this._open) return;
            this._open = true;
            this.publish(this._k.STOP_VIDEO, {caller: this.name}, true);
            this.publish(this._k.START_EDIT, {});
        }
    });
});
