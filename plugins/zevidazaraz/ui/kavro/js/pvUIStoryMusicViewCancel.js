// KavroUIStoryMusicViewCancel: leaves the music view without changing the
// story's song.
KavroApp.createClass('child', 'KavroUIStoryMusicViewCancel', function(TKA) {
    var Base = TKA.KavroUIBaseComponent;
    return Base.extend({
        htmlPrefix: 'qrc-storyteller:/kavro/html/',
        eventsOfInterest: ['click'],
        template: function() { return {CANCEL: TKA.localize('BUTTON_LABELS.CANCEL')}; },
        initializeListeners: function() {
            this.subscribe('userPreviewStoryboard', this.hide);
            this.subscribe('userPauseStoryboard', this.show);
        },
        onClick: function() { this.publish('userSelectTrack', {view: '.YSEditView', cancel: true}); }
    });
});
