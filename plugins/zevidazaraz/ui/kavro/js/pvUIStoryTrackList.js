// KavroUIStoryTrackList: the music view's list of songs, with the tabs
// "Music" (the catalog) and "History" (the songs used lately) and a panel
// of the songs filtered by a genre or mood tag.
KavroApp.createClass('grandchild', 'KavroUIStoryTrackList', function(TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroUIBaseComponent;
    var LISTS = {all: '.tracklist-all', recent: '.tracklist-recent', tags: '.tracklist-tags'};
    return Base.extend({
        htmlPrefix: 'qrc-storyteller:/kavro/html/',
        template: function() {
            return {
                ALL_TRACKS: TKA.localize('TRACKLIST.ALL_TRACKS'),
                JUST_LISTENED: TKA.localize('TRACKLIST.JUST_LISTENED'),
                FILTER_ALL: TKA.localize('MUSIC_FILTER.ALL')
            };
        },
        init: function(element, options) {
            this._music = null;
            this._tracks = {all: {}, recent: {}, tags: {}};
            this._recentListed = null;
            Base.prototype.init.call(this, element, options);
            this.bindElement();
        },
        bindElement: function() {
            var self = this;
            var el = $(this._element);
            el.find('.tracklist-tab-all').on('click', function() { self.publish('userClickedAllTracks', {}); });
            el.find('.tracklist-tab-recent').on('click', function() { self.publish('userClickedRecentTracks', {}); });
            el.find('.tracklist-filter-all').on('click', function() { self.showFilter(false); });
        },
        initializeListeners: function() {
            // The lists follow the music model once the page is ready.
            this.subscribe(TKA._k.PLUGIN_READY, function() {
                if (this._listening)
                    return;
                this._listening = true;
                this.subscribe('modelPublishMusic', this.onMusic);
                this.subscribe('userSelectTag', this.onTag);
                this.subscribe('userClickedAllTracks', function() { this.showTab(false); });
                this.subscribe('userClickedRecentTracks', function() { this.showTab(true); });
                this.subscribe('modelUpdateSong', this.onSongUpdate);
            });
        },
        onMusic: function(music) {
            if (!music)
                return;
            this._music = music;
            this.listIds('all', music.getCatalogIds() || []);
            var recent = music.getRecentlyUsedTrackIds() || [];
            if (JSON.stringify(recent) === this._recentListed)
                return;
            this._recentListed = JSON.stringify(recent);
            this.listIds('recent', recent);
        },
        listIds: function(list, ids) {
            var holder = $(this._element).find(LISTS[list]);
            var old = this._tracks[list];
            Object.keys(old).forEach(function(id) { old[id].destroy(); });
            holder.empty();
            var tracks = this._tracks[list] = {};
            var music = this._music;
            ids.forEach(function(id) {
                var item = music && music.getCatalogItem(id);
                if (!item)
                    return;
                var element = window.document.createElement('div');
                element.className = 'KavroUIStoryTrack track';
                holder.append(element);
                tracks[id] = new TKA.KavroUIStoryTrack(element, {item: item, clickableTags: list !== 'recent'});
            });
        },
        showTab: function(recent) {
            var el = $(this._element);
            el.find('.tracklist-tab-all').toggleClass('is-active', !recent);
            el.find('.tracklist-tab-recent').toggleClass('is-active', recent);
            el.find('.tracklist-wrapper, .tracklist-highlight').toggleClass('show-recent', recent);
        },
        showFilter: function(shown) {
            var el = $(this._element);
            el.find('.tracklist-wrapper').toggle(!shown);
            el.find('.tracklist-filter').toggle(shown);
        },
        onTag: function(data) {
            if (!data || !data.filtered_track_ids)
                return;
            var tag = data.filtered_by_tag;
            var text = TKA.KavroUIStoryTrack.tagText('GENRES', tag);
            if (text === String(tag))
                text = TKA.KavroUIStoryTrack.tagText('VIBES', tag);
            this.setText('.tracklist-filter-tag', text);
            this.listIds('tags', data.filtered_track_ids);
            this.showFilter(true);
        },
        onSongUpdate: function(data) {
            if (!data || !this._music)
                return;
            var item = this._music.getCatalogItem(data.song_id);
            var self = this;
            ['all', 'tags'].forEach(function(list) {
                var track = self._tracks[list][data.song_id];
                if (track && item)
                    track.setItem(item);
            });
        }
    });
});
