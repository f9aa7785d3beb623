// KavroAnalytics: sends one event through the host, as the event name and
// its attributes as JSON text (Interop().sendAnalytic).
KavroApp.createClass("base", "KavroAnalytics", function (TKA) {
    return TKA.KavroObject.extend({
        // Returns: whether the host took the event.
        send: function (event, attributes) {
            var interop = TKA.Interop();
            if (!interop.offers("sendAnalytic")) return false;
            interop.sendAnalytic(event, JSON.stringify(attributes || {}));
            return true;
        }
    });
});
