// KavroMediaController: the media-library page's controller. It makes the
// page's view (KavroMediaView) and its models in the order alert, camera,
// identity, software, share, media; once each has reported ready the host
// controller builds the page's components from the placeholders. A model
// whose module this page does not hold is left out and counted as ready,
// so that the page works with whatever modules its bundle carries.
KavroApp.createClass("child", "KavroMediaController", function (TKA) {
    var Base = TKA.KavroController;
    var MODELS = [
        ["alert", "KavroAlertModel"],
        ["camera", "KavroCameraModel"],
        ["identity", "KavroIdentityModel"],
        ["software", "KavroSoftwareModel"],
        ["share", "KavroShareModel"],
        ["media", "KavroMediaModel2"]
    ];
    return Base.extend({
        _dependencies: {KavroAlertModel: false, KavroCameraModel: false, KavroIdentityModel: false,
                        KavroMediaModel2: false, KavroMediaView: false, KavroShareModel: false,
                        KavroSoftwareModel: false},
        initializeViews: function () {
            this._views.media = new TKA.KavroMediaView();
        },
        initializeModels: function () {
            this.makeModels(MODELS);
        }
    });
});
