// KavroStoryController: the storyteller page's controller. It makes the
// page's view (KavroStoryView) and its models in the order alert, preview,
// story, storyboard, music, share, identity, manual edit, outro; once each
// has reported ready the host controller builds the page's components from
// the placeholders and publishes PLUGIN_READY. A model whose module the page
// does not hold is left out and counted as ready, so that the page starts
// with whatever modules its bundles carry.
KavroApp.createClass("child", "KavroStoryController", function (TKA) {
    var Base = TKA.KavroController;
    var MODELS = [
        ["alert", "KavroAlertModel"],
        ["preview", "KavroStoryPreviewModel"],
        ["story", "KavroStoryModel"],
        ["storyboard", "KavroStoryboardModel"],
        ["music", "KavroStoryMusicModel"],
        ["share", "KavroShareModel"],
        ["identity", "KavroIdentityModel"],
        ["manualEdit", "KavroManualEditModel"],
        ["bumpers", "KavroBumpersModel"]
    ];
    return Base.extend({
        _dependencies: {KavroAlertModel: false, KavroShareModel: false, KavroStoryModel: false,
                        KavroStoryMusicModel: false, KavroStoryPreviewModel: false, KavroStoryboardModel: false,
                        KavroStoryView: false, KavroIdentityModel: false, KavroManualEditModel: false,
                        KavroBumpersModel: false},
        initializeViews: function () {
            this._views.story = new TKA.KavroStoryView();
        },
        initializeModels: function () {
            this.makeModels(MODELS);
        }
    });
});
