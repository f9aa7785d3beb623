// KavroUIManualEditFraming: the framing panel. Horizon, zoom, quarter turns
// and fisheye removal from its controls, panning by dragging the picture on
// the engine's drawing surface (only while the panel is shown). Every change
// publishes "userChangeMomentFraming"; on show the controls take the
// moment's stored framing and the zoom's maximum follows the source's
// height (480 lines allow no zoom).
KavroApp.createClass("child", "KavroUIManualEditFraming", function (TKA) {
    var $ = window.jQuery;
    var Panel = TKA.KavroUIManualEditPanel;
    var ZOOM_BASE_LINES = 480;
    var Framing = Panel.extend({
        action: "manualEditFraming",
        scrubOnShow: true,
        eventsOfInterest: ["change", "click"],
        template: function () {
            return {ROTATE: TKA.localize("MOMENT_EDIT.FRAMING_ROTATE"),
                    REMOVE_FISHEYE: TKA.localize("MOMENT_EDIT.FRAMING_REMOVE_FISHEYE")};
        },
        initializePanel: function () {
            this.h = 0;
            this.q = 0;
            this.z = 1;
            this.x = 0;
            this.y = 0;
            this.removeFisheye = false;
            this._dragging = false;
            this._last = null;
            this._surfaceBound = false;
        },
        input: function (name) { return this._element.querySelector("input[name=" + name + "]"); },
        fisheyeBox: function () { return this._element.querySelector("#remove_fisheye"); },
        onChange: function (e) {
            var t = e && e.target;
            if (!t) return;
            if (t.name === "horizon") {
                this.h = Number(t.value);
            } else if (t.name === "zoom") {
                this.z = Number(t.value);
            } else if (t.id === "remove_fisheye") {
                this.removeFisheye = !!t.checked;
                this.publishFraming();
                return;
            } else {
                return;
            }
            this.limitPan();
            this.publishFraming();
        },
        onClick: function (e) {
            if (!$(e.target).closest(".framing-rotate").length) return;
            this.q = (this.q + 90) % 360;
            this.publishFraming();
        },
        limitPan: function () {
            var limit = 0.5 * (1 - 1 / this.z);
            this.x = Math.min(Math.max(this.x, -limit), limit);
            this.y = Math.min(Math.max(this.y, -limit), limit);
        },
        publishFraming: function () {
            this.publish("userChangeMomentFraming", {horizontal: this.x, removeFisheye: this.removeFisheye,
                                                     rotation: (this.q + this.h) % 360, vertical: this.y,
                                                     zoom: this.z});
        },
        surface: function () { return window.KavroOpenGL || null; },
        setSurfaceCursor: function (slot) {
            var s = this.surface();
            if (s && typeof s[slot] === "function") s[slot]();
        },
        bindSurface: function () {
            var s = this.surface();
            if (this._surfaceBound || !s) return;
            this._surfaceBound = true;
            var self = this;
            var on = function (signal, handler) {
                if (s[signal] && typeof s[signal].connect === "function")
                    s[signal].connect(function () { if (self.isVisible()) handler.apply(self, arguments); });
            };
            on("mouseEnter", function () { this.setSurfaceCursor("changeCursorOpenHandCursor"); });
            on("mouseLeave", function () { if (!this._dragging) this.setSurfaceCursor("restoreCursor"); });
            on("mousePress", function (x, y) {
                this._dragging = true;
                this._last = {x: x, y: y};
                this.setSurfaceCursor("changeCursorClosedHandCursor");
            });
            on("mouseRelease", function () {
                this._dragging = false;
                this.setSurfaceCursor("changeCursorOpenHandCursor");
            });
            on("mouseMove", function (x, y) { this.dragTo(x, y); });
        },
        // A move of the picture's drag to (x1, y1) in the surface's pixels.
        dragTo: function (x1, y1) {
            if (!this._dragging || !(this.z > 1) || !this._last) return;
            var frame = window.document.getElementById("ManualEditOpenGLContainer");
            var W = frame ? frame.offsetWidth : 0, H = frame ? frame.offsetHeight : 0;
            if (!(W > 0 && H > 0)) return;
            this.x += (this._last.x - x1) / (W * this.z);
            this.y += (this._last.y - y1) / (H * this.z);
            this._last = {x: x1, y: y1};
            this.limitPan();
            this.publishFraming();
        },
        onHide: function () {
            if (this._dragging) this.setSurfaceCursor("restoreCursor");
            this._dragging = false;
        },
        onShow: function () {
            this.bindSurface();
            var metadata = this._model && this._model.getMomentMetatada ? this._model.getMomentMetatada() : null;
            var height = metadata ? Number(metadata.height) : NaN;
            var maxZoom = height > 0 ? height / ZOOM_BASE_LINES : 1;
            var zoom = this.input("zoom");
            zoom.max = String(maxZoom);
            zoom.disabled = !(maxZoom > 1);
            var f = this.effect("framing");
            this.x = Number(f.horizontal) || 0;
            this.y = Number(f.vertical) || 0;
            this.z = f.zoom === undefined ? 1 : Number(f.zoom);
            this.removeFisheye = !!f.removeFisheye;
            var split = Framing.splitRotation(Number(f.rotation) || 0);
            this.q = split.quarter;
            this.h = split.horizon;
            this.input("horizon").value = String(this.h);
            zoom.value = String(this.z);
            this.fisheyeBox().checked = this.removeFisheye;
            this.publishFraming();
        }
    });
    // A rotation r split into a multiple of 90 and a rest within -45 to 45
    // whose sum is r; the quarter turn within 0 to 270.
    Framing.splitRotation = function (r) {
        var quarters = Math.round(r / 90);
        var horizon = r - quarters * 90;
        return {quarter: ((quarters * 90) % 360 + 360) % 360, horizon: horizon};
    };
    return Framing;
});
