// KavroHlsController: the HLS player page's controller. It makes the page's
// view and its model; once both have reported ready the host controller
// builds the components from the placeholders.
KavroApp.createClass("child", "KavroHlsController", function (TKA) {
    var Base = TKA.KavroController;
    return Base.extend({
        _dependencies: {KavroHlsView: false, KavroHlsModel: false},
        initializeViews: function () {
            this._views.hls = new TKA.KavroHlsView();
        },
        initializeModels: function () {
            this._models.hls = new TKA.KavroHlsModel();
        }
    });
});
