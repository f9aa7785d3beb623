// KavroLoginController: makes the login page's model and view; the page's
// components are made once both have reported ready.
KavroApp.createClass("child", "KavroLoginController", function (TKA) {
    return TKA.KavroController.extend({
        _dependencies: {KavroLoginModel: false, KavroLoginView: false},
        initializeViews: function () { this._views.login = new TKA.KavroLoginView(); },
        initializeModels: function () { this._models.login = new TKA.KavroLoginModel(); }
    });
});
