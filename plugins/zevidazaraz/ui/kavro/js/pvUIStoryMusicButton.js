// KavroUIStoryMusicButton: the action bar's "Change Music" button. It
// counts the board's moments from the add and remove topics; with none it
// asks for the no-moments notice, otherwise it opens the music view.
KavroApp.createClass('child', 'KavroUIStoryMusicButton', function(TKA) {
    var Base = TKA.KavroUIBaseComponent;
    // The story analytics instance, shared by the story model through its
    // published media operations.
    var storyAnalytics = null;
    TKA.subscribe('modelPublishMedia', function(ops) {
        if (ops && typeof ops.getStoryAnalytics === 'function')
            storyAnalytics = ops.getStoryAnalytics();
    });
    function reportSelectMusic() {
        if (storyAnalytics && typeof storyAnalytics.selectMusic === 'function')
            storyAnalytics.selectMusic();
    }
    var Button = Base.extend({
        htmlPrefix: 'qrc-storyteller:/kavro/html/',
        eventsOfInterest: ['click'],
        template: function() { return {MUSIC_LABEL: TKA.localize('BUTTON_LABELS.MUSIC_LABEL')}; },
        init: function(element, options) {
            this._moments = 0;
            Base.prototype.init.call(this, element, options);
        },
        initializeListeners: function() {
            this.subscribe('userPreviewStoryboard', this.hide);
            this.subscribe('userPauseStoryboard', this.show);
            this.subscribe('userAddMoment', function() { this._moments++; });
            this.subscribe('userRemoveMoment', function() { this._moments = Math.max(0, this._moments - 1); });
            this.subscribe('userResetZevidazaraz', function(data) {
                if (data && data.confirmed)
                    this._moments = 0;
            });
        },
        onClick: function() {
            if (this._moments <= 0) {
                this.publish('userSelectTrack', {view: 'YSNoMomentsView'});
                return;
            }
            this.publish('userSelectTrack', {view: '.YSMusicView'});
            reportSelectMusic();
        }
    });
    Button.reportSelectMusic = reportSelectMusic;
    return Button;
});
