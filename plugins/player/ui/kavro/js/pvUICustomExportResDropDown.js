// KavroUICustomExportResDropDown: the sizes of a custom export, up to the
// larger of the playlist's highest height and the suggested one; shown only
// while Custom is chosen. Each size is announced as "userSelectExport".
KavroApp.createClass("grandchild", "KavroUICustomExportResDropDown", function (TKA) {
    "use strict";
    var Base = TKA.KavroUIBaseDropDown;
    function k() { return TKA.KavroPlayerConstants; }
    function number(key) { return Number(TKA.SynchronousChannel().getValue(key)) || 0; }

    var ROWS = [
        {width: 4000, height: 3000, label: "4k (4:3)"}, {width: 3840, height: 2160, label: "4k (16:9)"},
        {width: 2704, height: 2028, label: "2.7k (4:3)"}, {width: 2704, height: 1520, label: "2.7k"},
        {width: 1920, height: 1440, label: "1440p"}, {width: 1920, height: 1080, label: "1080p"},
        {width: 1280, height: 960, label: "960p"}, {width: 1280, height: 720, label: "720p"},
        {width: 848, height: 480, label: "480p"}
    ];
    function row(height) { return ROWS.filter(function (r) { return r.height === height; })[0] || null; }

    var ResDropDown = Base.extend({
        init: function (element, options) {
            this._suggested = 0;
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
                var r = row(this._suggested);
                if (r) TKA.publish(k().CHANGE_EXPORT_OPTIONS, {width: r.width, height: r.height});
                this.show();
            });
        },
        rebuild: function () {
            this.hide();
            this._suggested = number("EXPORT_FRAME_HEIGHT");
            var limit = Math.max(number("HIGHEST_RES_HEIGHT"), this._suggested);
            var options = ROWS.filter(function (r) { return r.height <= limit; }).map(function (r) {
                return {value: r.height, label: r.label};
            });
            this.setOptions(options, row(this._suggested) ? this._suggested : null);
        },
        onSelect: function (height) {
            var r = row(Number(height));
            if (r) TKA.publish(k().CHANGE_EXPORT_OPTIONS, {width: r.width, height: r.height});
        }
    });
    ResDropDown.ROWS = ROWS;
    return ResDropDown;
});
