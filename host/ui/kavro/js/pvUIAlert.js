// KavroUIAlert: one alert, its title and body as text, one button per call
// to action (USER_CLICK_ALERT_CTA {"alert", "cta"}).
KavroApp.createClass("child", "KavroUIAlert", function (TKA) {
    var Base = TKA.KavroUIBaseComponent;
    var $ = window.jQuery;
    return Base.extend({
        templateFile: false,
        defaultTemplate: '<div class="alert-title"></div><div class="alert-body"></div><div class="alert-actions"></div>',
        setAlert: function (alert) {
            var L = TKA.KavroAlertLookup;
            var self = this;
            this.alert = alert;
            this.setText(".alert-title", L.title(alert));
            this.setText(".alert-body", L.body(alert));
            var box = $(this._element).find(".alert-actions").empty();
            L.actions(alert).forEach(function (cta) {
                $('<button class="alert-cta"></button>').text(String(cta.label || cta.title || "")).on("click", function () {
                    TKA.publish(TKA._k.USER_CLICK_ALERT_CTA, {alert: self.alert, cta: cta}, true);
                }).appendTo(box);
            });
        }
    });
});
