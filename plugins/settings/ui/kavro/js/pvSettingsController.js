// KavroSettingsController: the settings page's controller. It makes the
// view and the alert, identity and settings models; once each has reported
// ready the host controller builds the page's components.
KavroApp.createClass("child", "KavroSettingsController", function (TKA) {
    var Base = TKA.KavroController;
    return Base.extend({
        _dependencies: {KavroAlertModel: false, KavroIdentityModel: false, KavroSettingsModel: false,
                        KavroSettingsView: false},
        initializeViews: function () {
            this._views.settings = new TKA.KavroSettingsView();
        },
        initializeModels: function () {
            this._models.alert = new TKA.KavroAlertModel();
            this._models.identity = new TKA.KavroIdentityModel();
            this._models.settings = new TKA.KavroSettingsModel();
        }
    });
});
