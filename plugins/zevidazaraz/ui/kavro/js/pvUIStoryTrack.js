// KavroUIStoryTrack: one song of the music view's track list: its title, a
// line of tags (genre, then moods) and a play control that previews the
// song. Titles and tags come from the music service and go in as text; a
// tag click asks for the list filtered by the tag's own value.
KavroApp.createClass('child', 'KavroUIStoryTrack', function(TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroUIBaseComponent;
    // Shared by all tracks: the track whose preview plays, the one picked last.
    var shared = {playing: null, picked: null};
    function state() { return TKA.KavroStoryState; }

    // The string table's text of a tag, the tag itself when it has none.
    function tagText(table, tag) {
        var path = table + '.' + tag;
        var text = TKA.localize(path);
        return text === path ? String(tag) : text;
    }

    var Track = Base.extend({
        htmlPrefix: 'qrc-storyteller:/kavro/html/',
        // item: the catalog item; options.clickableTags: whether tags filter.
        init: function(element, options) {
            this._item = (options && options.item) || {};
            this._clickableTags = !options || options.clickableTags !== false;
            Base.prototype.init.call(this, element, options);
        },
        template: function() { return {TITLE: this._item.title}; },
        render: function() {
            Base.prototype.render.call(this);
            this._element.setAttribute('data-id', this._item.id);
            this.drawTags();
            var selected = state() ? state().getSelectedSongId() : null;
            this.drawSelection(selected, shared.playing === this._item.id);
            this.drawDownloadState();
            this.bindElement();
            return this;
        },
        drawTags: function() {
            var holder = $(this._element).find('.track-tags').empty();
            var tags = [];
            if (this._item.genre !== undefined && this._item.genre !== null && this._item.genre !== '')
                tags.push(['GENRES', this._item.genre]);
            (this._item.vibes || []).forEach(function(v) { tags.push(['VIBES', v]); });
            var clickable = this._clickableTags;
            tags.forEach(function(tag, i) {
                if (i > 0)
                    holder.append($('<span class="track-tag-separator"></span>').text(' \u2022 '));
                var span = $('<span class="track-tag"></span>').text(tagText(tag[0], tag[1]));
                span[0].kavroTag = tag[1];
                if (clickable)
                    span.addClass('KavroJSTagSelector');
                holder.append(span);
            });
        },
        bindElement: function() {
            var self = this;
            var el = $(this._element);
            el.off('.track');
            el.on('click.track', '.track-play', function(e) {
                e.stopPropagation();
                self.togglePlay();
            });
            el.on('click.track', '.KavroJSTagSelector', function(e) {
                e.stopPropagation();
                self.publish('userSelectTag', {tag: this.kavroTag});
            });
        },
        initializeListeners: function() {
            this.subscribe('userSelectTrack', this.onSelectTrack);
            this.subscribe('modelMusicPreviewStopped', function() {
                $(this._element).removeClass('is-active');
                shared.playing = null;
            });
            this.subscribe('userResetZevidazaraz', function(data) {
                if (!data || !data.confirmed || data.storyboard_only)
                    return;
                this.drawSelection(state() ? state().getDefaultSongId() : null, false);
            });
        },
        drawSelection: function(selectedId, playing) {
            var mine = selectedId === this._item.id;
            $(this._element).toggleClass('is-selected', mine).toggleClass('is-active', mine && playing);
        },
        drawDownloadState: function() {
            var s = this._item.download_state;
            var onDisk = s === 2 || !!this._item.song_blob;
            $(this._element)
                .toggleClass('is-downloading', s === 1 && !onDisk)
                .toggleClass('not-downloaded', s !== 1 && !onDisk);
        },
        setItem: function(item) {
            this._item = item || this._item;
            this.drawDownloadState();
        },
        togglePlay: function() {
            var el = $(this._element);
            el.toggleClass('is-active').addClass('is-selected');
            var active = el.hasClass('is-active');
            shared.picked = this._item.id;
            if (active)
                shared.playing = this._item.id;
            this.publish('userSelectTrack', {catalog_id: this._item.id, is_active: active, is_selected: true});
        },
        onSelectTrack: function(data) {
            if (!data)
                return;
            var el = $(this._element);
            if (data.view) {
                el.removeClass('is-active');
                return;
            }
            if (data.catalog_id === undefined)
                return;
            if (data.catalog_id !== this._item.id) {
                el.removeClass('is-active is-selected');
                return;
            }
            el.toggleClass('is-active', !!data.is_active).addClass('is-selected');
        }
    });
    Track.shared = shared;
    Track.tagText = tagText;
    return Track;
});
