// KavroUIPlayerPlayheadSpotmark: one spotmark's marker on the scrub bar,
// holding its delete button. A click names the spotmark to the page
// ("userClickedSpotmark"); the marker goes when its spotmark is removed.
//
// KavroUIPlayerPlayheadSpotmark.leftOffset(position) is the place of both
// marker classes: percent with two decimals, rounded down, drawn in by up
// to one point at either end in steps of 0.1 point per 5 percent, so that
// the marker meets the centre of the range input's thumb.
KavroApp.createClass("child", "KavroUIPlayerPlayheadSpotmark", function (TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroUIBaseComponent;

    function leftOffset(position) {
        var p = Math.floor(10000 * Number(position)) / 100;
        p = p + (10 - Math.floor(p / 5)) * 0.1;
        return Number(p.toFixed(2)) + "%";
    }

    // The members both marker classes share: the template handed over by
    // the scrub bar, placed at the spotmark's position.
    var placed = {
        eventsOfInterest: ["click"],
        templateText: function () { return this.options.template || ""; },
        template: function () { return {}; },
        render: function () {
            Base.prototype.render.call(this);
            var first = this._element.firstElementChild;
            if (first) first.style.left = leftOffset(this.options.position);
            return this;
        }
    };

    var Component = Base.extend(placed).extend({
        init: function (element, options) {
            Base.prototype.init.call(this, element, options);
            this.value = this.options.value;
            var holder = window.document.createElement("div");
            holder.className = "KavroUIPlayerPlayheadSpotmarkDelete " + (this.options.deleteName || "");
            this._element.appendChild(holder);
            this.appendChildMolecule("KavroUIPlayerPlayheadSpotmarkDelete", holder, {
                value: this.value, position: this.options.position, kumi: this.options.kumi,
                template: this.options.deleteTemplate
            });
            this.wireEvents();
        },
        initializeListeners: function () {
            var self = this;
            var handle = this.subscribe("userRemoveSpotmark", function (data) {
                if (!data || Number(data.tagValue) !== Number(self.value)) return;
                handle.remove();
                self.destroy();
                $(self._element).remove();
            });
        },
        onClick: function (e) {
            if ($(e.target).closest(".spotmark-marker-delete").length) return;
            this.publish("userClickedSpotmark", {selectedTag: this.value});
        }
    });
    Component.placedMembers = placed;
    Component.leftOffset = leftOffset;
    Component.isSequence = function (source) {
        return !!source && (source.type === "timelapse" || source.type === "burst");
    };
    return Component;
});
