// KavroAlertModel: the alerts of the alert service ("KavroAlertService"),
// announced as MODEL_ALERTS_UPDATE {"alerts"}; DisplayAlert opens the alert
// card; a call to action goes back as AlertResponse.
KavroApp.createClass("child", "KavroAlertModel", function (TKA) {
    var Base = TKA.KavroModel;
    return Base.extend({
        init: function () {
            Base.prototype.init.call(this);
            this.alerts = [];
            var service = this.AlertServiceAPI();
            this.connectSignal(service, "UpdatedAlertList", function (text) {
                var list = TKA.parseJson(text);
                list = list && (Array.isArray(list) ? list : list.alerts);
                this.alerts = Array.isArray(list) ? list : [];
                TKA.publish(TKA._k.MODEL_ALERTS_UPDATE, {alerts: this.alerts});
            });
            this.connectSignal(service, "DisplayAlert", function (text) {
                var alert = TKA.parseJson(text);
                if (alert) TKA.publish("modelDisplayAlert", {alert: alert});
            });
            this.connectSignal(service, "DeleteAllAlertsInUI", function () {
                this.alerts = [];
                TKA.publish(TKA._k.MODEL_ALERTS_UPDATE, {alerts: []});
            });
            this.subscribe(TKA._k.USER_CLICK_ALERT_CTA, function (data) {
                var s = this.AlertServiceAPI();
                if (s && data) s.AlertResponse(JSON.stringify(data.alert || {}), JSON.stringify(data.cta || {}));
            });
            if (service && typeof service.AskForAlertList === "function") service.AskForAlertList();
            this.systemReady("KavroAlertModel");
        }
    });
});
