// KavroUIStorySourceBin: the scrolling list of the story's sources ("Media"
// in the edit view). Only a window of at most 50 rows is in the page; it
// grows by up to 10 rows when the user scrolls near either end, dropping as
// many at the other end. The bin keeps the rows' shared inputs (media and
// player operations), removes rows once a removal is confirmed, shows the
// source of a moment focused from the storyboard, and, after a save, keeps
// the story's moments as Spotmarks of their sources.
KavroApp.createClass('grandchild', 'KavroUIStorySourceBin', function(TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroUIBaseComponent;
    var MAX_ROWS = 50;
    var STEP = 10;
    var FOCUS_BEFORE = 25;

    function state() { return TKA.KavroStoryState; }

    return Base.extend({
        htmlPrefix: 'qrc-storyteller:/kavro/html/',
        template: function() { return {ADD_MEDIA: TKA.localize('BUTTON_LABELS.ADD_MEDIA')}; },
        init: function(element, options) {
            this._sources = [];
            this._offset = 0;
            this._rows = [];
            this._map = {};
            this._focused = null;
            this._focusTimer = null;
            this._scroll = {last: -1, relative: 0, direction: 'down', busy: false};
            this._serial = 0;
            this._media = null;
            this._player = null;
            this._storyboard = null;
            Base.prototype.init.call(this, element, options);
            this._rowTemplate = TKA.readFileNow(this.htmlPrefix + 'pvUIStorySourceBinItem.html') || '';
            this.bindElement();
            this.showEmpty(true);
        },
        area: function() { return this._element.parentNode || this._element; },
        bindElement: function() {
            var self = this;
            var el = $(this._element);
            el.on('mousemove', '.KavroUIStorySourceBinItem', function(e) {
                e.preventDefault();
                var row = self._map[this.getAttribute('data-kumi')];
                if (row)
                    row.hoverItem(e);
            });
            el.find('.source-bin--add-media').on('click', function() {
                self.publish(
                    TKA._k.USER_VIEW_MEDIA, {target: TKA._MEDIA_PLUGIN_NAME, referer: 'KavroUIStorySourceBin'}, true);
            });
            $(this.area()).on('scroll', function() { self.onScroll(); });
        },
        initializeListeners: function() {
            this.subscribe('modelPublishMedia', this.onMedia);
            this.subscribe('playerModelReady', function(ops) {
                this._player = ops;
                this._rows.forEach(function(row) { row.setPlayerModel(ops); });
            });
            this.subscribe('storyboardModelReady', function(ops) { this._storyboard = ops; });
            this.subscribe('userResetZevidazaraz', function(data) {
                if (!data || !data.confirmed || data.storyboard_only)
                    return;
                this._sources = [];
                this.clearWindow();
                this.showEmpty(true);
            });
            this.subscribe('userRemoveMoment', function(record) {
                var row = record && this._map[record.kumi];
                if (row)
                    row.removeMoment(record);
            });
            this.subscribe('modelMomentMetadataUpdate', function(data) {
                var row = data && this._map[data.kumi];
                if (row)
                    row.repositionMoment(data);
            });
            this.subscribe('modelUpdateSync', function(data) {
                var row = data && this._map[data.kumi];
                if (row)
                    row.updateSync(data);
            });
            this.subscribe('userFocusSourceBinItem', this.focusMoment);
            this.subscribe('userRemoveItem', this.removeItem);
            this.subscribe('modelCompletedClipSave', this.keepMomentsAsSpotmarks);
        },

        showEmpty: function(empty) { $(this._element).find('.source-bin--empty').toggle(empty); },

        // --- Filling --------------------------------------------------------

        onMedia: function(ops) {
            if (!ops)
                return;
            this._media = ops;
            var self = this;
            if (ops.dirty && ops.dirty.length) {
                ops.dirty.forEach(function(kumi) {
                    var row = self._map[kumi];
                    var record = row && ops.getItemMetadata(kumi);
                    if (!record)
                        return;
                    row.setSourceMetadata(record);
                    row.setSource(record.thumbs);
                });
                return;
            }
            var list = (state() ? state().getSourceKumis() || [] : []).slice();
            if (JSON.stringify(list) === JSON.stringify(this._sources))
                return;
            this.clearWindow();
            this._sources = list;
            for (var i = 0; i < Math.min(MAX_ROWS, list.length); ++i)
                this.renderRow(i, 'bottom');
        },
        clearWindow: function() {
            this._rows.forEach(function(row) {
                row.removeListeners();
                $(row.domElement()).remove();
            });
            this._rows = [];
            this._map = {};
            this._offset = 0;
            this.area().scrollTop = 0;
        },
        // Renders the source at index of the list at the top or the bottom
        // of the window. Returns: the row, or null when it was rendered.
        renderRow: function(index, where) {
            var kumi = this._sources[index];
            if (kumi === undefined || this._map[kumi])
                return null;
            var record = this._media ? this._media.getItemMetadata(kumi) : null;
            if (!record)
                return null;
            var element = window.document.createElement('div');
            element.className = 'KavroUIStorySourceBinItem source-bin--item';
            element.id = 'KavroUIStorySourceBinItem' + this._serial++;
            var rows = $(this._element).find('.source-bin--rows');
            if (where === 'top')
                rows.find('.source-bin-item-top').after(element);
            else
                rows.append(element);
            var row = new TKA.KavroUIStorySourceBinItem(element);
            row.setHtml(this._rowTemplate);
            row.setSourceMetadata(record);
            row.setSource(record.thumbs);
            row.setPlayerModel(this._player);
            var moments = state() ? state().getItemMoments(kumi) : null;
            if (moments && moments.length)
                row.setMoments(moments);
            row.wireEvents();
            if (where === 'top')
                this._rows.unshift(row);
            else
                this._rows.push(row);
            this._map[kumi] = row;
            this.showEmpty(false);
            this.publish('userAddItem', {});
            return row;
        },
        dropRow: function(row) {
            var i = this._rows.indexOf(row);
            if (i >= 0)
                this._rows.splice(i, 1);
            delete this._map[row.kumi()];
            row.removeListeners();
            $(row.domElement()).remove();
        },

        // --- Removal --------------------------------------------------------

        removeItem: function(data) {
            if (!data || !data.confirmed)
                return;
            var row = this._map[data.kumi];
            if (row)
                this.dropRow(row);
            var at = this._sources.indexOf(data.kumi);
            if (at >= 0) {
                this._sources.splice(at, 1);
                if (at < this._offset)
                    this._offset--;
            }
            var next = this._offset + this._rows.length;
            if (next < this._sources.length) {
                this.renderRow(next, 'bottom');
            } else if (this._offset > 0) {
                this._offset--;
                this.renderRow(this._offset, 'top');
            }
            if (data.has_moments)
                this.publish('userRemoveSource', {kumi: data.kumi});
            if (!this._rows.length)
                this.showEmpty(true);
        },

        // --- Focus ------------------------------------------------------------

        focusMoment: function(data) {
            if (data === undefined || data === null || data === '' || typeof data === 'object')
                return;
            var moment = this._storyboard && this._storyboard.getMoment ? this._storyboard.getMoment(data) : null;
            if (!moment)
                return;
            if (this._focusTimer)
                window.clearTimeout(this._focusTimer);
            this._focusTimer = null;
            if (this._focused && this._map[this._focused.kumi])
                this._map[this._focused.kumi].removeSelection();
            this._focused = moment;
            var index = this._sources.indexOf(moment.kumi);
            if (index < 0)
                return;
            if (!this._map[moment.kumi])
                this.rebuildAround(index);
            var row = this._map[moment.kumi];
            if (!row)
                return;
            row.momentSelected(moment);
            var self = this;
            this._focusTimer = window.setTimeout(function() {
                self._focusTimer = null;
                self.scrollIntoView(row);
            }, 0);
        },
        rebuildAround: function(index) {
            var start = Math.max(0, Math.min(index - FOCUS_BEFORE, this._sources.length - MAX_ROWS));
            var list = this._sources;
            this.clearWindow();
            this._sources = list;
            this._offset = start;
            for (var i = start; i < Math.min(start + MAX_ROWS, list.length); ++i)
                this.renderRow(i, 'bottom');
        },
        scrollIntoView: function(row) {
            var area = this.area();
            var box = area.getBoundingClientRect();
            var r = row.domElement().getBoundingClientRect();
            if (r.top < box.top)
                area.scrollTop += r.top - box.top;
            else if (r.bottom > box.bottom)
                area.scrollTop += r.bottom - box.bottom;
        },

        // --- Infinite scroll ------------------------------------------------

        takeScrollState: function(keepDirection) {
            var area = this.area();
            var top = area.scrollTop;
            if (!keepDirection && this._scroll.last >= 0 && top !== this._scroll.last)
                this._scroll.direction = top > this._scroll.last ? 'down' : 'up';
            this._scroll.last = top;
            var room = area.scrollHeight - area.clientHeight;
            this._scroll.relative = room > 0 ? top / room : 0;
        },
        onScroll: function() {
            if (this._scroll.busy)
                return;
            this._scroll.busy = true;
            try {
                this.takeScrollState(false);
                var area = this.area();
                var height = area.scrollHeight;
                var end = this._offset + this._rows.length;
                var remaining = this._sources.length - end;
                var grown = 0;
                if (this._scroll.direction === 'down' && this._scroll.relative >= 0.99 && remaining > 0) {
                    var k = Math.min(remaining, STEP);
                    var add = this._rows.length < MAX_ROWS ? Math.min(remaining, k + MAX_ROWS - this._rows.length) : k;
                    for (var i = 0; i < add; ++i)
                        this.renderRow(end + i, 'bottom');
                    grown = area.scrollHeight - height;
                    for (var j = 0; j < k && this._rows.length; ++j)
                        this.dropRow(this._rows[0]);
                    this._offset += k;
                    this.settle(-grown);
                } else if (this._scroll.direction === 'up' && this._scroll.relative <= 0.01 && this._offset > 0) {
                    var n = Math.min(this._offset, STEP);
                    for (var u = 1; u <= n; ++u)
                        this.renderRow(this._offset - u, 'top');
                    grown = area.scrollHeight - height;
                    for (var d = 0; d < n && this._rows.length; ++d)
                        this.dropRow(this._rows[this._rows.length - 1]);
                    this._offset -= n;
                    this.settle(grown);
                }
            } finally {
                this._scroll.busy = false;
            }
        },
        // After the window moved: the rows brought shift pixels at one end
        // and as many left the other, so that the scroll offset moves by
        // them to keep the rows in sight where they were.
        settle: function(shift) {
            if (!shift)
                return;
            var area = this.area();
            area.scrollTop = area.scrollTop + shift;
            this.takeScrollState(true);
        },

        // --- After a save -----------------------------------------------------

        keepMomentsAsSpotmarks: function() {
            if (!this._media || !state())
                return;
            var media = this._media;
            var map = state().getItemMomentMap() || {};
            Object.keys(map).forEach(function(kumi) {
                var record = media.getItemMetadata(kumi);
                if (!record)
                    return;
                (map[kumi] || []).forEach(function(moment) {
                    if (TKA.KavroUIStorySourceBinItem.hasSpotmarkNear(record, moment.position))
                        return;
                    media.addMediaSpotmark(kumi, Math.round(moment.position * 1000 * record.duration));
                });
            });
        }
    });
});
