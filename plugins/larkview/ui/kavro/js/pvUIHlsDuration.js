// KavroUIHlsDuration: the total time of the source, in the player page's
// format (KavroUIPlayerDuration.formatTotal); the last known duration when a
// source has none.
KavroApp.createClass("child", "KavroUIHlsDuration", function (TKA) {
    var Base = TKA.KavroUIBaseComponent;
    var k = function () { return TKA.KavroHlsConstants; };
    return Base.extend({
        // Its markup is the placeholder's own, in the page.
        templateFile: false,
        initializeListeners: function () {
            this.duration = undefined;
            this._element.textContent = "";
            this.subscribe(k().SET_SOURCE, function (source) {
                if (source && source.duration !== undefined && source.duration !== null) this.duration = source.duration;
                this._element.textContent = TKA.KavroUIPlayerDuration.formatTotal(this.duration);
            });
            this.subscribe(k().SWITCH_APP, function () { this._element.textContent = ""; });
        }
    });
});
