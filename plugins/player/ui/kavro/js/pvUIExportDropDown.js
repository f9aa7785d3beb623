// KavroUIExportDropDown: the quality choice of a save: the source's size and
// rate, on the player page a bold 1080p 30 fps hint for larger or faster
// sources, and Custom. Rebuilt from the synchronous channel's suggested
// export size and rate whenever a save starts; every choice is announced as
// "userShowExportOptions".
KavroApp.createClass("grandchild", "KavroUIExportDropDown", function (TKA) {
    "use strict";
    var Base = TKA.KavroUIBaseDropDown;
    var $ = window.jQuery;
    function k() { return TKA.KavroPlayerConstants; }
    function label(path, english) {
        var value = TKA.localize(path, TKA._PLAYER_PLUGIN_NAME);
        return value !== path ? value : english;
    }
    function number(key) { return Number(TKA.SynchronousChannel().getValue(key)) || 0; }

    var ExportDropDown = Base.extend({
        init: function (element, options) {
            Base.prototype.init.call(this, element, options);
            $(this._element).prepend($('<label class="dropdown-label"></label>').text(label("QUALITY", "Quality")));
        },
        initializeListeners: function () {
            this.subscribe(k().MODEL_START_CLIP_SAVE, this.rebuild);
            this.subscribe(k().START_SAVE_STORYBOARD, this.rebuild);
        },
        isStory: function () {
            if (this.options && this.options.story !== undefined) return !!this.options.story;
            return TKA.getPluginName() === TKA._STORY_PLUGIN_NAME;
        },
        rebuild: function () {
            var h = number("EXPORT_FRAME_HEIGHT"), w = number("EXPORT_FRAME_WIDTH");
            var scale = number("EXPORT_FRAME_SCALE"), rate = number("EXPORT_FRAME_RATE");
            var fps = rate > 0 ? Math.round(scale / rate) : 0;
            var unit = label("FPS", "fps");
            var options = [{value: k().SOURCE_KEY, label: ExportDropDown.sourceLabel(w, h) + " - " + fps + " " + unit}];
            if (!this.isStory() && (h > 1080 || (h === 1080 && fps !== 30)))
                options.push({value: k().RECOMMENDED_KEY,
                              label: TKA.markup("<b>1080p - 30 " + TKA.escapeHtml(unit) + "</b>")});
            options.push({value: k().CUSTOM_KEY, label: label("CUSTOM", "Custom")});
            this.setOptions(options);
            TKA.publish(k().DISPLAY_EXPORT_OPTIONS, {selected_option: k().SOURCE_KEY});
        },
        onSelect: function (value) {
            if (value === k().RECOMMENDED_KEY)
                TKA.publish(k().CHANGE_EXPORT_OPTIONS, {height: 1080, width: 1920, scale: 30000, rate: 1001});
            TKA.publish(k().DISPLAY_EXPORT_OPTIONS, {selected_option: value});
        }
    });
    // The name of a source size: 4k (4:3) for 4000 wide, 4k (16:9) from 3000,
    // 2.7k from 2700, else the height and "p".
    ExportDropDown.sourceLabel = function (w, h) {
        if (w === 4000) return "4k (4:3)";
        if (w >= 3000) return "4k (16:9)";
        if (w >= 2700) return "2.7k";
        return h + "p";
    };
    return ExportDropDown;
});
