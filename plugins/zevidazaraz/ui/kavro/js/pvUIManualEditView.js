// KavroUIManualEditView: the moment editor. It opens over the edit view
// when the storyboard opens a moment ("userOpenMoment"), selects the opening
// tool once the manual-edit model has copied the moment (colour for a still
// photo or a moment that cannot be slipped, slip otherwise), and closes on
// Apply or Cancel. The host menu's moment-editing options are on while it
// is open.
KavroApp.createClass("child", "KavroUIManualEditView", function (TKA) {
    var Base = TKA.KavroUIBaseComponent;
    function setMenu(on) {
        var menu = TKA.Menu ? TKA.Menu() : null;
        if (menu && typeof menu.setMomentEditMenuOptions === "function") menu.setMomentEditMenuOptions(on);
    }
    return Base.extend({
        htmlPrefix: "qrc-storyteller:/kavro/html/",
        initializeListeners: function () {
            this._model = null;
            this.subscribe("manualEditModelReady", function (model) {
                this._model = model;
                this.publish("manualEditActionSelect", {action: this.openingTool(model.getMoment())});
            });
            this.subscribe("userOpenMoment", function () {
                this.show();
                setMenu(true);
            });
            var close = function () {
                this.hide();
                setMenu(false);
            };
            this.subscribe("userCloseMoment", close);
            this.subscribe("userApplyMomentChanges", close);
            this.hide();
            TKA.createComponents(this._element);
        },
        openingTool: function (moment) {
            var slip = TKA.KavroUIManualEditToolButton.switchOn("slip") &&
                       !TKA.KavroUIManualEditToolButton.isStill(moment) &&
                       TKA.KavroUIManualEditSlipBoard.canSlip(moment);
            return slip ? "manualEditSlip" : "manualEditEnhance";
        }
    });
});
