// KavroAlertModel: the alerts of the alert service ("KavroAlertService"),
// announced as MODEL_ALERTS_UPDATE {"alerts"}; DisplayAlert opens the alert
// card, and the alert joins the list; a call to action goes back as
// AlertResponse.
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
            // The service sends a new alert only to be displayed ({"alert": {...}}),
            // not a new list: it joins the list here (in place of a kept alert with
            // its id), so that the header counts it.
            this.connectSignal(service, "DisplayAlert", function (text) {
                var parsed = TKA.parseJson(text);
                var alert = parsed && typeof parsed.alert === "object" ? parsed.alert : null;
                if (!alert) return;
                var L = TKA.KavroAlertLookup, id = L.id(alert);
                var kept = 0;
                while (kept < this.alerts.length && (id === "" || L.id(this.alerts[kept]) !== id)) ++kept;
                this.alerts[kept] = alert;
                TKA.publish(TKA._k.MODEL_ALERTS_UPDATE, {alerts: this.alerts});
                TKA.publish("modelDisplayAlert", {alert: alert});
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
