// KavroUIManualEditToolButton: what the moment editor's toolbar buttons
// share. A button reads its switch from the host's MANUAL_EDIT value once
// (a switched-off tool is hidden for good), carries "is-selected" while
// "manualEditActionSelect" names its action, and publishes that topic when
// clicked (buttons without an action change nothing). Buttons marked
// hiddenForStills hide themselves when the opened moment is a still photo;
// the slip button also when the moment cannot be slipped.
//
// A subclass sets icon, labelKey, tipKey (the label when absent),
// switchName, action and hiddenForStills.
KavroApp.createClass("base", "KavroUIManualEditToolButton", function (TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroUIBaseComponent;
    var ToolButton = Base.extend({
        htmlPrefix: "qrc-storyteller:/kavro/html/",
        templateName: function () { return "pvUIManualEditToolButton.html"; },
        icon: "",
        labelKey: "",
        tipKey: null,
        switchName: "",
        action: null,
        hiddenForStills: false,
        eventsOfInterest: ["click"],
        template: function () {
            return {ICON: this.icon, LABEL: TKA.localize(this.labelKey),
                    TIP: TKA.localize(this.tipKey || this.labelKey)};
        },
        initializeListeners: function () {
            this._model = null;
            this._switchedOff = !ToolButton.switchOn(this.switchName);
            if (this._switchedOff) this.hide();
            this.subscribe("manualEditActionSelect", function (data) {
                $(this._element).toggleClass("is-selected", !!(this.action && data && data.action === this.action));
            });
            if (this.hiddenForStills) {
                this.subscribe("manualEditModelReady", function (model) {
                    this._model = model;
                    this.showForMoment();
                });
                this.subscribe("userOpenMoment", this.showForMoment);
            }
            this.initializeButton();
        },
        initializeButton: function () {},
        moment: function () { return this._model ? this._model.getMoment() : null; },
        offeredFor: function (moment) { return !ToolButton.isStill(moment); },
        showForMoment: function () {
            if (this._switchedOff) return;
            if (this.offeredFor(this.moment())) this.show();
            else this.hide();
        },
        payload: function () { return {action: this.action}; },
        onClick: function () {
            if (!this.action) return;
            this.publish("manualEditActionSelect", this.payload());
        }
    });
    // The host's switches of the moment editor's tools; a missing value or
    // switch counts as on.
    ToolButton.switchOn = function (name) {
        var switches = TKA.SynchronousChannel ? TKA.SynchronousChannel().getValue("MANUAL_EDIT") : undefined;
        if (typeof switches === "string") {
            try {
                switches = JSON.parse(switches);
            } catch (e) {
                switches = null;
            }
        }
        return !(switches && typeof switches === "object" && switches[name] === false);
    };
    ToolButton.isStill = function (moment) {
        var subtype = moment ? moment.subtype : null;
        return subtype === TKA._k.MEDIA_STILL || subtype === TKA._k.MEDIA_EXPORT;
    };
    return ToolButton;
});
