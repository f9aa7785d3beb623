// KavroUIStoryReset: "START OVER" asks the story model to clear the story
// (through the clear confirmation when the storyboard holds moments).
KavroApp.createClass('child', 'KavroUIStoryReset', function(TKA) {
    var Base = TKA.KavroUIBaseComponent;
    return Base.extend({
        htmlPrefix: 'qrc-storyteller:/kavro/html/',
        eventsOfInterest: ['click'],
        template: function() { return {START_OVER: TKA.localize('PLUGIN_LABELS.START_OVER')}; },
        initializeListeners: function() {
            ['userPreviewStoryboard', 'userOpenMoment', 'userOpenBumpers'].forEach(
                function(t) { this.subscribe(t, this.hide); }, this);
            ['userPauseStoryboard', 'userCloseMoment', 'userApplyMomentChanges', 'userCloseBumpers'].forEach(
                function(t) { this.subscribe(t, this.show); }, this);
        },
        onClick: function() { this.publish('userClearSourceBin', {}); }
    });
});
