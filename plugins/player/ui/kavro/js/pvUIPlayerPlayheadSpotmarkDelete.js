// KavroUIPlayerPlayheadSpotmarkDelete: a spotmark marker's delete button; a
// click asks for the spotmark's removal and takes the button away.
KavroApp.createClass("grandchild", "KavroUIPlayerPlayheadSpotmarkDelete", function (TKA) {
    var $ = window.jQuery;
    return TKA.KavroUIBaseComponent.extend(TKA.KavroUIPlayerPlayheadSpotmark.placedMembers).extend({
        init: function (element, options) {
            TKA.KavroUIBaseComponent.prototype.init.call(this, element, options);
            this.wireEvents();
        },
        onClick: function (e) {
            e.stopPropagation();
            this.publish("userRemoveSpotmark", {kumi: this.options.kumi, tagValue: this.options.value});
            this.destroy();
            $(this._element).remove();
        }
    });
});
