// KavroAnalytics: sends one event through the host, as the event name and
// its attributes as JSON text (Interop().sendAnalytic).
KavroApp.createClass("base", "KavroAnalytics", function (TKA) {
    return TKA.KavroObject.extend({
        send: function (event, attributes) {
            var interop = TKA.Interop();
            var text = JSON.stringify(attributes || {});
            if (interop && typeof interop.sendAnalytic === "function") return interop.sendAnalytic(event, text), true;
            var app = window.qkavroapp;
            if (app && typeof app.sendAnalytic === "function") return app.sendAnalytic(event, text), true;
            return false;
        }
    });
});
