// KavroUIStoryMusicViewAdd: "Add to Video" makes the song picked in the
// music view the story's song: at once when the board's moments all fit,
// after the song-change confirmation when some would go. Undo brings the
// earlier song back without a confirmation.
KavroApp.createClass('child', 'KavroUIStoryMusicViewAdd', function(TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroUIBaseComponent;
    function state() { return TKA.KavroStoryState; }
    return Base.extend({
        htmlPrefix: 'qrc-storyteller:/kavro/html/',
        eventsOfInterest: ['click'],
        template: function() { return {ADD_TO_VIDEO: TKA.localize('BUTTON_LABELS.ADD_TO_VIDEO')}; },
        init: function(element, options) {
            this._picked = null;
            this._previous = null;
            this._hidden = 0;
            Base.prototype.init.call(this, element, options);
        },
        initializeListeners: function() {
            this.subscribe(TKA._k.PLUGIN_READY, this.drawState);
            this.subscribe('userSelectTrack', function(data) {
                if (!data || data.catalog_id === undefined || data.is_undo)
                    return;
                this._picked = data.catalog_id;
                this.drawState();
            });
            this.subscribe('userChangeTrack', function(data) {
                if (!data || data.song_id === undefined)
                    return;
                if (this._picked === null)
                    this._picked = data.song_id;
                if (this._previous === null)
                    this._previous = data.song_id;
            });
            this.subscribe(
                'storyboardHideExtaMoments', function(data) { this._hidden = (data && data.hiddenMomentsCount) || 0; });
            this.subscribe('userConfirmedChangeSong', this.changeSong);
            this.subscribe('userUndoAction', this.onUndo);
            this.subscribe('userResetZevidazaraz', function(data) {
                if (!data || !data.confirmed || data.storyboard_only)
                    return;
                this._picked = state() ? state().getDefaultSongId() : null;
            });
        },
        drawState:
            function() { $(this._element).find('button').toggleClass('button-disabled', this._picked === null); },
        onClick: function() {
            if (this._picked === null)
                return;
            if (this._hidden > 0)
                this.publish('confirmChangeSong', {hiddenMomentsCount: this._hidden});
            else
                this.changeSong();
        },
        changeSong: function() {
            if (this._picked === null)
                return;
            this.publish('userSelectTrack', {
                view: '.YSEditView',
                catalog_id: this._picked,
                previous_catalog_id: this._previous,
                add_to_video: true,
                from_click: true,
                is_undo: false
            });
            this._previous = this._picked;
        },
        onUndo: function(data) {
            var p = data && data.payload;
            if (!p || data.topic !== 'userSelectTrack' || !p.hasOwnProperty('previous_catalog_id') || !p.add_to_video)
                return;
            this._previous = null;
            this.publish('userSelectTrack', {
                view: '.YSEditView',
                catalog_id: p.previous_catalog_id,
                add_to_video: true,
                from_click: true,
                is_undo: true
            });
        }
    });
});
