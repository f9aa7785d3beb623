// KavroUIStoryDurationButton: the story-length drop-down of the song line.
// Its options are the lengths the story's song offers; choosing one asks
// the music model for the song's track of that length, and undo goes back
// to the earlier length when the song still offers it.
KavroApp.createClass('child', 'KavroUIStoryDurationButton', function(TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroUIBaseComponent;
    var DEFAULT_DURATION = 30;
    function state() { return TKA.KavroStoryState; }
    return Base.extend({
        htmlPrefix: 'qrc-storyteller:/kavro/html/',
        init: function(element, options) {
            this._music = null;
            this._durations = [];
            this._previous = state() ? state().getSelectedDuration() : DEFAULT_DURATION;
            Base.prototype.init.call(this, element, options);
            var self = this;
            $(this._element).on('mousedown', '.zevidazaraz-duration-option', function(e) {
                e.preventDefault();
                self.choose(Number(this.getAttribute('data-duration')));
                $(self._element).find('.zevidazaraz-duration').blur();
            });
        },
        initializeListeners: function() {
            this.subscribe('modelPublishMusic', function(music) {
                this._music = music;
                this.showSelected(state() ? state().getSelectedDuration() : DEFAULT_DURATION);
            });
            this.subscribe('userChangeTrack', function(data) {
                if (data && data.add_to_video)
                    this.buildOptions(data.song_id);
            });
            this.subscribe('userPreviewStoryboard', this.hide);
            this.subscribe('userPauseStoryboard', this.show);
            this.subscribe('userUndoAction', this.onUndo);
            this.subscribe('userResetZevidazaraz', function(data) {
                if (data && data.confirmed && !data.storyboard_only)
                    this.showSelected(DEFAULT_DURATION);
            });
        },
        label: function(seconds) { return seconds + TKA.localize('DURATION_VALUE'); },
        showSelected: function(seconds) {
            this.setText('.zevidazaraz-duration-selected', this.label(seconds));
            $(this._element).find('.zevidazaraz-duration-option').each(function() {
                $(this).toggleClass('is-selected', Number(this.getAttribute('data-duration')) === seconds);
            });
        },
        buildOptions: function(songId) {
            var item = this._music && this._music.getCatalogItem ? this._music.getCatalogItem(songId) : null;
            if (!item)
                return;
            this._durations =
                (item.durations || []).map(Number).filter(isFinite).sort(function(a, b) { return a - b; });
            var menu = $(this._element).find('.zevidazaraz-duration-menu').empty();
            var self = this;
            this._durations.forEach(function(d) {
                var seconds = Math.round(d);
                $('<li class="zevidazaraz-duration-option"></li>')
                    .text(self.label(seconds))
                    .attr('data-duration', String(seconds))
                    .attr('aria-label', seconds + TKA.localize('DURATION_VALUE').toLowerCase())
                    .appendTo(menu);
            });
        },
        hasOption: function(seconds) {
            return $(this._element)
                       .find('.zevidazaraz-duration-option')
                       .filter(function() { return Number(this.getAttribute('data-duration')) === seconds; })
                       .length > 0;
        },
        choose: function(seconds) {
            this.showSelected(seconds);
            this.publish('userChangeDuration', {duration: seconds, previous_duration: this._previous, is_undo: false});
            this._previous = seconds;
        },
        onUndo: function(data) {
            if (!data || data.topic !== 'userChangeDuration')
                return;
            var p = data.payload || {};
            var wanted = p.previous_duration !== undefined && p.previous_duration !== null ?
                Number(p.previous_duration) :
                (state() ? state().getSelectedDuration() : DEFAULT_DURATION);
            if (!this.hasOption(wanted))
                return;
            this.showSelected(wanted);
            this.publish('userChangeDuration', {duration: wanted, previous_duration: this._previous, is_undo: true});
            this._previous = wanted;
        }
    });
});
