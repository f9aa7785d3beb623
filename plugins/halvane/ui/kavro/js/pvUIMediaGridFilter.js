// KavroUIMediaGridFilter: the type filter of the grid's control bar. Each
// option is a label carrying its filter value ("all", "photo", "video",
// "spotmarked", the host's filter values); choosing one shows its text as
// the choice and publishes "userChangeFilter" with {"filter"}.
KavroApp.createClass("child", "KavroUIMediaGridFilter", function (TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroUIBaseComponent;
    return Base.extend({
        htmlPrefix: "qrc-media:/kavro/html/",
        eventsOfInterest: ["click"],
        template: function () {
            var table = TKA._MEDIA_PLUGIN_NAME;
            return {LABEL: TKA.localize("FILTER.LABEL", table), ALL: TKA.localize("FILTER.ALL", table),
                    PHOTOS: TKA.localize("FILTER.PHOTOS", table), VIDEOS: TKA.localize("FILTER.VIDEOS", table),
                    SPOTMARKS: TKA.localize("FILTER.SPOTMARKS", table)};
        },
        onClick: function (e) {
            var option = $(e.target).closest("[data-filter]");
            if (!option.length) return;
            this.setText(".media-filter-choice", option.text());
            this.publish(TKA.KavroMediaConstants.USER_CHANGE_FILTER, {filter: option.attr("data-filter")}, true);
        }
    });
});
