// KavroAnalyticsCommon: the reports every page makes: page views, switches
// between plug-ins (SWITCH_APP) and menu clicks.
KavroApp.createClass("child", "KavroAnalyticsCommon", function (TKA) {
    var Base = TKA.KavroAnalytics;
    return Base.extend({
        init: function () {
            var self = this;
            var k = TKA.KavroAnalyticsConstants || {};
            this._handles = [
                TKA.subscribe(TKA._k.SWITCH_APP, function (data) {
                    self.send(k.APP_SWITCH || "app_switch", {from: TKA.getPluginName(), target: data && data.target});
                }),
                TKA.subscribe(TKA._k.CLICK_MENU, function (data) {
                    self.send(k.MENU_CLICK || "menu_click", {item: data && data.action && data.action.objectName});
                })
            ];
        },
        pageView: function (page) {
            this.send((TKA.KavroAnalyticsConstants || {}).PAGE_VIEW || "page_view", {page: page || TKA.getPluginName()});
        }
    });
});
