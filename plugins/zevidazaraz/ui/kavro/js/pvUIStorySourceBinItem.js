// KavroUIStorySourceBinItem: one row of the source bin. It shows the
// source's thumbnails, its in-camera Spotmarks (orange) and the story's
// moments taken from it (blue); a pointer move scrubs the preview through
// the source, a click adds a moment at that point. A cloud row that is not
// on the computer shows its download state instead and takes no pointer.
// The bin creates, feeds and destroys rows; a row's subscriptions end with
// destroy(), so undo of a removed moment reaches only rendered rows.
KavroApp.createClass('child', 'KavroUIStorySourceBinItem', function(TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroUIBaseComponent;
    var k = TKA._k;
    var MARKER_FOCUS_MS = 250;

    // Shared by all rows: the storyboard can take no more moments, and the
    // story preview runs.
    var shared = {limitReached: false, previewing: false};
    TKA.subscribe(
        'userUpdateStoryboard', function(update) { shared.limitReached = !!(update && update.limit_reached); });
    TKA.subscribe('userResetZevidazaraz', function(data) {
        if (data && data.confirmed)
            shared.limitReached = false;
    });
    TKA.subscribe('userPreviewStoryboard', function() { shared.previewing = true; });
    TKA.subscribe('userPauseStoryboard', function() { shared.previewing = false; });

    function state() { return TKA.KavroStoryState; }
    function isStill(r) {
        return r.type === k.MEDIA_PHOTO && (r.subtype === k.MEDIA_STILL || r.subtype === k.MEDIA_EXPORT);
    }
    function isSequence(r) {
        return r.type === k.MEDIA_PHOTO && (r.subtype === k.MEDIA_TIMELAPSE || r.subtype === k.MEDIA_BURST);
    }
    // Where a Spotmark entry of the media record lies, as a fraction of
    // the source: frames of a photo sequence, the middle of any other
    // photo, milliseconds of a video (one at the very end stays visible).
    function spotmarkPosition(r, entry) {
        if (isSequence(r))
            return r.frame_count ? entry / r.frame_count : 0;
        if (r.type === k.MEDIA_PHOTO)
            return 0.5;
        var p = r.duration ? entry / 1000 / r.duration : 0;
        if (p < 0)
            return 0;
        return p >= 1 ? 0.993 : p;
    }
    // Whether the record has a Spotmark that counts as the same point as
    // position.
    function hasSpotmarkNear(r, position) {
        return (r.spotmarks || []).some(function(entry) {
            var d = spotmarkPosition(r, entry) - position;
            return d >= -0.005 && d < 0.005;
        });
    }
    function rootEm() { return parseFloat(window.getComputedStyle(window.document.documentElement).fontSize) || 16; }

    // The ids of the moments the story holds (its sources' moments and the
    // board's order), so that a new moment never takes one of them.
    function idsInUse() {
        var used = {};
        var map = state() ? state().getItemMomentMap() || {} : {};
        Object.keys(map).forEach(function(kumi) { (map[kumi] || []).forEach(function(m) { used[m.id] = true; }); });
        (state() ? state().getMomentsOrder() || [] : [])
            .forEach(function(m) { used[m && typeof m === 'object' ? m.id : m] = true; });
        return used;
    }
    function newMomentId() {
        var used = idsInUse();
        // 99999 ids: a story never holds that many moments.
        for (;;) {
            var id = Math.floor(Math.random() * 99999);
            if (!used[id])
                return id;
        }
    }

    var Item = Base.extend({
        htmlPrefix: 'qrc-storyteller:/kavro/html/',
        init: function(element, options) {
            this._record = null;
            this._progress = 0;
            this._error = null;
            this._drawnSpotmarks = null;
            this._frame = null;
            this._skip = -1;
            this._x = 0;
            this._rect = null;
            this._player = null;
            Base.prototype.init.call(this, element, options);
        },
        // The bin hands every row the template it read once.
        setHtml: function(template) {
            this._element.innerHTML =
                TKA.fillTemplate(template, {DOWNLOADING: TKA.localize('SOURCE_BIN_ITEM.DOWNLOADING')});
            this._firstThumb = $(this._element).find('.source-bin--thumb').first()[0] || null;
            this.bindElement();
        },
        bindElement: function() {
            var self = this;
            var el = $(this._element);
            el.find('.source-bin--marks').off('.item').on('click.item', function(e) { self.addMoment(e); });
            el.find('.source-bin--delete, .source-bin--cloud-remove').off('.item').on('click.item', function(e) {
                e.stopPropagation();
                self.remove(false);
            });
            el.find('.source-bin--retry').off('.item').on('click.item', function(e) {
                e.stopPropagation();
                self.retry();
            });
        },
        initializeListeners: function() {
            this.subscribe('userUndoAction', this.onUndo);
            this.subscribe('userRemoveMedia', function(data) {
                if (data && this._record && data.kumi === this._record.kumi)
                    this.remove(true);
            });
        },
        setPlayerModel: function(operations) { this._player = operations; },
        getSourceMetadata: function() { return this._record; },
        kumi: function() { return this._record ? this._record.kumi : null; },

        isStill: function() { return !!this._record && isStill(this._record); },
        isSequence: function() { return !!this._record && isSequence(this._record); },
        isCloud: function() { return String((this._record && this._record.file_path) || '').indexOf('http') >= 0; },
        isLocal: function() {
            return !this.isCloud() || (this._record && this._record.download_status === k.PROXY_DOWNLOADED);
        },

        setSourceMetadata: function(record) {
            this._record = $.extend({}, record);
            this._record.kumi = this._record.guid;
            if (this._record.download_status !== undefined)
                this._record.download_status = Number(this._record.download_status);
            var el = $(this._element);
            el.attr('data-kumi', this._record.guid);
            if (this.isStill()) {
                el.find('.source-bin--thumb').slice(1).remove();
                el.find('.source-bin--playhead').remove();
                el.addClass('source-bin--item_photo');
            }
            this.drawDownloadState();
            this.drawSpotmarks();
            this.drawTypeIcon();
        },
        setSource: function(thumbs) {
            thumbs = thumbs || [];
            var rotation = this._record ? this._record.rotation : null;
            var images = $(this._element).find('.source-bin--thumb img').toArray();
            images.forEach(function(img, i) {
                var address = thumbs[i] !== undefined ? thumbs[i] : thumbs[0];
                if (address !== undefined)
                    img.src = address;
                if (TKA.KavroThumbnailRotation)
                    TKA.KavroThumbnailRotation.setRotation(rotation, img);
            });
            var cloud = $(this._element).find('.source-bin--cloud img')[0];
            if (cloud && thumbs[0] !== undefined) {
                cloud.src = thumbs[0];
                if (TKA.KavroThumbnailRotation)
                    TKA.KavroThumbnailRotation.setRotation(rotation, cloud);
            }
        },
        setMoments: function(list) {
            var self = this;
            (list || []).forEach(function(m) { self.addMarker('item-moment-marker', m.position, m.id); });
        },

        // --- Markers --------------------------------------------------------

        addMarker: function(kind, position, id) {
            var marker = window.document.createElement('span');
            marker.className = kind + (id !== undefined && id !== null ? ' ' + id : '');
            marker.style.left = position * 100 + '%';
            $(this._element).find('.source-bin--markers').append(marker);
            return marker;
        },
        drawSpotmarks: function() {
            var marks = this._record.spotmarks || [];
            var text = JSON.stringify(marks);
            if (text === this._drawnSpotmarks)
                return;
            this._drawnSpotmarks = text;
            $(this._element).find('.item-spotmark-marker').remove();
            var self = this;
            marks.forEach(function(
                entry) { self.addMarker('item-spotmark-marker', spotmarkPosition(self._record, entry)); });
        },
        momentMarkers: function() { return $(this._element).find('.item-moment-marker'); },
        momentMarker: function(
            id) { return this.momentMarkers().filter(function() { return $(this).hasClass(String(id)); }); },
        removeMoment: function(record) { this.momentMarker(record.id).remove(); },
        repositionMoment: function(data) {
            var moment = state() && state().getMomentMapItem({kumi: data.kumi, id: data.id});
            if (moment)
                this.momentMarker(data.id).css('left', moment.position * 100 + '%');
        },
        momentSelected: function(record) { this.momentMarker(record.id).addClass('moment-focus'); },
        removeSelection: function() { this.momentMarkers().removeClass('moment-focus'); },

        drawTypeIcon: function() {
            var r = this._record;
            var icon = '';
            var showDuration = false;
            if (r.type === k.MEDIA_VIDEO && (r.subtype === k.MEDIA_VIDEO || r.subtype === k.MEDIA_EDIT)) {
                icon = k.ICONS.VIDEO_ICON;
                showDuration = true;
            } else if (r.type === k.MEDIA_VIDEO && r.subtype === k.MEDIA_TIMELAPSE) {
                icon = k.ICONS.TIMELAPSE_VIDEO_ICON;
            } else if (r.type === k.MEDIA_PHOTO && r.subtype === k.MEDIA_TIMELAPSE) {
                icon = k.ICONS.TIMELAPSE_PHOTO_ICON;
            } else if (r.type === k.MEDIA_PHOTO && r.subtype === k.MEDIA_BURST) {
                icon = k.ICONS.BURST_ICON;
            } else if (r.type === k.MEDIA_CLIP || r.type === k.MEDIA_EXPORT) {
                icon = k.ICONS.CLIP_ICON;
            }
            $(this._element).find('.source-bin--type i').attr('class', icon);
            this.setText(
                '.source-bin--duration', showDuration ? TKA.KavroTime.getInstance().formatSeconds(r.duration) : '');
        },

        // --- Download state -------------------------------------------------

        drawDownloadState: function() {
            var el = $(this._element);
            var r = this._record;
            var cloud = this.isCloud() && r.download_status !== k.PROXY_DOWNLOADED;
            el.toggleClass('source-bin--item_cloud', cloud);
            el.find('.source-bin--local').toggle(!cloud);
            el.find('.source-bin--cloud').toggle(cloud);
            if (!cloud) {
                this._rect = null;
                return;
            }
            var bar = el.find('.source-bin--progress span');
            var failed = r.download_status === k.PROXY_ERROR ||
                (r.download_status === k.PROXY_NOT_DOWNLOADED && typeof this._error === 'number' && this._error < 0);
            el.find('.source-bin--cloud').toggleClass('source-bin-download-error', failed);
            el.find('.source-bin--retry').toggle(failed);
            if (failed) {
                this.setText(
                    '.source-bin--status',
                    TKA.localize(
                        this._error === -47 ? 'SOURCE_BIN_ITEM.DOWNLOADING_ERROR_NOT_ENOUGH_SPACE' :
                                              'SOURCE_BIN_ITEM.DOWNLOADING_ERROR'));
            } else if (r.download_status === k.PROXY_DOWNLOADING) {
                this.setText('.source-bin--status', TKA.localize('SOURCE_BIN_ITEM.DOWNLOADING'));
                bar.css('width', this._progress * 100 + '%')
                    .removeClass('progressbar--barber-pole')
                    .addClass('progressbar--completion');
            } else if (r.download_status === k.PROXY_QUEUED) {
                this.setText('.source-bin--status', TKA.localize('SOURCE_BIN_ITEM.WAITING'));
                bar.css('width', '100%').removeClass('progressbar--completion').addClass('progressbar--barber-pole');
            }
        },
        updateSync: function(data) {
            var r = this._record;
            if (data.path)
                r.file_path = data.path;
            // The media service's numbers may come as text.
            r.download_status = Number(data.download_status);
            if (this.isSequence() && r.download_status === k.PROXY_DOWNLOADED && data.count !== undefined)
                r.frame_count = Number(data.count);
            this._progress = data.progress || 0;
            this._error =
                data.error === undefined || data.error === null || data.error === '' ? null : Number(data.error);
            this.drawDownloadState();
            if (r.download_status === k.PROXY_DOWNLOADED)
                this.drawSpotmarks();
        },
        retry: function() {
            this._error = null;
            $(this._element).find('.source-bin--cloud').removeClass('source-bin-download-error');
            $(this._element).find('.source-bin--retry').hide();
            this.publish('userDownloadMedia', {kumi: this._record.kumi});
        },

        // --- Pointer --------------------------------------------------------

        // A still photo takes the pointer over its one thumbnail only.
        takesPointer: function(target) {
            if (!this._record || !this.isLocal())
                return false;
            return !this.isStill() || !!(this._firstThumb && $.contains(this._firstThumb, target)) ||
                target === this._firstThumb;
        },
        marksRect: function() {
            if (!this._rect) {
                var area = $(this._element).find('.source-bin--marks')[0];
                var r = area.getBoundingClientRect();
                this._rect = {left: r.left, right: r.right};
            }
            return this._rect;
        },
        hoverItem: function(event) {
            if (!this.takesPointer(event.target))
                return;
            this._x = event.clientX;
            if (this._frame)
                return;
            var self = this;
            this._frame = window.requestAnimationFrame(function() {
                self._frame = null;
                var area = $(self._element).find('.source-bin--marks')[0];
                var left = area ? area.getBoundingClientRect().left : 0;
                $(self._element).find('.source-bin--playhead').css('left', (self._x - left - 1.5625 * rootEm()) + 'px');
                self._skip = -self._skip;
                if (self._skip > 0) {
                    var rect = self.marksRect();
                    var width = rect.right - rect.left;
                    self.publish(
                        'userSetPlayhead',
                        {position: width > 0 ? (self._x - rect.left) / width : 0, kumi: self._record.kumi});
                }
            });
        },
        addMoment: function(event) {
            if (!this._record || !this.isLocal())
                return;
            if (shared.limitReached) {
                this.publish('momentLimit', {});
                return;
            }
            if (this.isStill() && !this.takesPointer(event.target))
                return;
            var r = this._record;
            var total = r.frame_rate > 0 ? r.duration * r.frame_scale / r.frame_rate : 1;
            var head = this._player && this._player.getPlayheadFrameIndex ? this._player.getPlayheadFrameIndex() : 0;
            var frame = Math.min(total, head);
            if (this.isSequence()) {
                var m = total > 99 ? 1001 / 1000 : 15;
                frame = Math.round(frame * m - m / 2);
                total = Math.round(total * m);
            }
            var id = newMomentId();
            var position = 0.5;
            if (!this.isStill()) {
                var rect = this.marksRect();
                position = rect.right > rect.left ? (event.clientX - rect.left) / (rect.right - rect.left) : 0;
            }
            var marker = this.addMarker('item-moment-marker', position, id);
            $(marker).addClass('moment-focus');
            window.setTimeout(function() { $(marker).removeClass('moment-focus'); }, MARKER_FOCUS_MS);
            this.publish('userAddMoment', {
                id: id,
                position: position,
                frame: frame,
                total_frames: total,
                kumi: r.kumi,
                duration: r.duration,
                is_undo: false
            });
        },

        // --- Removal and undo -------------------------------------------------

        remove: function(forced) {
            if (shared.previewing)
                return;
            var hasMoments = this.momentMarkers().length > 0;
            this.publish('userRemoveItem', {
                item_molecule: this,
                kumi: this._record.kumi,
                has_moments: hasMoments,
                confirmed: !hasMoments || !!forced
            });
        },
        onUndo: function(data) {
            if (!data || data.topic !== 'userRemoveMoment' || !data.payload)
                return;
            var p = data.payload;
            if (!this._record || p.kumi !== this._record.kumi)
                return;
            this.addMarker('item-moment-marker', p.position, p.id);
            this.publish('userAddMoment', {
                id: p.id,
                position: p.position,
                frame: p.frame,
                total_frames: p.total_frames,
                kumi: p.kumi,
                duration: this._record.duration,
                is_undo: true,
                moments_order: p.moments_order
            });
        },
        removeListeners: function() {
            if (this._frame)
                window.cancelAnimationFrame(this._frame);
            this._frame = null;
            this.destroy();
        }
    });
    Item.shared = shared;
    Item.hasSpotmarkNear = hasSpotmarkNear;
    return Item;
});
