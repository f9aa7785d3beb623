// KavroUIStoryboardOutroBumper: the applied outro at the right end of the
// storyboard's row: its banner, a small ruler from ":00" to its length.
// It follows the story state at start and at every close of the chooser,
// and is shown (its element carrying "has-bumper") only while an outro is
// chosen. Moving the pointer over it shows that point of the outro
// ("userScrubBumper" {"position"} from 0 to 1), except during the story
// preview; positions go out on every other animation frame, against the
// box's rectangle measured at start and after window resizes (at most once
// per 100 ms).
KavroApp.createClass("child", "KavroUIStoryboardOutroBumper", function (TKA) {
    var $ = window.jQuery;
    var H = TKA.KavroUIBumpersHelpers;
    var RESIZE_MS = 100;
    var state = function () { return TKA.KavroStoryState || null; };

    return TKA.KavroUIBaseComponent.extend({
        htmlPrefix: "qrc-storyteller:/kavro/html/",
        init: function (element, options) {
            this.scrubbing = true;
            this._pointerX = 0;
            this._frame = null;
            this._frames = 0;
            this._rect = null;
            this._resizeTimer = null;
            TKA.KavroUIBaseComponent.prototype.init.call(this, element, options);
            this.update();
        },
        // The end label of a length in seconds: ":05", ":12".
        endLabel: function (seconds) {
            var s = Math.round(Number(seconds) || 0);
            return ":" + (s < 10 ? "0" + s : String(s));
        },
        update: function () {
            var s = state();
            var id = s ? Number(s.getSelectedOutroId()) : H.NO_BUMPER_ID;
            var chosen = id !== H.NO_BUMPER_ID;
            this._element.classList.toggle("has-bumper", chosen);
            if (!chosen) {
                this.hide();
                return;
            }
            this.setText(".outro-bumper-end", this.endLabel(s.getSelectedOutroDuration()));
            var banner = s.getSelectedOutroBanner();
            $(this._element).find(".outro-bumper-banner").attr("src", banner ? H.fileUrl(banner) : "");
            this.show();
            this.measure();
        },
        measure: function () {
            var box = this._element.querySelector(".outro-bumper");
            this._rect = box ? box.getBoundingClientRect() : null;
        },
        onPointer: function (e) {
            if (!this.scrubbing) return;
            this._pointerX = e.clientX;
            if (this._frame !== null) return;
            var self = this;
            this._frame = window.requestAnimationFrame(function () {
                self._frame = null;
                var publish = self._frames % 2 === 0;
                self._frames += 1;
                var r = self._rect;
                if (!publish || !r || !(r.right > r.left)) return;
                self.publish("userScrubBumper", {position: (self._pointerX - r.left) / (r.right - r.left)}, true);
            });
        },
        wireEvents: function () {
            if (this._wired) return;
            TKA.KavroUIBaseComponent.prototype.wireEvents.call(this);
            var self = this;
            $(this._element).on("mousemove", function (e) { self.onPointer(e); });
            $(window).on("resize", function () {
                if (self._resizeTimer !== null) return;
                self._resizeTimer = window.setTimeout(function () {
                    self._resizeTimer = null;
                    self.measure();
                }, RESIZE_MS);
            });
        },
        initializeListeners: function () {
            this.subscribe(TKA._k.PLUGIN_READY, this.update);
            this.subscribe("userCloseBumpers", this.update);
            this.subscribe("userPreviewStoryboard", function () { this.scrubbing = false; });
            this.subscribe("userPauseStoryboard", function () { this.scrubbing = true; });
        }
    });
});
