// KavroUIStoryEditView: the storyteller's main layout (source bin, player
// frame, song line, storyboard, waveform, ruler and outro box, with the
// music view's track list and song panel beside them). Which view shows is
// a class of the page's body, switched here: "YSEditViewWrapper",
// "YSMusicViewWrapper" or "YSAdvancedViewWrapper" (the moment editor).
KavroApp.createClass('grandchild', 'KavroUIStoryEditView', function(TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroUIBaseComponent;
    var EDIT = 'YSEditViewWrapper', MUSIC = 'YSMusicViewWrapper', ADVANCED = 'YSAdvancedViewWrapper';
    function state() { return TKA.KavroStoryState; }
    function body() { return $(window.document.body); }
    return Base.extend({
        htmlPrefix: 'qrc-storyteller:/kavro/html/',
        template: function() { return {VIDEOS: TKA.localize('PLUGIN_LABELS.VIDEOS')}; },
        init: function(element, options) {
            this._music = null;
            this._storyboard = null;
            this._previewing = false;
            this._songPanelShown = false;
            Base.prototype.init.call(this, element, options);
            TKA.createComponents(this._element);
            var self = this;
            $(this._element).on('click', '.KavroJSSongTitle', function() { self.onSongTitle(); });
        },
        initializeListeners: function() {
            this.subscribe('modelPublishMusic', function(music) {
                this._music = music;
                var track = music && music.getCurrentTrack ? music.getCurrentTrack() : null;
                if (track)
                    this.setText('.KavroJSSongTitle, .music-song-title', track.title);
            });
            this.subscribe('storyboardModelReady', function(ops) { this._storyboard = ops; });
            this.subscribe('userSelectTrack', this.onSelectTrack);
            this.subscribe('userOpenMoment', function() {
                body().removeClass(EDIT).addClass(ADVANCED);
                this.hide();
            });
            this.subscribe('userCloseMoment', this.closeMoment);
            this.subscribe('userApplyMomentChanges', this.closeMoment);
            this.subscribe('userOpenBumpers', this.hide);
            this.subscribe('userCloseBumpers', function() {
                this.show();
                var outro = state() ? state().getSelectedOutroId() : -1;
                $(this._element)
                    .find('.music-wrapper.YSEditView .bumper-padded')
                    .toggleClass('has-bumper', outro !== -1);
            });
            this.subscribe('userPreviewStoryboard', function() { this._previewing = true; });
            this.subscribe('userPauseStoryboard', function() { this._previewing = false; });
        },
        closeMoment: function() {
            body().removeClass(ADVANCED).addClass(EDIT);
            this.show();
        },
        onSelectTrack: function(data) {
            if (!data)
                return;
            if (data.view === '.YSEditView')
                body().removeClass(MUSIC).addClass(EDIT);
            else if (data.view === '.YSMusicView')
                body().removeClass(EDIT).addClass(MUSIC);
            if (data.catalog_id !== undefined && !this._songPanelShown) {
                this._songPanelShown = true;
                $(this._element).find('.music-wrapper.YSMusicView').removeClass('hidden');
            }
        },
        onSongTitle: function() {
            if (this._previewing)
                return;
            var order = this._storyboard && this._storyboard.getMomentsOrder ? this._storyboard.getMomentsOrder() : [];
            if (order && order.length) {
                this.publish('userSelectTrack', {view: '.YSMusicView'});
                TKA.KavroUIStoryMusicButton.reportSelectMusic();
            } else {
                this.publish('userSelectTrack', {view: 'YSNoMomentsView'});
            }
        }
    });
});
