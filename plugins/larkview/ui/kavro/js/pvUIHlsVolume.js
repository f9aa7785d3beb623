// KavroUIHlsVolume: the volume slider, 0 to 100 (50 at first); a change
// publishes the normalized volume.
KavroApp.createClass("child", "KavroUIHlsVolume", function (TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroUIBaseComponent;
    return Base.extend({
        // Its markup is the placeholder's own, in the page.
        templateFile: false,
        wireEvents: function () {
            Base.prototype.wireEvents.call(this);
            $(this._element).find("input[type=range]").on("change input", function () {
                TKA.publish(TKA.KavroHlsConstants.SET_VOLUME, {normalized_volume: Number(this.value) / 100});
            });
        }
    });
});
