// KavroUIManualEditEnhance: the colour panel. Five inputs from -100 to 100
// map to effect values through three points (the values at -100, 0 and
// 100 in the inputs' data attributes); warmth becomes red, green and blue
// gains. Every change publishes "userChangeMomentImageSettings"; on show
// the inputs take the moment's stored values.
KavroApp.createClass("child", "KavroUIManualEditEnhance", function (TKA) {
    var $ = window.jQuery;
    var Panel = TKA.KavroUIManualEditPanel;
    var INPUTS = ["brightness", "vibrance", "warmth", "contrast", "shadows"];
    function points(input) {
        return {a: Number(input.getAttribute("data-min")), c: Number(input.getAttribute("data-mid")),
                b: Number(input.getAttribute("data-max"))};
    }
    var Enhance = Panel.extend({
        action: "manualEditEnhance",
        scrubOnShow: true,
        eventsOfInterest: ["change"],
        template: function () {
            var t = function (key) { return TKA.localize("MOMENT_EDIT." + key); };
            return {BRIGHTNESS: t("ENHANCE_BRIGHTNESS"), VIBRANCE: t("ENHANCE_VIBRANCE"), WARMTH: t("ENHANCE_WARMTH"),
                    CONTRAST: t("ENHANCE_CONTRAST"), SHADOWS: t("ENHANCE_SHADOWS")};
        },
        input: function (name) { return this._element.querySelector("input[name=" + name + "]"); },
        valueOf: function (name) {
            var input = this.input(name);
            return Enhance.toEffect(Number(input.value), points(input));
        },
        onChange: function (e) {
            var target = e && e.target;
            if (!target || INPUTS.indexOf(target.name) < 0) return;
            var values = {};
            var self = this;
            INPUTS.forEach(function (name) { values[name] = self.valueOf(name); });
            values.warmth = Enhance.warmthToGains(values.warmth);
            this.showInput(target);
            this.publish("userChangeMomentImageSettings", values);
        },
        // The knob's span from the midpoint in the accent colour and the
        // value label.
        showInput: function (input) {
            var v = Number(input.value);
            var knob = 50 + v / 2;
            var lo = Math.min(50, knob), hi = Math.max(50, knob);
            var grey = "rgba(102, 102, 102, 0.2)";
            input.style.background = v === 0 ? grey :
                "linear-gradient(to right, " + grey + " " + lo + "%, #009fdf " + lo + "%, #009fdf " + hi + "%, " +
                    grey + " " + hi + "%)";
            $(input).closest(".enhance-control").find(".enhance-value").text(String(v));
        },
        onShow: function () {
            var stored = {
                brightness: this.effect("enhance_brightness").amount,
                vibrance: this.effect("enhance_vibrance").amount,
                contrast: this.effect("enhance_contrast").amount,
                shadows: this.effect("enhance_shadows").amount
            };
            var warmth = this.effect("enhance_warmth");
            var red = warmth.rgain === undefined ? 1 : warmth.rgain;
            var blue = warmth.bgain === undefined ? 1 : warmth.bgain;
            stored.warmth = (red - blue + 0.5) * 2;
            var self = this;
            INPUTS.forEach(function (name) {
                var input = self.input(name);
                var s = stored[name] === undefined ? 1 : Number(stored[name]);
                input.value = String(Math.round(Enhance.toInput(s, points(input))));
                self.showInput(input);
            });
        }
    });
    // Input value v (-100 to 100) to the effect value through a, c, b.
    Enhance.toEffect = function (v, pt) {
        return v >= 0 ? pt.c + (pt.b - pt.c) * v / 100 : pt.a + (pt.c - pt.a) * (v + 100) / 100;
    };
    // A stored effect value back to the input's scale.
    Enhance.toInput = function (s, pt) {
        return s >= pt.c ? 100 * (s - pt.c) / (pt.b - pt.c) : -100 + 100 * (s - pt.a) / (pt.c - pt.a);
    };
    Enhance.warmthToGains = function (w) {
        return {red: Math.min(0.5 + w / 2, 1), green: w <= 1 ? 0.75 + w / 4 : 1.25 - w / 4,
                blue: Math.min(1.5 - w / 2, 1)};
    };
    return Enhance;
});
