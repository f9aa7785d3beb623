// KavroUIMediaSizeSlider: the thumbnail size, a range from 1 to 100 (100 at
// first) whose change publishes "userZoomMedia" with
// {"normalized_thumb_size": value / 100}. The host menu's large, medium and
// small thumbnail items move it to 100, 50 and 15 and publish the same.
KavroApp.createClass("child", "KavroUIMediaSizeSlider", function (TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroUIBaseComponent;
    var MENU_SIZES = {LARGE_THUMB: 1, MEDIUM_THUMB: 0.5, SMALL_THUMB: 0.15};
    return Base.extend({
        htmlPrefix: "qrc-media:/kavro/html/",
        eventsOfInterest: ["change"],
        componentId: function () { return this._element.id || this.name; },
        template: function () { return {ID: this.componentId() + "RangeInput"}; },
        input: function () { return this._element.querySelector("input[type=range]"); },
        initializeListeners: function () {
            this.subscribe(TKA._k.CLICK_MENU, function (data) {
                var name = data && data.action ? data.action.objectName : undefined;
                if (!MENU_SIZES.hasOwnProperty(name)) return;
                this.input().value = String(Math.round(MENU_SIZES[name] * 100));
                this.publishSize(MENU_SIZES[name]);
            });
        },
        onChange: function () { this.publishSize(Number(this.input().value) / 100); },
        publishSize: function (size) {
            this.publish(TKA.KavroMediaConstants.USER_ZOOM_MEDIA, {normalized_thumb_size: size}, true);
        }
    });
});
