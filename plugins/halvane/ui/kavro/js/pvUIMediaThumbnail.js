// KavroUIMediaThumbnail: one media item in the media grid. The grid keeps a
// bounded window of these and recycles them: it gives a thumbnail a kumi
// and a record (setKumi, setMetadata) and shows or hides it, so a thumbnail
// outlives the items it shows. It draws the picture (turned by the rotation
// class, dimmed to 0.3 while unavailable or downloading), the type icon or
// the download spinner (thirty frames, one every 50 ms), the duration or
// frame count and the Spotmark count, and sizes itself between 7.5 and
// 15 rem wide at 16:9.
//
// Clicks (with Shift and Control as the toolkit reports them) flip the
// selection and tell the grid through its callback; a double click opens
// the item; a context click selects it alone when it is not selected and
// hands the event to the context menu. Each thumbnail listens to
// "modelUpdateSync" for its own kumi until removeListeners().
KavroApp.createClass("child", "KavroUIMediaThumbnail", function (TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroUIBaseComponent;
    var MIN_REM = 7.5;
    var MAX_REM = 15;
    var SMALLEST_SIZE = 0.01;
    var SPINNER_FRAMES = 30;
    var SPINNER_MS = 50;
    var SPINNER_URL = "qrc:/external/images/16x16_spinner_--COUNTER--.png";
    var DIMMED = 0.3;

    // Bytes as the thumbnail shows them: "0 Byte", else the value in the
    // largest unit of 1024 that fits, rounded to a whole number.
    function fileSizeText(bytes, units) {
        var value = Number(bytes);
        if (!isFinite(value) || value <= 0) return "0 Byte";
        var i = Math.floor(Math.log(value) / Math.log(1024));
        i = Math.max(0, Math.min(i, units.length - 1));
        return Math.round(value / Math.pow(1024, i)) + " " + units[i];
    }

    // Width and height in rem of a thumbnail at normalized size (0 to 1).
    function sizeOf(normalized) {
        var width = (MAX_REM - MIN_REM) * normalized + MIN_REM;
        return {width: width, height: width * 9 / 16};
    }

    var Thumbnail = Base.extend({
        htmlPrefix: "qrc-media:/kavro/html/",
        init: function (element, options) {
            this._k = $.extend({}, TKA._k, TKA.KavroMediaConstants);
            this.kumi = null;
            this.type = "";
            this.subtype = "";
            this.itemCount = 0;
            this.thumbUrl = "";
            this.path = "";
            this.timestamp = "";
            this.tags = [];
            this.selected = false;
            this.state = this._k.AVAILABLE;
            this.duration = 0;
            this.height = 0;
            this.width = 0;
            this.fileSize = "";
            this.fileSizeBytes = 0;
            this.totalSize = 0;
            this.rotation = "none";
            this.isProxy = false;
            this.downloadStatus = 0;
            // The grid may hand the size and its template text at once, so
            // that a new thumbnail is drawn only once.
            var given = options || {};
            this.normalizedSize = given.normalizedSize !== undefined ? given.normalizedSize : 1;
            this.frameRate = 0;
            this.frameScale = 0;
            this.bitrate = 0;
            this.isSpanvue = false;
            this.importDate = "";
            this.latMin = this.latMax = this.lonMin = this.lonMax = "";
            this.hasTelemetry = false;
            this.online = true;
            this.selectionCallback = null;
            this._html = given.html !== undefined ? given.html : null;
            this._spinner = null;
            this._spinnerFrame = 0;
            Base.prototype.init.call(this, element, options);
            if (this.normalizedSize === SMALLEST_SIZE) this.setSize();
            this.bindListeners();
        },
        template: function () {
            var size = sizeOf(this.normalizedSize);
            return {SRC: "", WIDTH: String(size.width), HEIGHT: String(size.height), OPACITY: "1"};
        },
        // The grid hands every thumbnail the template it read once.
        templateText: function () {
            return this._html !== null && this._html !== undefined ? this._html
                                                                    : Base.prototype.templateText.call(this);
        },
        setHtml: function (html) {
            this._html = html;
            this.render();
            this.drawAll();
        },
        initializeListeners: function () {
            this.subscribe(this._k.UPDATE_SYNC, this.onUpdateSync);
        },
        // Thumbnails come and go after the page is ready, so they bind their
        // own events rather than wait for PLUGIN_READY.
        bindListeners: function () {
            var self = this;
            this._listeners = {
                click: function (e) { return self.onClick(e); },
                dblclick: function (e) { return self.onDoubleClick(e); },
                contextmenu: function (e) { return self.onContextClick(e); }
            };
            Object.keys(this._listeners).forEach(function (type) {
                this._element.addEventListener(type, this._listeners[type]);
            }, this);
        },
        removeListeners: function () {
            this.stopSpinner();
            Object.keys(this._listeners || {}).forEach(function (type) {
                this._element.removeEventListener(type, this._listeners[type]);
            }, this);
            this._listeners = null;
            this.destroy();
        },
        // The parts of the template, looked up once per rendering: a grid
        // reloads hundreds of thumbnails at a time.
        render: function () {
            Base.prototype.render.call(this);
            var el = this._element;
            this._parts = {
                figure: el.querySelector(".thumbnail"), image: el.querySelector(".thumbnail-image"),
                icon: el.querySelector(".thumbnail--icon-mediatype"), duration: el.querySelector(".thumbnail-duration"),
                count: el.querySelector(".thumbnail-number-spotmarks"),
                spotmark: el.querySelector(".thumbnail--icon-spotmark")
            };
            return this;
        },
        figure: function () { return this._parts.figure; },
        image: function () { return this._parts.image; },
        // Sets a part's text (as text) when it changed.
        setPartText: function (part, text) {
            var node = this._parts[part];
            var value = text === undefined || text === null ? "" : String(text);
            if (node && node.textContent !== value) node.textContent = value;
        },

        setKumi: function (kumi) { this.kumi = kumi === undefined ? null : kumi; },
        getKumi: function () { return this.kumi; },
        setIsOnline: function (online) { this.online = !!online; },
        setSelectionCallback: function (callback) { this.selectionCallback = callback; },
        setSelectionState: function (selected) {
            this.selected = !!selected;
            var figure = this.figure();
            if (figure) figure.classList.toggle("thumbnail-selected", this.selected);
        },
        setNormalizedSize: function (size) {
            var n = Number(size);
            if (isFinite(n)) this.normalizedSize = Math.max(0, Math.min(1, n));
        },
        setSize: function (data) {
            if (data && data.normalized_thumb_size !== undefined) this.setNormalizedSize(data.normalized_thumb_size);
            var size = sizeOf(this.normalizedSize);
            var css = {width: size.width + "rem", height: size.height + "rem"};
            [this.figure(), this.image()].forEach(function (node) {
                if (!node) return;
                node.style.width = css.width;
                node.style.height = css.height;
            });
            var display = this.normalizedSize === SMALLEST_SIZE ? "none" : "";
            ["icon", "duration", "count"].forEach(function (part) {
                if (this._parts[part]) this._parts[part].style.display = display;
            }, this);
        },
        getTopPosition: function () {
            var figure = this.figure() || this._element;
            return figure.getBoundingClientRect().top;
        },

        setMetadata: function (record) {
            var r = record || {};
            var k = this._k;
            this.isProxy = r.is_proxy === true;
            this.downloadStatus = r.download_status !== undefined ? Number(r.download_status) : 0;
            this.type = r.type;
            this.setSubtype(r.subtype);
            this.path = r.file_path === undefined || r.file_path === null ? "" : String(r.file_path);
            if (this.path === "") console.log("ERROR: no path to media file");
            this.timestamp = r.date;
            this.duration = r.duration;
            this.itemCount = r.item_count;
            this.drawDuration();
            this.tags = Array.isArray(r.spotmarks) ? r.spotmarks : [];
            this.drawSpotmarks();
            this.state = r.state === undefined ? k.AVAILABLE : r.state;
            this.height = r.height;
            this.width = r.width;
            this.fileSizeBytes = r.file_size;
            this.fileSize = fileSizeText(r.file_size, k.FILE_SIZE_UNITS);
            this.totalSize = r.total_size;
            this.setThumbUrl(r.thumb_url);
            this.rotation = r.rotation === undefined ? "none" : r.rotation;
            var image = this.image();
            if (image && TKA.KavroThumbnailRotation) TKA.KavroThumbnailRotation.setRotation(this.rotation, image);
            this.frameRate = r.frame_rate;
            this.frameScale = r.frame_scale;
            this.bitrate = r.bitrate;
            this.importDate = r.import_date;
            this.isSpanvue = r.is_spanvue === true;
            this.latMin = r.latMin;
            this.latMax = r.latMax;
            this.lonMin = r.lonMin;
            this.lonMax = r.lonMax;
            this.hasTelemetry = r.has_telemetry === true;
            this.drawOpacity();
        },
        setSubtype: function (subtype) {
            this.subtype = subtype;
            this.drawIcon();
        },
        setThumbUrl: function (url) {
            this.thumbUrl = url === undefined || url === null ? "" : String(url);
            var image = this.image();
            if (image && image.getAttribute("src") !== this.thumbUrl) image.setAttribute("src", this.thumbUrl);
        },
        // Everything drawn again after the template was rendered anew.
        drawAll: function () {
            this.setSelectionState(this.selected);
            this.setThumbUrl(this.thumbUrl);
            var image = this.image();
            if (image && TKA.KavroThumbnailRotation) TKA.KavroThumbnailRotation.setRotation(this.rotation, image);
            this.drawIcon();
            this.drawDuration();
            this.drawSpotmarks();
            this.drawOpacity();
            this.setSize();
        },

        isDownloading: function () {
            var k = this._k;
            var s = this.downloadStatus;
            return this.isProxy && (s === k.PROXY_DOWNLOADING || s === k.PROXY_QUEUED || s === k.PROXY_PAUSED);
        },
        isCloudOnly: function () { return this.isProxy && this.downloadStatus === this._k.PROXY_NOT_DOWNLOADED; },

        drawDuration: function () {
            var k = this._k;
            var text = "";
            if ((this.type === k.MEDIA_TIMELAPSE || this.type === k.MEDIA_BURST) && this.path.indexOf("http") < 0) {
                text = this.itemCount === undefined || this.itemCount === null ? "" : String(this.itemCount);
            } else if (this.type === k.MEDIA_VIDEO) {
                text = TKA.KavroTime.formatSeconds(this.duration);
            }
            this.setPartText("duration", text);
        },
        drawSpotmarks: function () {
            var count = this.tags.length;
            this.setPartText("count", this.type === this._k.MEDIA_PHOTO || !count ? "" : count);
            if (this._parts.spotmark) this._parts.spotmark.classList.toggle("hidden", count === 0);
        },
        drawOpacity: function () {
            var image = this.image();
            var opacity = String(this.state !== this._k.AVAILABLE || this.isDownloading() ? DIMMED : 1);
            if (image && image.style.opacity !== opacity) image.style.opacity = opacity;
        },
        drawIcon: function () {
            var k = this._k;
            var icon = this._parts.icon;
            this.stopSpinner();
            if (!icon) return;
            icon.className = "thumbnail--icon-mediatype";
            var photo = this.type === k.MEDIA_PHOTO;
            if (photo && (!this.isProxy || this.downloadStatus === k.PROXY_DOWNLOADED)) return;
            if (this.isDownloading()) {
                icon.classList.add("thumbnail-downloading");
                this.startSpinner(icon);
                return;
            }
            var name = this.iconName();
            if (this.isCloudOnly()) name = k.ICONS.PROXY_ICON;
            if (name) name.split(" ").forEach(function (c) { icon.classList.add(c); });
        },
        iconName: function () {
            var k = this._k;
            var I = k.ICONS;
            if (this.type === k.MEDIA_VIDEO && this.subtype === k.MEDIA_TIMELAPSE) return I.TIMELAPSE_VIDEO_ICON;
            if (this.subtype === k.MEDIA_CLIP || this.subtype === k.MEDIA_EXPORT) return I.CLIP_ICON;
            if (this.type === k.MEDIA_VIDEO) return I.VIDEO_ICON;
            if (this.type === k.MEDIA_TIMELAPSE) return I.TIMELAPSE_PHOTO_ICON;
            if (this.type === k.MEDIA_BURST) return I.BURST_ICON;
            return "";
        },
        startSpinner: function (icon) {
            var self = this;
            this._spinnerFrame = 0;
            var draw = function () {
                icon.style.backgroundImage =
                    "url(\"" + SPINNER_URL.replace("--COUNTER--", String(self._spinnerFrame)) + "\")";
                self._spinnerFrame = (self._spinnerFrame + 1) % SPINNER_FRAMES;
            };
            draw();
            this._spinner = window.setInterval(draw, SPINNER_MS);
        },
        stopSpinner: function () {
            if (this._spinner === null) return;
            window.clearInterval(this._spinner);
            this._spinner = null;
            var icon = this._parts.icon;
            if (icon) icon.style.backgroundImage = "";
        },

        onUpdateSync: function (data) {
            if (!data || this.kumi === null || data.kumi !== this.kumi) return;
            var status = Number(data.download_status);
            if (status === this._k.PROXY_DOWNLOADED) {
                if (data.path !== undefined && data.path !== null) this.path = String(data.path);
                this.duration = "";
                this.itemCount = data.count;
                this.drawDuration();
            }
            this.downloadStatus = status;
            this.drawOpacity();
            this.drawIcon();
        },

        // The fields that both the page's media object and the grid's
        // selection record carry.
        commonFields: function () {
            return {
                guid: this.kumi, kumi: this.kumi, type: this.type, subtype: this.subtype, url: this.thumbUrl,
                thumb_url: this.thumbUrl, date: this.timestamp, path: this.path, tags: this.tags,
                duration: this.duration, state: this.state, item_count: this.itemCount, file_size: this.fileSize,
                file_size_bytes: this.fileSizeBytes, rotation: this.rotation, frame_rate: this.frameRate,
                frame_scale: this.frameScale, bitrate: this.bitrate, is_spanvue: this.isSpanvue,
                import_date: this.importDate, total_size: this.totalSize, latMin: this.latMin, latMax: this.latMax,
                lonMin: this.lonMin, lonMax: this.lonMax, has_telemetry: this.hasTelemetry
            };
        },
        // The item as the rest of the page knows it; the download fields
        // only for the context menu.
        mediaObject: function (withDownload) {
            var media = $.extend(this.commonFields(), {
                duration_formatted: TKA.KavroTime.formatSeconds(this.duration), timestamp: this.timestamp,
                height: this.height, width: this.width
            });
            if (withDownload) {
                media.is_proxy = this.isProxy;
                media.download_status = this.downloadStatus;
            }
            return media;
        },
        // What the grid's callback gets for a selection change.
        selectionData: function (shift, control) {
            return $.extend(this.commonFields(), {
                thumb_id: this._element.id, selected: this.selected, shift_click: !!shift, control_click: !!control
            });
        },
        notifySelection: function (shift, control) {
            if (typeof this.selectionCallback === "function") this.selectionCallback(this.selectionData(shift, control));
        },

        onClick: function (e) {
            if (e) e.stopPropagation();
            if ((this.isCloudOnly() && !this.online) || this.isDownloading()) return false;
            if (this.state !== this._k.AVAILABLE) {
                this.publish(this._k.USER_OPEN_MEDIA, this.mediaObject(false), true);
                return false;
            }
            this.setSelectionState(!this.selected);
            this.notifySelection(e && e.shiftKey, e && (e.ctrlKey || e.metaKey));
            return false;
        },
        onDoubleClick: function (e) {
            if (e) e.stopPropagation();
            if (this.isDownloading()) return false;
            if (this.isCloudOnly() && !this.online) {
                this.publish(this._k.PROXY_NO_INTERNET, {}, true);
                return false;
            }
            if (this.state === this._k.AVAILABLE) {
                this.setSelectionState(true);
                this.notifySelection(false, false);
            }
            this.publish(this._k.USER_OPEN_MEDIA, {kumi: this.kumi, state: this.state, path: this.path,
                                                   analyticsInfo: {action_origin_id: "thumbnail"}}, true);
            return false;
        },
        onContextClick: function (e) {
            if (e) {
                e.preventDefault();
                e.stopPropagation();
            }
            if (this.isCloudOnly() && !this.online) return false;
            if (!this.selected && this.state === this._k.AVAILABLE) {
                this.setSelectionState(true);
                this.notifySelection(false, false);
            }
            this.publish(this._k.USER_CONTEXT_CLICK_THUMBNAIL, {contextMenuEvent: e, media: this.mediaObject(true)},
                         true);
            return false;
        }
    });
    Thumbnail.fileSizeText = fileSizeText;
    Thumbnail.sizeOf = sizeOf;
    return Thumbnail;
});
