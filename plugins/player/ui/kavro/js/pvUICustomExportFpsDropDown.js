// KavroUICustomExportFpsDropDown: the frame rates of a custom export, up to
// the larger of the playlist's highest rate and the suggested one; shown
// only while Custom is chosen. A rate n is announced as "userSelectExport"
// {"rate": 1001, "scale": n x 1000}.
KavroApp.createClass("grandchild", "KavroUICustomExportFpsDropDown", function (TKA) {
    "use strict";
    var Base = TKA.KavroUIBaseDropDown;
    var $ = window.jQuery;
    var RATES = [240, 120, 60, 50, 48, 30, 25, 24];
    function k() { return TKA.KavroPlayerConstants; }
    function number(key) { return Number(TKA.SynchronousChannel().getValue(key)) || 0; }
    function unit() {
        var value = TKA.localize("FPS", TKA._PLAYER_PLUGIN_NAME);
        return value !== "FPS" ? value : "fps";
    }

    return Base.extend({
        init: function (element, options) {
            this._scale = 0;
            this._rate = 0;
            this._fps = 0;
            Base.prototype.init.call(this, element, options);
            this.hide();
        },
        initializeListeners: function () {
            this.subscribe(k().MODEL_START_CLIP_SAVE, this.rebuild);
            this.subscribe(k().START_SAVE_STORYBOARD, this.rebuild);
            this.subscribe(k().DISPLAY_EXPORT_OPTIONS, function (data) {
                if (!data || data.selected_option !== k().CUSTOM_KEY) {
                    this.hide();
                    return;
                }
                TKA.publish(k().CHANGE_EXPORT_OPTIONS, {scale: this._scale, rate: this._rate});
                this.show();
            });
        },
        rebuild: function () {
            this.hide();
            this._scale = number("EXPORT_FRAME_SCALE");
            this._rate = number("EXPORT_FRAME_RATE");
            this._fps = this._rate > 0 ? Math.round(this._scale / this._rate) : 0;
            var highestRate = number("HIGHEST_FRAME_RATE");
            var highest = highestRate > 0 ? Math.round(number("HIGHEST_FRAME_SCALE") / highestRate) : 0;
            var limit = Math.max(highest, this._fps);
            var label = unit();
            this.setOptions(RATES.filter(function (n) { return n <= limit; }).map(function (n) {
                return {value: n, label: n + " " + label};
            }), this._fps);
            // The suggested rate is named even when the list lacks it.
            $(this._element).find(".dropdown-selected").text(this._fps + " " + label);
        },
        onSelect: function (n) {
            TKA.publish(k().CHANGE_EXPORT_OPTIONS, {rate: 1001, scale: Number(n) * 1000});
        }
    });
});
