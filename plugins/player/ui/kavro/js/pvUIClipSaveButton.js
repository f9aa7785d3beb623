// KavroUIClipSaveButton: saves the trimmed stretch (as does the host menu's
// CLIP_SAVE item). Greyed until the page is ready; it keeps the last edit
// points and hands them to the save flow.
KavroApp.createClass("grandchild", "KavroUIClipSaveButton", function (TKA) {
    var $ = window.jQuery;
    return TKA.KavroUIPlayer.control({
        labelKey: "SAVE",
        init: function (element, options) {
            this._edit = null;
            TKA.KavroUIPlayer.prototype.init.call(this, element, options);
            this.setEnabled(false);
        },
        listen: function (k) {
            this.subscribe(k.PLUGIN_READY, function () { this.setEnabled(true); });
            this.subscribe(k.SET_EDIT_POINTS, function (points) {
                this._edit = points || null;
                this.setEnabled(true);
            });
            this.subscribe(k.STOP_EDIT, function () {
                this._edit = null;
                this.setEnabled(true);
            });
            this.subscribe(k.CLICK_MENU, function (data) {
                if (data && data.action && data.action.objectName === k.MENU.CLIP_SAVE) this.onClick();
            });
        },
        setEnabled: function (enabled) {
            this._enabled = enabled;
            $(this._element).find("button").toggleClass("button-disabled", !enabled);
        },
        onClick: function () {
            if (!this._enabled) return;
            this.publish(this._k.STOP_VIDEO, {caller: this.name}, true);
            this.publish(this._k.START_CLIP_SAVE, {edit: this._edit});
        }
    });
});
