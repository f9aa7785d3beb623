// KavroUIManualEditPanel: what the moment editor's adjustment panels share.
// A panel shows itself when "manualEditActionSelect" names its tool
// (`action`) and hides otherwise; it hides when the editor opens, applies or
// cancels a moment, and keeps the manual-edit model's operations. A panel
// with scrubOnShow first asks the preview for the moment's frame again.
// onShow() loads the moment's stored values.
KavroApp.createClass("base", "KavroUIManualEditPanel", function (TKA) {
    var Base = TKA.KavroUIBaseComponent;
    return Base.extend({
        htmlPrefix: "qrc-storyteller:/kavro/html/",
        action: null,
        scrubOnShow: false,
        initializeListeners: function () {
            this._model = null;
            this.subscribe("manualEditModelReady", function (model) { this._model = model; });
            this.subscribe("manualEditActionSelect", function (data) {
                if (data && data.action === this.action) {
                    this.show();
                    if (this.scrubOnShow) this.publish("scrubManualMoment");
                    this.onShow(data);
                } else {
                    this.hide();
                    this.onHide();
                }
            });
            var close = function () {
                this.hide();
                this.onHide();
            };
            this.subscribe("userApplyMomentChanges", close);
            this.subscribe("userCloseMoment", close);
            this.subscribe("userOpenMoment", close);
            this.initializePanel();
            this.hide();
        },
        initializePanel: function () {},
        onShow: function () {},
        onHide: function () {},
        moment: function () { return this._model ? this._model.getMoment() : null; },
        // The moment's effect record of key, or an empty one.
        effect: function (key) {
            var m = this.moment();
            return (m && m.effects && m.effects[key]) || {};
        }
    });
});
