// KavroPlayerController: the player page's controller. It makes the page's
// view (KavroPlayerView) and its models in the order alert, player, share,
// identity; once each has reported ready the host controller builds the
// page's components from the placeholders and publishes PLUGIN_READY, on
// which the components wire their mouse and input handlers. A model whose
// module the page does not hold is left out and counted as ready, so that
// the page starts with whatever modules its bundles carry.
KavroApp.createClass("child", "KavroPlayerController", function (TKA) {
    var Base = TKA.KavroController;
    var MODELS = [
        ["alert", "KavroAlertModel"],
        ["player", "KavroPlayerModel"],
        ["share", "KavroShareModel"],
        ["identity", "KavroIdentityModel"]
    ];
    return Base.extend({
        _dependencies: {KavroAlertModel: false, KavroPlayerModel: false, KavroPlayerView: false,
                        KavroShareModel: false, KavroIdentityModel: false},
        initializeViews: function () {
            this._views.player = new TKA.KavroPlayerView();
        },
        initializeModels: function () {
            this.makeModels(MODELS);
        }
    });
});
