// KavroCameraController: the devices page's controller. It makes the camera
// view and the models; once all of them have reported ready the host
// controller builds the page's components. Each time the host shows the
// page, the view has the show request (the host view's own connection) and
// the controller then asks the host menu for the device entries.
KavroApp.createClass("child", "KavroCameraController", function (TKA) {
    var Base = TKA.KavroController;
    return Base.extend({
        _dependencies: {KavroAlertModel: false, KavroCameraModel: false, KavroCameraView: false,
                        KavroIdentityModel: false, KavroSoftwareModel: false},
        initializeViews: function () {
            this._views.camera = new TKA.KavroCameraView();
        },
        initializeModels: function () {
            this._models.alert = new TKA.KavroAlertModel();
            this._models.base = new TKA.KavroModel();
            this._models.camera = new TKA.KavroCameraModel();
            this._models.identity = new TKA.KavroIdentityModel();
            this._models.software = new TKA.KavroSoftwareModel();
        },
        initializeListeners: function () {
            var plugin = TKA.getPluginObject();
            if (plugin && plugin.onPluginShow && plugin.onPluginShow.connect)
                plugin.onPluginShow.connect(function () { TKA.Menu().setDeviceMenuOptions(); });
        },
        start: function () {
            Base.prototype.start.call(this);
            this.initializeListeners();
        }
    });
});
