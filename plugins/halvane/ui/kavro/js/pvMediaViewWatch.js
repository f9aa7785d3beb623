// KavroMediaViewWatch: what the grid's controls and empty states need to
// know of the media: the getters last published on "modelPushMedia" and the
// view last chosen on "userChangeView" ("all_media" at first; other views
// than the three are not taken). watch(component, changed) subscribes the
// component and calls changed() after each; the watch's listLength()
// answers the number of items of the current view's unfiltered list, null
// before the first media or when the getter fails (failure(view, error)
// reports it).
KavroApp.createClass("base", "KavroMediaViewWatch", function (TKA) {
    var $ = window.jQuery;
    return {
        watch: function (component, changed, failure) {
            var k = $.extend({}, TKA._k, TKA.KavroMediaConstants);
            var views = [k.ALL_MEDIA, k.RECENTLY_ADDED, k.MONTARA_EXPORTS];
            var watch = {
                getters: null,
                view: k.ALL_MEDIA,
                listLength: function () {
                    if (!this.getters) return null;
                    try {
                        return this.getters[this.view]().length;
                    } catch (e) {
                        if (failure) failure(this.view, e);
                        return null;
                    }
                }
            };
            component.subscribe(k.MODEL_PUSH_MEDIA, function (getters) {
                if (getters && typeof getters === "object") watch.getters = getters;
                changed.call(component, k.MODEL_PUSH_MEDIA);
            });
            component.subscribe(k.USER_CHANGE_VIEW, function (data) {
                if (data && views.indexOf(data.view) >= 0) watch.view = data.view;
                changed.call(component, k.USER_CHANGE_VIEW);
            });
            return watch;
        }
    };
});
