// KavroUIStoryboardClear: the "Clear" link above the storyboard. It is
// greyed while the board is empty and hidden during the preview; a click
// asks for the confirmation of clearing the board (the moments only).
KavroApp.createClass("child", "KavroUIStoryboardClear", function (TKA) {
    var K = TKA.KavroStoryConstants || {};
    var $ = window.jQuery;
    var Component = TKA.KavroUIBaseComponent.extend({
        htmlPrefix: "qrc-storyteller:/kavro/html/",
        eventsOfInterest: ["click"],
        template: function () { return {LABEL: TKA.localize ? TKA.localize("BUTTON_LABELS.CLEAR") : "Clear"}; },
        init: function (element, options) {
            TKA.KavroUIBaseComponent.prototype.init.call(this, element, options);
            $(this._element).addClass("is-disabled");
        },
        initializeListeners: function () {
            this._story = null;
            this.subscribe(K.MEDIA_MODEL_READY, function (story) { this._story = story || null; });
            this.subscribe(K.PREVIEW, this.hide);
            this.subscribe(K.PAUSE, this.show);
            this.subscribe(K.UPDATE_STORYBOARD, function (update) {
                var empty = !update || !Array.isArray(update.moments) || update.moments.length === 0;
                $(this._element).toggleClass("is-disabled", empty);
            });
        },
        onClick: function () {
            if ($(this._element).hasClass("is-disabled")) return;
            this.publish(K.CONFIRM_RESET, {confirmed: true, storyboard_only: true});
            var analytics = this._story && this._story.getStoryAnalytics ? this._story.getStoryAnalytics() : null;
            if (analytics && typeof analytics.resetStoryboard === "function") analytics.resetStoryboard();
        }
    });
    return Component;
});
