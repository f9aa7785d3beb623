// KavroUIStorySaveButton: "Save" starts the save and share flow of the
// story; it is disabled while the storyboard is empty.
KavroApp.createClass('child', 'KavroUIStorySaveButton', function(TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroUIBaseComponent;
    return Base.extend({
        htmlPrefix: 'qrc-storyteller:/kavro/html/',
        eventsOfInterest: ['click'],
        template: function() {
            return {SAVE: TKA.localize('BUTTON_LABELS.SAVE'), SAVE_LABEL: TKA.localize('BUTTON_LABELS.SAVE_LABEL')};
        },
        initializeListeners: function() {
            this.subscribe('userPreviewStoryboard', this.hide);
            this.subscribe('userPauseStoryboard', this.show);
            this.subscribe('userUpdateStoryboard', function(update) {
                var empty = !update || !update.moments || !update.moments.length;
                $(this._element).find('button').toggleClass('button-disabled', empty);
            });
        },
        onClick: function() {
            if ($(this._element).find('button').hasClass('button-disabled'))
                return;
            this.publish('userStartSaveStoryboard', {});
        }
    });
});
